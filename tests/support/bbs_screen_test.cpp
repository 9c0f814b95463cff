// The BBS terminal model does what ANSI-BBS terminals (and AVATAR ones for
// AVATAR callers) do with the bytes art and the door send, so tests that
// read the door's output through it, or draw art with it, can trust it.
#include "support/bbs_screen.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using door_test::BbsCell;
using door_test::BbsScreen;

using Kind = BbsScreen::Kind;

// Rows and columns count from 1. The cursor fields give the place after the last byte of the case,
// so a glyph that wrapped or a move that should not have happened shows there even when the text
// is right.
struct BbsCase {
  const char* name;
  std::string bytes;
  int row, col;      // where the text is looked for
  std::string text;  // the glyphs there
  int cursor_row, cursor_col;
};

// Reads as many cells as the expected text has bytes, one byte per glyph, so trailing spaces in a
// case matter: they prove that the cells after the drawn text are blank.
void Check(const BbsCase& c, BbsScreen::Options options) {
  BbsScreen screen(options);
  screen.Apply(c.bytes);
  EXPECT_EQ(screen.Text(c.row, c.col, static_cast<int>(c.text.size())), c.text) << c.name << "\n" << screen.Dump(1, 6);
  EXPECT_EQ(screen.row(), c.cursor_row) << c.name;
  EXPECT_EQ(screen.col(), c.cursor_col) << c.name;
}

// Builds the string byte by byte because a NUL among the values would end a string literal early,
// and values of 128 and up need the cast to char.
std::string Bytes(std::initializer_list<int> values) {
  std::string out;
  for (int v : values) out += static_cast<char>(v);
  return out;
}

TEST(BbsScreen, AnsiControlsAndGlyphs) {
  const std::string full(80, 'x');
  // Worked moves: from 5;10, two up, three right, one left and one down reach 4;12; q moves the
  // cursor to column 13, and 99 up stops at row 1, where r is drawn. In the tab case 78 spaces
  // leave the cursor in column 79, the first tab stops at 80, the second stays there, and z wraps.
  const std::vector<BbsCase> cases = {
      {"form feed clears and homes", "ab\fcd", 1, 1, "cd ", 1, 3},
      {"line feed keeps the column", "ab\ncd", 2, 1, "  cd", 2, 5},
      {"carriage return", "abc\rX", 1, 1, "Xbc", 1, 2},
      {"a glyph in column 80 wraps at once", full, 1, 80, "x", 2, 1},
      {"a full row then CR LF leaves a row between", full + "\r\ny", 3, 1, "y", 3, 2},
      {"NUL is ignored", Bytes({'a', 0, 'b'}), 1, 1, "ab ", 1, 3},
      {"bell draws nothing", "a\ab", 1, 1, "ab ", 1, 3},
      {"backspace moves without erasing", "abc\b\bX", 1, 1, "aXc", 1, 3},
      {"tab to the next multiple of 8", "a\tb", 1, 9, "b", 1, 10},
      {"tab stops at the last column", std::string(78, ' ') + "\t\tz", 1, 80, "z", 2, 1},
      {"bytes 1-31 the terminal does not act on are glyphs",
       Bytes({1, 2, 3, 4, 5, 6, 11, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 28, 29, 30, 31, 127}), 1, 1,
       Bytes({1, 2, 3, 4, 5, 6, 11, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 28, 29, 30, 31, 127}), 1, 26},
      {"Ctrl-Y and Ctrl-V are pictures for an ANSI caller", "DOWN\x19\x1b[1mX\x16\x01", 1, 1, "DOWN\x19X\x16\x01", 1,
       9},
      {"cursor position", "\x1b[5;10Hz", 5, 10, "z", 5, 11},
      {"cursor moves stop at the edges", "\x1b[5;10H\x1b[2A\x1b[3C\x1b[D\x1b[Bq\x1b[99Ar", 1, 13, "r", 1, 14},
      {"erase line from the cursor", "abcdef\x1b[1;3H\x1b[K", 1, 1, "ab    ", 1, 3},
      {"erase display homes", "abc\x1b[2Jd", 1, 1, "d  ", 1, 2},
      {"save and restore", "ab\x1b[s\x1b[9;9Hq\x1b[uc", 1, 1, "abc", 1, 4},
      {"unknown and private sequences are read whole", "\x1b[?25l\x1b[=5h\x1b[2Sab", 1, 1, "ab", 1, 3},
      {"insert line", "a\r\nb\x1b[1;1H\x1b[L", 2, 1, "a", 1, 1},
      {"delete line", "a\r\nb\x1b[1;1H\x1b[M", 1, 1, "b", 1, 1},
      {"wrap off overwrites column 80", "\x1b[?7l" + full + "y", 1, 79, "xy", 1, 80},
  };
  for (const BbsCase& c : cases) Check(c, {});
}

