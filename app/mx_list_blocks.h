// The memory the catalogue list's entries live in: blocks of entries owned
// by the list, so that a large catalogue costs a few allocations instead of
// one per entry, and everything goes back at once when the list is emptied.
#pragma once

#include <cstddef>

struct DescriptionEntry;

// An entry that is not initialised: one given back before, or the next one of
// the newest block (a new block when that is full). Null when no memory is left.
DescriptionEntry* TakeListEntry();
// Gives an unlinked entry back; the next TakeListEntry hands it out again.
void ReleaseListEntry(DescriptionEntry* entry);
// Makes room for count more entries in one block, sized to fit, so a whole
// catalogue loads into a single allocation. Does nothing when the room is
// there already or the memory is not: the entries then come block by block.
void ReserveListEntries(size_t count);
// Frees every block; all entries handed out are gone.
void ReleaseAllListEntries();
