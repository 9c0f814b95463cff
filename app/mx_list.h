// The catalogue in memory: a doubly linked list of entries in file order,
// carrying the tag flag the file does not have. The entries live in blocks
// owned by the list (see GetNewListEntry), so a large catalogue costs one
// allocation per block rather than one per entry.
#pragma once

#include <cstddef>
#include <cstdint>

#include "app/mx_datfile.h"

// Laid out so that nothing but the record, the links and the three small
// fields below takes room: 120 bytes on a 64-bit system.
struct DescriptionEntry {
  DescriptionEntry* pPrev;   // null for the first entry
  DescriptionRecord Record;  // exactly what is written to the file
  // Kept for sharing the file with other nodes:
  int16_t nDownloadsBase;    // Record.nDownloads as last read from or written to the file
  int8_t bTagged;            // 1 when tagged
  int8_t bEdited;            // set when the sysop changed the description or minimum speed
  DescriptionEntry* pNext;   // null for the last entry
};

extern DescriptionEntry* FirstListEntry;
extern DescriptionEntry* LastListEntry;
extern int16_t nDescriptionsRead;  // 1 once loaded; never reset
extern int16_t nTagged;            // kept by the callers that tag and untag
extern DescriptionRecord AnsiFile; // the record buffer for reading and appending

DescriptionEntry* GetFirstListEntry();
DescriptionEntry* GetLastListEntry();
// A new, unlinked entry (zeroed), or null when no memory is left. It comes
// from the list's blocks: an entry deleted before is used again, and all of
// them go when the list is emptied by DeleteAllListEntrys.
DescriptionEntry* GetNewListEntry();
void InsertAfterListEntry(DescriptionEntry* entry, DescriptionEntry* anchor);
void InsertBeforeListEntry(DescriptionEntry* entry, DescriptionEntry* anchor);
// Unlinks the entry and gives it back to the list's blocks; nTagged is left
// to the caller.
void DeleteListEntry(DescriptionEntry* entry);
// Empties the list and releases all its blocks.
void DeleteAllListEntrys();
// Loads the list from the catalogue file. Fatal when the file is missing or
// memory runs out.
void ReadDescriptions();

// Fills entry from a record read from the file, untagged.
void SetEntryFromRecord(DescriptionEntry* entry, const DescriptionRecord& record);
// Makes the list hold exactly the given records (count whole records), in
// their order, reusing the entry of the same file name where there is one
// (its tag kept); entries without a record are unlinked and freed. *ppKeep,
// when given and its entry goes, moves to the next surviving entry, else the
// previous one, else null.
void SyncListWithRecords(const uint8_t* records, size_t count, DescriptionEntry** ppKeep);
// Ends the program with a clear message when an entry cannot be allocated.
[[noreturn]] void ExitOnListMemory();

// Where a new entry comes from, not initialised: the list's blocks
// (TakeListEntry); null when no memory is left. Replaceable, so a test can
// run out of memory.
extern DescriptionEntry* (*NewListEntry)();
