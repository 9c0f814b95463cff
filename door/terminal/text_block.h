// What the window and screen-image code share about cell blocks.
#pragma once

#include <cstdint>

namespace door {

// Where a block write leaves the cursor (both screens) and which attribute
// it sets at the end.
struct BlockEnd {
  int row, col;
  uint8_t attribute;
};

// od_puttext with the end given: od_puttext itself ends where the cursor was,
// in the attribute that was set; the screen restore ends at the saved ones.
int PutTextEndingAt(int left, int top, int right, int bottom, const void* block, const BlockEnd& end);

// True when the caller's terminal takes ANSI or AVATAR control sequences.
bool CallerHasGraphics();

}  // namespace door