TEST(BbsScreen, ScrollsAtTheBottomAndKeepsTheLastRowWhenItMustNot) {
  BbsScreen screen;
  for (int k = 1; k <= 26; ++k) screen.Apply("line " + std::to_string(k) + "\r\n");
  EXPECT_EQ(screen.Text(1, 1, 6), "line 3");
  EXPECT_EQ(screen.Text(24, 1, 7), "line 26");
  EXPECT_EQ(screen.row(), 25);
  // A row of exactly 80 on the last row scrolls by itself.
  screen.Apply("\x1b[25;1H" + std::string(80, 'z'));
  // The 80th z wraps from the bottom row, which scrolls the z row up to 24 without any line feed.
  EXPECT_EQ(screen.Text(24, 1, 3), "zzz");
  EXPECT_EQ(screen.row(), 25);

  BbsScreen tall({.columns = 160, .rows = 40, .scrolls = false});
  // Without scrolling, the line feeds after r40 and later leave the cursor on row 40, so r41 to
  // r45 overwrite each other there and r1 stays on top.
  for (int k = 1; k <= 45; ++k) tall.Apply("r" + std::to_string(k) + "\r\n");
  EXPECT_EQ(tall.Text(1, 1, 3), "r1 ");
  EXPECT_EQ(tall.Text(40, 1, 3), "r45");
  EXPECT_EQ(tall.deepest(), 40);
  // A wide grid wraps at its own width.
  BbsScreen wide({.columns = 160, .rows = 10, .scrolls = false});
  wide.Apply(std::string(159, 'a') + "bc");
  EXPECT_EQ(wide.Text(1, 160, 1), "b");
  EXPECT_EQ(wide.Text(2, 1, 1), "c");
  EXPECT_EQ(wide.deepest(), 2);
  EXPECT_EQ(wide.LastInkedRow(), 2);
}

TEST(BbsScreen, ColoursAsPcAttributes) {
  struct ColourCase {
    const char* sgr;
    uint8_t attr;
  };
  // SGR and PC attributes number colours differently: SGR red is 1, PC red is 4, so 1;31 gives 4
  // plus 8 for bright, 0x0C. For 1;7;32;41 the reverse swaps green and red but brightness stays
  // with the foreground, giving 0x2C. A bright background as in 104 sets bit 7.
  const std::vector<ColourCase> cases = {
      {"\x1b[0m", 0x07},          {"\x1b[1;31m", 0x0C},  {"\x1b[5;44;33m", 0x96}, {"\x1b[0;7m", 0x70},
      {"\x1b[1;7;32;41m", 0x2C},  {"\x1b[1;22m", 0x07},  {"\x1b[5;25m", 0x07},    {"\x1b[96;104m", 0x9B},
      {"\x1b[31;42m\x1b[39;49m", 0x07}, {"\x1b[1;34m\x1b[m", 0x07},
  };
  for (const ColourCase& c : cases) {
    // A fresh screen for each case keeps colours from carrying over. The attribute is checked both
    // in the drawn cell and as the one in force.
    BbsScreen screen;
    screen.Apply(std::string(c.sgr) + "x");
    EXPECT_EQ(screen.At(1, 1).attr, c.attr) << (c.sgr + 1);
    EXPECT_EQ(screen.attr(), c.attr);
  }
  BbsScreen screen;
  screen.Apply("\x1b[?33h");
  EXPECT_TRUE(screen.ice());
  screen.Apply("\x1b[?33l");
  EXPECT_FALSE(screen.ice());
  // Erasing takes the colours in force.
  screen.Apply("\x1b[44m\x1b[2J");
  // Blue background under the default grey foreground is 0x17; the last cell of the grid shows
  // that the erase reached the end.
  EXPECT_EQ(screen.At(25, 80).attr, 0x17);
  // Glyph 0 counts as a blank like the space, so only the background, 4 in both, is compared. A
  // visible letter makes the foreground count too.
  EXPECT_TRUE(door_test::LookAlike(BbsCell{' ', 0x47}, BbsCell{0, 0x41}));
  EXPECT_FALSE(door_test::LookAlike(BbsCell{' ', 0x47}, BbsCell{' ', 0x07}));
  EXPECT_FALSE(door_test::LookAlike(BbsCell{'a', 0x47}, BbsCell{'a', 0x41}));
}

