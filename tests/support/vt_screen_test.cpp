// The VT-style terminal model does what xterm does with the bytes the door
// relies on, so tests that read the door's output through it can trust it.
#include "support/vt_screen.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using door_test::VtScreen;

// Rows and columns count from 1. The length of text sets how many cells are compared, so trailing
// spaces in it assert that those cells are blank.
struct VtCase {
  const char* name;
  std::string bytes;
  int row, col;        // where the text is looked for
  std::string text;    // what is there
  int cursor_row, cursor_col;
};

TEST(VtScreen, Controls) {
  // Exactly one row of glyphs, which leaves the cursor in column 80 with the wrap still pending.
  const std::string full(80, 'x');
  const std::vector<VtCase> cases = {
      {"form feed is a line feed", "ab\fcd", 2, 1, "  cd", 2, 5},
      {"line feed keeps the column", "ab\ncd", 2, 3, "cd", 2, 5},
      {"wrap waits in column 80", full, 1, 80, "x", 1, 80},
      {"the next glyph wraps", full + "y", 2, 1, "y", 2, 2},
      {"carriage return cancels the wrap", full + "\ry", 1, 1, "yx", 1, 2},
      {"line end after a full row moves one row", full + "\r\ny", 2, 1, "y ", 2, 2},
      {"other controls are not drawn", std::string("a\x01\x07\x1a\x7f\x18", 6) + std::string(1, '\0') + "b", 1, 1,
       "ab ", 1, 3},
      {"backspace moves without erasing", "abc\b\bX", 1, 1, "aXc", 1, 3},
      {"tab stops every 8", "a\tb", 1, 9, "b", 1, 10},
      {"erase display keeps the cursor", "abc\x1b[2Jd", 1, 1, "   d", 1, 5},
      {"home", "abc\x1b[2J\x1b[Hd", 1, 1, "d  ", 1, 2},
      {"cursor position", "\x1b[5;10Hz", 5, 10, "z", 5, 11},
      {"cursor moves", "\x1b[5;10H\x1b[2A\x1b[3C\x1b[D\x1b[Bq", 4, 12, "q", 4, 13},
      {"erase line from the cursor", "abcdef\x1b[1;3H\x1b[K", 1, 1, "ab    ", 1, 3},
      {"unknown sequences are read whole", "\x1b[?25l\x1b[=5h\x1b(Bab", 1, 1, "ab", 1, 3},
  };
  for (const VtCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A new screen for each case, so no cursor position or pending wrap carries over.
    VtScreen s;
    s.Apply(c.bytes);
    EXPECT_EQ(s.Text(c.row, c.col, static_cast<int>(c.text.size())), c.text) << s.Dump();
    EXPECT_EQ(s.row(), c.cursor_row);
    EXPECT_EQ(s.col(), c.cursor_col);
  }
}

TEST(VtScreen, ScrollsAtTheBottom) {
  VtScreen s;
  for (int i = 1; i <= 26; ++i) s.Apply("line " + std::to_string(i) + "\r\n");
  EXPECT_EQ(s.Text(1, 1, 7), "line 3 ");
  EXPECT_EQ(s.Text(24, 1, 7), "line 26");
  EXPECT_TRUE(s.RowBlank(25));
  // Form feeds scroll too: they never clear.
  s.Apply("\f\f");
  EXPECT_EQ(s.Text(22, 1, 7), "line 26");
}

TEST(VtScreen, Colours) {
  VtScreen s;
  // SGR numbers colours red, green, blue, the attribute byte blue, green, red: 33 with bold
  // becomes 0x0E and 44 becomes 0x10, together 0x1E.
  s.Apply("\x1b[0;1;33;44mA\x1b[0;31;40mB\x1b[5mC\x1b[0m\x1b[7mD\x1b[0;94mE\x1b[0;37;41m\x1b[KF");
  EXPECT_EQ(s.At(1, 1).attr, 0x1E);
  EXPECT_EQ(s.At(1, 2).attr, 0x04);
  // No reset precedes the 5, so blink adds 0x80 to B's red.
  EXPECT_EQ(s.At(1, 3).attr, 0x84);
  EXPECT_EQ(s.At(1, 4).attr, 0x70);
  EXPECT_EQ(s.At(1, 5).attr, 0x09);
  // F overwrites column 6, so column 7 shows the erase alone.
  EXPECT_EQ(s.At(1, 7).attr, 0x47) << "erased in the colours in force";
}

}  // namespace
