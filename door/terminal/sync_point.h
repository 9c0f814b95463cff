// Where a long stretch of ANSI text starts to decide the screen by itself.
//
// A display nobody watches keeps only the screen it leaves. Most of a long
// file does not decide that screen: it scrolls out or is cleared, and the
// cursor and the colours it leaves are set again further on (a carriage
// return puts the cursor in column 1, line feeds take it to the bottom row,
// a reset sets every colour). FindSkipPoint looks near the end of such bytes
// for the first point from which the cursor, the colours, the bells and the
// saved cursor are the same whatever came before, and after which the whole
// window scrolls out or is cleared; the emulator then follows only the bytes
// from there on. It follows the common bytes of art exactly as the emulator
// does (glyphs, control glyphs, carriage returns, line feeds, tabs,
// backspaces, bells, form feeds, cursor saves, CSI sequences of digits and
// separators, and the private ones the emulator leaves alone) and gives up
// on anything else, so whatever it finds is exact.
#pragma once

#include <cstddef>
#include <cstdint>

namespace door {

struct SyncFrame {
  int rows = 25;        // the window's height
  int columns = 80;     // and width
  bool avatar = false;  // Ctrl-V and Ctrl-Y are AVATAR commands, not glyphs
};

// A cursor position saved by ESC 7 or CSI s, in the window.
struct SavedCursor {
  bool known = false;  // false: the bytes before the point saved none
  int row = 1, col = 1;
};

// The emulator's state at a skip point.
struct SyncPoint {
  size_t offset = 0;     // the bytes from here on decide the screen
  int row = 1, col = 1;  // the cursor, in the window
  uint16_t colours = 7;  // the emulator's colour state
  int bells = 0;         // bells rung by the bytes before the point
  SavedCursor saved;     // the cursor they saved last
};

// Looks near the end of bytes[0, n), which the emulator takes from its
// ground or escape state with insert mode off and nothing stopped, for a
// skip point; false when there is none or it would skip too little to pay.
// Points are looked for only where nothing before them can change what comes
// after other than through the cursor, the colours, the bells and the saved
// cursor: no AVATAR insert command before them, and no bell that might not
// ring; where the cursor may have been saved before, only past a save whose
// position is known.
bool FindSkipPoint(const uint8_t* bytes, size_t n, SyncFrame frame, SyncPoint* point);

}  // namespace door
