// The catalogue file Murantix.dat: a plain sequence of 98-byte records (no
// header, little-endian numbers), one per art file, in catalogue order; and
// the accesses the door makes to it.
//
// Several nodes may run the door on one catalogue at once. Every access holds
// an advisory lock (see mx_datlock.h), and the writes that could undo another
// node's work say what this node changed instead of writing its whole list
// over a file that changed since this node last read or wrote it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "door/drivers/clock.h"

struct DescriptionEntry;

inline constexpr int kRecordSize = 98;
inline constexpr int kFileNameField = 13;     // 8.3 name, at most 12 characters and a NUL
inline constexpr int kUploaderField = 33;     // at most 32 characters and a NUL
inline constexpr int kDescriptionField = 40;  // 1 to 40 characters; a full field has no NUL

// Byte offsets of the fields in a record.
inline constexpr int kOffsetSize = 0;
inline constexpr int kOffsetFileName = 4;
inline constexpr int kOffsetAdded = 17;
inline constexpr int kOffsetUploader = 21;
inline constexpr int kOffsetDescription = 54;
inline constexpr int kOffsetDownloads = 94;
inline constexpr int kOffsetMinBaud = 96;

// One catalogue entry in memory. Records are written to and read from the
// file field by field; the layout of this struct is not the file's. The
// numbers come first so that the struct has no padding inside (100 bytes).
struct DescriptionRecord {
  int32_t lSize;          // size of the art file in bytes
  uint32_t ftAdded;       // see PackAdded
  int16_t nDownloads;
  uint16_t nMinBaud;      // lowest speed allowed to view it, 0 for any
  char szFileName[kFileNameField];
  char szUploader[kUploaderField];
  // 40 characters in the file; the extra byte keeps a full description
  // terminated in memory.
  char szDescription[kDescriptionField + 1];
};

// Serialises a record into kRecordSize bytes: text fields up to their NUL,
// the rest of each field zero.
void EncodeRecord(const DescriptionRecord& record, uint8_t* bytes);
// Reads kRecordSize bytes; each text field up to its NUL or the field's end
// (cut to fit where a damaged field has no NUL).
void DecodeRecord(const uint8_t* bytes, DescriptionRecord& record);
// True when the record's file name is exactly name (case-sensitive).
bool RecordHasFileName(const uint8_t* bytes, const char* name);

// ftAdded: hour in bits 0-4, minute 5-10, year modulo 128 in 11-17, month
// 18-21, day 22-26, bits 27-31 zero.
uint32_t PackAdded(const door::LocalTime& when);
door::LocalTime UnpackAdded(uint32_t ftAdded);

// --- The accesses. Each opens and closes the file within the call. ---

// Load: calls expect (when given) once with the number of whole records, then
// take for every one of them, in file order. A trailing partial record is
// ignored. Fatal when the file cannot be opened.
using RecordSink = void (*)(const uint8_t* record);
using RecordCountSink = void (*)(size_t count);
void LoadCatalogue(RecordSink take, RecordCountSink expect = nullptr);

// Append: writes AnsiFile at the end of the file (created when missing) and,
// when the list is loaded, appends a matching entry at its tail. A partial
// record left at the end by a failed write is cut off first.
void AppendDescription();

// Append of a new art file under one exclusive hold of the lock, so that no
// other node adds the name in between: refused (kNameTaken) when a record
// carries AnsiFile's file name already; otherwise place puts the file into
// the gallery and says how that went, and only when it went in (kAdded) is
// AnsiFile appended as AppendDescription does. When the record cannot be
// written, takeBack removes the file place put in before the fatal exit.
// The lock is held while place copies the file; neither may wait for the
// caller. Returns what happened.
enum class NewArtResult { kAdded, kNameTaken, kNotPlaced };
struct NewArtPlacement {
  NewArtResult (*place)(const char* name);
  void (*takeBack)(const char* name);
};
NewArtResult AppendNewArtDescription(const NewArtPlacement& placement);

// Update in place after a download: for every tagged entry the stored counter
// is raised by as much as the entry's counter was raised in memory since it
// was last read from or written to the file. The record is found by its
// position and, when that record carries another name, by file name; entries
// whose record is gone are passed over. Only the counter bytes are written.
// Returns the number of records raised.
int UpdateDownloadCounts();

// Rewrite after a sysop edit or a deletion: the previous catalogue becomes
// the backup "mxansdat.bak" and the new one takes its place atomically.
//  - The listing sets bEdited on every entry whose description or minimum
//    speed it changed.
//  - The deletion unlinks the deleted entries first and passes their file
//    names in deletedNames.
// When the file is as this node last read or wrote it, the list is written
// as it is. Otherwise another node changed it: the edited fields and the
// deletions are applied to the file's current records, and the list is then
// brought up to date from the result (entries added elsewhere linked in,
// entries gone elsewhere unlinked and freed). In that case *ppKeep, when
// given, is moved to the nearest surviving entry if its own entry went.
// Returns 0 when the list was written as it was, 1 when it was merged.
int RewriteDescriptions(const std::vector<std::string>& deletedNames = {}, DescriptionEntry** ppKeep = nullptr);

// Duplicate scan: 1 when a record carries exactly this file name, otherwise 0
// (also when the file cannot be opened).
int CatalogueHasFileName(const char* name);

// Closes whatever catalogue descriptor and lock are open and removes an
// unfinished replacement file; called on every way out of an access.
void CloseCatalogueStreams();

// Test seam: when nonzero, the rewrite kills its own process at that step
// (each open, write, fsync, close, unlink, link and rename counts as one).
extern int nRewriteCrashStepForTest;
// Steps the last rewrite went through.
extern int nRewriteStepsTaken;
