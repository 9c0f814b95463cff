// The catalogue in memory: its records in catalogue order in one array, each
// exactly the 98 bytes of the file, loaded with one read. Beside them, for the
// few entries that have any, the list keeps what the file does not hold: the
// tag, the edited flag and the download count as last read or written (see
// mx_list_marks.h). There are no links: walking goes through NextListEntry
// and PreviousListEntry.
//
// An entry pointer stays good until the list changes: an insertion or a
// deletion moves the entries after it, and GetNewListEntry or a load may move
// them all.
#pragma once

#include <cstddef>
#include <cstdint>

#include "app/mx_datfile.h"

struct DescriptionEntry {
  uint8_t bytes[kRecordSize];  // exactly what is written to the file
};
static_assert(sizeof(DescriptionEntry) == kRecordSize, "an entry is the record as stored");

extern DescriptionEntry* FirstListEntry;  // null when the list is empty
extern DescriptionEntry* LastListEntry;   // null when the list is empty
extern int16_t nDescriptionsRead;         // 1 once loaded; never reset
extern int16_t nTagged;                   // kept by the callers that tag and untag
extern DescriptionRecord AnsiFile;        // the record buffer for reading and appending

DescriptionEntry* GetFirstListEntry();
DescriptionEntry* GetLastListEntry();
// The entry after (before) entry; null at the end.
DescriptionEntry* NextListEntry(const DescriptionEntry* entry);
DescriptionEntry* PreviousListEntry(const DescriptionEntry* entry);
size_t ListEntryCount();
// 0 for the first entry.
size_t ListEntryPosition(const DescriptionEntry* entry);
// Null past the end.
DescriptionEntry* ListEntryAt(size_t position);

// A new entry (zeroed), not yet in the list, or null when no memory is left
// for one more. It is held apart until InsertAfterListEntry or
// InsertBeforeListEntry puts it in; the room for it is made here, so take
// the anchor after this call. One new entry at a time.
DescriptionEntry* GetNewListEntry();
// The new entry held apart is zeroed, as at program load.
void ForgetNewListEntryForTest();
// Put the new entry in after (before) anchor; a null anchor is the empty
// list's. The entry comes in untagged and unedited. Return where it now is.
DescriptionEntry* InsertAfterListEntry(DescriptionEntry* entry, DescriptionEntry* anchor);
DescriptionEntry* InsertBeforeListEntry(DescriptionEntry* entry, DescriptionEntry* anchor);
// Takes the entry out; nTagged is left to the caller. Returns the entry that
// followed it, now where it was, or null when it was the last.
DescriptionEntry* DeleteListEntry(DescriptionEntry* entry);
// Empties the list and releases its memory.
void DeleteAllListEntrys();
// Loads the list from the catalogue file with one read. Fatal when the file
// is missing or memory runs out.
void ReadDescriptions();

// --- An entry's fields ---

// The record decoded (text fields terminated).
DescriptionRecord EntryRecord(const DescriptionEntry* entry);
// Stores record; the download count last read or written stays what it was.
void SetEntryRecord(DescriptionEntry* entry, const DescriptionRecord& record);
bool EntryHasFileName(const DescriptionEntry* entry, const char* name);
int16_t EntryDownloads(const DescriptionEntry* entry);
// Changes the counter in memory only; EntryDownloadsBase stays.
void SetEntryDownloads(DescriptionEntry* entry, int16_t downloads);
uint16_t EntryMinBaud(const DescriptionEntry* entry);
bool EntryTagged(const DescriptionEntry* entry);
void SetEntryTagged(DescriptionEntry* entry, bool tagged);
// Set when the sysop changed the description or minimum speed.
bool EntryEdited(const DescriptionEntry* entry);
void SetEntryEdited(DescriptionEntry* entry, bool edited);
// The download count as last read from or written to the file.
int16_t EntryDownloadsBase(const DescriptionEntry* entry);
void SetEntryDownloadsBase(DescriptionEntry* entry, int16_t base);
// Untags every entry (nTagged is left to the caller).
void UntagAllListEntries();
// Every entry's counter written and no edit pending, as after a rewrite.
void MarkAllListEntriesWritten();

// Fills entry from a record read from the file: untagged, unedited, its
// counter as read.
void SetEntryFromRecord(DescriptionEntry* entry, const DescriptionRecord& record);
// Makes the list hold exactly the given records (count whole records), in
// their order, as read from the file: the k-th entry of a file name keeps its
// tag when there is a k-th record of that name; the tags of entries without
// a record leave nTagged. *ppKeep, when given, moves with its entry, or when
// that goes to the next surviving entry, else the previous one, else null.
void SyncListWithRecords(const uint8_t* records, size_t count, DescriptionEntry** ppKeep);
// Ends the program with a clear message when the list cannot get memory.
[[noreturn]] void ExitOnListMemory();

// Asked before the list comes to hold entries entries; false makes it run
// out of memory there. Replaceable, so a test can run out of memory.
extern bool (*ListHasRoomFor)(size_t entries);
