// The catalogue file Murantix.dat: a plain sequence of 98-byte records (no
// header, little-endian numbers), one per art file, in catalogue order; and
// the accesses the door makes to it.
//
// Several nodes may run the door on one catalogue at once. Every access holds
// an advisory lock (see store/mx_datlock.h), and the writes that could undo another
// node's work say what this node changed instead of writing its whole list
// over a file that changed since this node last read or wrote it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "app/store/mx_catstore.h"
#include "app/store/mx_record.h"

struct DescriptionEntry;

// --- The accesses. Each opens and closes the file within the call. ---

// Load: asks room for the place of the file's whole records (their number
// given), then reads them all there with one read. A trailing partial record
// is ignored. Fatal when the file cannot be opened or read. Returns the
// number of records read.
using RecordRoom = uint8_t* (*)(size_t count);
size_t LoadCatalogue(RecordRoom room);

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

// Rewrite after a sysop edit or a deletion, through the store's replacement
// (mx_catstore.h): the previous catalogue becomes the backup "mxansdat.bak"
// and the new one, read back first, takes its place atomically.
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
// (also when there is no catalogue yet). A catalogue that cannot be opened
// or read counts as holding the name.
int CatalogueHasFileName(const char* name);

// Closes whatever catalogue descriptor and lock are open; called on every
// way out of an access.
void CloseCatalogueStreams();

// The stamp of the catalogue as this node last read or wrote it; not valid
// before the first load.
extern CatalogueStamp LastSeenCatalogue;