TEST(BbsScreen, AvatarCommandsForAnAvatarCaller) {
  // In the insert case the cursor goes back onto c, b pushes c right, and the cursor move then
  // ends insert mode, so X lands in column 4. In the repeat case the two line feeds act and keep
  // the column, so b is drawn at 3;4.
  const std::vector<BbsCase> cases = {
      {"repeat", Bytes({'a', 25, 'z', 5, 'b'}), 1, 1, "azzzzzb", 1, 8},
      {"locate", Bytes({22, 8, 5, 10, 'q'}), 5, 10, "q", 5, 11},
      {"cursor moves", Bytes({22, 8, 5, 10, 22, 3, 22, 3, 22, 6, 22, 5, 22, 5, 22, 4, 'q'}), 4, 9, "q", 4, 10},
      {"clear to the end of the line", Bytes({'a', 'b', 'c', 'd', 22, 8, 1, 2, 22, 7}), 1, 1, "a   ", 1, 2},
      {"insert mode, ended by the next command", Bytes({'a', 'c', 22, 5, 22, 9, 'b', 22, 6, 'X'}), 1, 1, "abcX", 1, 5},
      {"delete a character", Bytes({'a', 'x', 'b', 22, 5, 22, 5, 22, 14}), 1, 1, "ab ", 1, 2},
      {"a repeated escape is a picture, a repeated line end acts", Bytes({25, 27, 2, 'a', 25, 10, 2, 'b'}), 1, 1,
       Bytes({27, 27, 'a'}), 3, 5},
      {"pattern repeat", Bytes({22, 25, 2, 'a', 'b', 3, '.'}), 1, 1, "ababab.", 1, 8},
      {"fill an area", Bytes({22, 8, 2, 2, 22, 13, 0x1F, '#', 2, 3}), 3, 1, " ###", 2, 2},
      {"ANSI still works", "\x1b[3;3Hx", 3, 3, "x", 3, 4},
      {"other pictures stay pictures", Bytes({24, 30, 31}), 1, 1, Bytes({24, 30, 31}), 1, 4},
  };
  for (const BbsCase& c : cases) Check(c, {.kind = Kind::kAvatar});

  BbsScreen screen({.kind = Kind::kAvatar});
  // Blink adds bit 7 to the attribute in force: 0x1E becomes 0x9E for b, while a, drawn earlier,
  // keeps its own.
  screen.Apply(Bytes({22, 1, 0x1E, 'a', 22, 2, 'b'}));
  EXPECT_EQ(screen.At(1, 1).attr, 0x1E);
  EXPECT_EQ(screen.At(1, 2).attr, 0x9E);
  screen.Apply("\f");
  EXPECT_EQ(screen.attr(), 0x03) << "a clear sets attribute 3";
  EXPECT_EQ(screen.row(), 1);
  for (int r = 1; r <= 5; ++r) screen.Apply(Bytes({22, 8, r, 1}) + "row" + std::to_string(r));
  // The arguments after the scroll command are lines, top, left, bottom, right. Row 5 lies outside
  // the area and must stay.
  screen.Apply(Bytes({22, 1, 0x07, 22, 10, 2, 1, 1, 4, 80}));  // rows 1-4 up by two
  EXPECT_EQ(screen.Text(1, 1, 4), "row3");
  EXPECT_EQ(screen.Text(2, 1, 4), "row4");
  EXPECT_EQ(screen.Text(3, 1, 4), "    ");
  EXPECT_EQ(screen.Text(5, 1, 4), "row5");
  screen.Apply(Bytes({22, 11, 1, 1, 1, 4, 80}));  // and down by one
  EXPECT_EQ(screen.Text(1, 1, 4), "    ");
  EXPECT_EQ(screen.Text(2, 1, 4), "row3");
  // Clears one line of three columns from the cursor, so column 3 takes 0x40 and column 4 is the
  // first cell left alone.
  screen.Apply(Bytes({22, 8, 1, 1, 22, 12, 0x40, 1, 3}));
  EXPECT_EQ(screen.At(1, 3).attr, 0x40);
  EXPECT_EQ(screen.At(1, 4).attr, 0x07);
}

TEST(BbsScreen, Utf8TerminalDecodesGlyphsAndDrawsNoRawControls) {
  // ↓ (U+2193) is glyph 25, ▬ (U+25AC) 22, █ (U+2588) 219, ⌂ (U+2302) 127.
  const std::vector<BbsCase> cases = {
      {"pictures", "\xe2\x86\x93\xe2\x96\xac\xe2\x96\x88\xe2\x8c\x82", 1, 1, Bytes({25, 22, 219, 127}), 1, 5},
      {"raw C0 bytes are not drawn", Bytes({'a', 25, 22, 1, 127, 'b'}), 1, 1, "ab ", 1, 3},
      {"acting controls act", "ab\r\nc\x1b[1;5Hd", 1, 1, "ab  d", 1, 6},
      {"a cut character shows as unknown", "\xe2\x86z", 1, 1, "?z", 1, 3},
      {"no such glyph", "\xe2\x82\xac", 1, 1, "?", 1, 2},
  };
  for (const BbsCase& c : cases) Check(c, {.utf8 = true});
  // A character split between two writes.
  BbsScreen screen({.utf8 = true});
  // The decoder must keep its partial character between Apply calls: E2 96 draws nothing until 88
  // completes U+2588, glyph 219.
  screen.Apply("\xe2\x96");
  screen.Apply("\x88");
  EXPECT_EQ(screen.At(1, 1).ch, 219);
}

}  // namespace
