// The catalogue listing: fifteen entries to a page on rows 9-23 under the
// header screen, a cursor arrow, tagging with the space bar and, for a sysop,
// editing the minimum speed and the description in place; "/" and "N" find
// entries by text, "O" steps through the orders the catalogue is shown in.
#pragma once

#include <cstdint>

inline constexpr int16_t kListingTopRow = 9;
inline constexpr int16_t kListingBottomRow = 23;
inline constexpr int16_t kListingPromptRow = 24;

