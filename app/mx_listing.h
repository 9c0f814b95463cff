// The catalogue listing: fifteen entries to a page on rows 9-23 under the
// header screen, a cursor arrow, tagging with the space bar and, for a sysop,
// editing the minimum speed and the description in place.
#pragma once

#include <cstdint>

struct DescriptionEntry;

inline constexpr int16_t kListingTopRow = 9;
inline constexpr int16_t kListingBottomRow = 23;
inline constexpr int16_t kListingPromptRow = 24;

// Runs the cursor loop of one page whose entries stand on rows top to bottom
// (bottom < top: a page without entries); entry is the one on row bottom.
// Writes an edited page back to the catalogue file before it returns. When
// that write takes in other nodes' changes, entries may go: *ppNext (when
// given), the entry that follows the page, is then moved to the nearest one
// that is left. Returns the key that ended the page as typed: carriage
// return, 'q' or 'Q'.
char SelectFiles(int16_t top, int16_t bottom, DescriptionEntry* entry, DescriptionEntry** ppNext = nullptr);
