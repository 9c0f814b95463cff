// What the window and screen-image code share about cell blocks.
#pragma once

#include <cstdint>

namespace door {

// While one of these lives, od_puttext leaves the cursor where its redraw
// ended instead of putting it back (the screen restore places it itself).
class KeepPuttextCursor {
 public:
  KeepPuttextCursor();
  ~KeepPuttextCursor();
  KeepPuttextCursor(const KeepPuttextCursor&) = delete;
  KeepPuttextCursor& operator=(const KeepPuttextCursor&) = delete;

 private:
  bool was_restoring_;
};

// While one of these lives, od_puttext ends with the cursor at (row, column)
// and the attribute given instead of those it found: removing a window puts
// back those from before the window was drawn.
class PuttextEndsWith {
 public:
  PuttextEndsWith(int row, int column, uint8_t attribute);
  ~PuttextEndsWith();
  PuttextEndsWith(const PuttextEndsWith&) = delete;
  PuttextEndsWith& operator=(const PuttextEndsWith&) = delete;
};

// True when the caller's terminal takes ANSI or AVATAR control sequences.
bool CallerHasGraphics();

// The byte that shows a cell holding ch on an ANSI or AVATAR caller's
// terminal, sent as a screen cell (CallerBytes::kCells): the glyph's own
// byte where the terminal draws it (for a caller on UTF-8 always, since the
// translator makes every cell a Unicode character), a blank where the
// terminal would act on it instead (NUL, bell, backspace, tab, line feed,
// form feed, carriage return, escape, and for an AVATAR caller Ctrl-V and
// Ctrl-Y). Every redraw of cells sends what this gives.
uint8_t CellByteForCaller(uint8_t ch);

}  // namespace door
