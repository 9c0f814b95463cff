/*
 * Feeds byte strings to a terminal emulator and compares the screen it draws on with the expected
 * cells, cursor and attribute. Two tables hold the short cases, one for an ANSI and one for an
 * AVATAR terminal; a shared runner gives each case a fresh screen and emulator, and the tables are
 * run twice, with the input whole and byte by byte. Separate tests cover state that outlives one
 * feed: unfinished sequences, the pending colour report, insert mode and bytes held while drawing
 * is deferred. Another compares a whole art file with fixtures for its text and colours. Screen
 * rows and columns count from 1 throughout.
 */
#include "door/terminal/emulator.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "door/terminal/art_end.h"
#include "support/door_fixture.h"

namespace {

using door::Cell;
using door::Emulator;
using door::LocalScreen;
using door_test::Printable;

// An expected cell. The attribute is a PC text attribute: foreground in the low four bits (8 makes
// it bright), background in bits 4 to 6, flashing in bit 7. So 0xC7 is flashing, red background
// (4), grey foreground (7).
struct CellAt {
  int row, col;
  uint8_t ch;
  uint8_t attr;
};

// Only the cells listed are looked at. A case that has to show where an effect stops therefore
// also names an untouched neighbour, as "AVATAR repeat" does with the blank in column 6 after five
// letters.
struct Case {
  const char* name;
  std::string input;
  std::vector<CellAt> cells;
  int row, col;   // cursor afterwards
  uint8_t attr;   // screen attribute afterwards
};

// Builds the input from numbers so that a zero byte is kept; a string made from a plain literal
// would end there. "AVATAR scroll 0 lines" depends on this for its line count.
std::string Bytes(std::initializer_list<int> bytes) {
  std::string s;
  for (int b : bytes) s += static_cast<char>(b);
  return s;
}

// Kept apart from the text that follows it: in one literal, "\x1b" and a following letter such as
// 'c' would be read as a single longer hex escape.
const std::string kEsc = "\x1b";

// Every expectation assumes the state after Reset: attribute 7, cursor at row 1, column 1, and an
// empty screen. The cursor and attribute given are those after the last byte, so a case that ends
// by drawing has its cursor one column past that character.
std::vector<Case> Cases() {
  const std::string E = kEsc;
  // ANSI and the PC attribute swap the values of red and blue, so "33;44" gives foreground 6 and
  // background 1, 0x16. In "relative moves" the cursor goes from 10,10 up to 8,10, right to 8,13,
  // down to 9,13 and left to 9,12, where the X lands. In "more parameters than kept" the 31 is the
  // 41st parameter and has no effect, which leaves attribute 7.
  return {
      {"plain text", "AB", {{1, 1, 'A', 7}, {1, 2, 'B', 7}}, 1, 3, 7},
      {"cursor position H", E + "[5;10HX", {{5, 10, 'X', 7}}, 5, 11, 7},
      {"cursor position f", E + "[2;3fX", {{2, 3, 'X', 7}}, 2, 4, 7},
      {"cursor position defaults", E + "[3;4H" + E + "[HX" + E + "[;5HY", {{1, 1, 'X', 7}, {1, 5, 'Y', 7}}, 1, 6, 7},
      {"cursor position clamped", E + "[99;200H", {}, 25, 80, 7},
      {"relative moves", E + "[10;10H" + E + "[2A" + E + "[3C" + E + "[B" + E + "[DX", {{9, 12, 'X', 7}}, 9, 13, 7},
      {"relative moves default 1", E + "[5;5H" + E + "[A" + E + "[C" + E + "[0Bx", {{5, 6, 'x', 7}}, 5, 7, 7},
      {"relative moves clamped", E + "[2;2H" + E + "[9A" + E + "[9DX" + E + "[99C" + E + "[99B", {{1, 1, 'X', 7}}, 25, 80, 7},
      {"erase display 2J homes", "abc" + E + "[44m" + E + "[2J", {{1, 1, ' ', 0x17}, {25, 80, ' ', 0x17}}, 1, 1, 0x17},
      {"erase display 0J", E + "[2;1Hxxxx" + E + "[1;1Hyyyy" + E + "[2;3H" + E + "[0J",
       {{1, 4, 'y', 7}, {2, 2, 'x', 7}, {2, 3, ' ', 7}, {2, 4, ' ', 7}}, 2, 3, 7},
      {"erase display 1J", E + "[2;1Hxxxx" + E + "[1;1Hyyyy" + E + "[2;3H" + E + "[1J",
       {{1, 4, ' ', 7}, {2, 3, ' ', 7}, {2, 4, 'x', 7}}, 2, 3, 7},
      {"erase line K", "abcdef" + E + "[1;3H" + E + "[K", {{1, 2, 'b', 7}, {1, 3, ' ', 7}, {1, 6, ' ', 7}}, 1, 3, 7},
      {"erase line 1K", "abcdef" + E + "[1;3H" + E + "[1K", {{1, 1, ' ', 7}, {1, 3, ' ', 7}, {1, 4, 'd', 7}}, 1, 3, 7},
      {"erase line 2K", "abcdef" + E + "[1;3H" + E + "[2K", {{1, 1, ' ', 7}, {1, 6, ' ', 7}}, 1, 3, 7},
      {"bright red", E + "[1;31mR", {{1, 1, 'R', 0x0C}}, 1, 2, 0x0C},
      {"2 switches bright off", E + "[1;31m" + E + "[2mR", {{1, 1, 'R', 0x04}}, 1, 2, 0x04},
      {"brown on blue", E + "[33;44mY", {{1, 1, 'Y', 0x16}}, 1, 2, 0x16},
      {"flashing grey on red", E + "[5;37;41mZ", {{1, 1, 'Z', 0xC7}}, 1, 2, 0xC7},
      {"underline shown blue", E + "[4mU", {{1, 1, 'U', 0x01}}, 1, 2, 0x01},
      {"reverse", E + "[7mR", {{1, 1, 'R', 0x70}}, 1, 2, 0x70},
      {"concealed", E + "[1;34;47m" + E + "[8mC", {{1, 1, 'C', 0x77}}, 1, 2, 0x77},
      {"empty SGR resets", E + "[1;32m" + E + "[mX", {{1, 1, 'X', 0x07}}, 1, 2, 0x07},
      {"empty parameter is 0", E + "[1;;32mX", {{1, 1, 'X', 0x02}}, 1, 2, 0x02},
      {"every foreground",
       E + "[30mA" + E + "[31mB" + E + "[32mC" + E + "[33mD" + E + "[34mE" + E + "[35mF" + E + "[36mG" + E + "[37mH",
       {{1, 1, 'A', 0}, {1, 2, 'B', 4}, {1, 3, 'C', 2}, {1, 4, 'D', 6}, {1, 5, 'E', 1}, {1, 6, 'F', 5}, {1, 7, 'G', 3},
        {1, 8, 'H', 7}},
       1, 9, 7},
      {"every background", E + "[40;30m0" + E + "[41m1" + E + "[42m2" + E + "[43m3" + E + "[44m4" + E + "[45m5" + E + "[46m6" + E + "[47m7",
       {{1, 1, '0', 0x00}, {1, 2, '1', 0x40}, {1, 3, '2', 0x20}, {1, 4, '3', 0x60}, {1, 5, '4', 0x10}, {1, 6, '5', 0x50},
        {1, 7, '6', 0x30}, {1, 8, '7', 0x70}},
       1, 9, 0x70},
      {"save and restore CSI", E + "[5;5H" + E + "[s" + E + "[10;10H" + E + "[uX", {{5, 5, 'X', 7}}, 5, 6, 7},
      {"save and restore ESC 7 8", E + "[3;3H" + E + "7" + E + "[1;1H" + E + "8X", {{3, 3, 'X', 7}}, 3, 4, 7},
      {"unknown sequences swallowed",
       "A" + E + "[?25lB" + E + "[=7hC" + E + "[12;34zD" + E + "(BE" + E + "cF" + E + "[2 qG",
       {{1, 1, 'A', 7}, {1, 2, 'B', 7}, {1, 3, 'C', 7}, {1, 4, 'D', 7}, {1, 5, 'E', 7}, {1, 6, 'F', 7}, {1, 7, 'G', 7}},
       1, 8, 7},
      {"control byte breaks a sequence off", E + "[1;3\r\nX", {{2, 1, 'X', 7}}, 2, 2, 7},
      {"more parameters than kept", E + "[" + std::string(40, ';') + "31mX", {{1, 1, 'X', 7}}, 1, 2, 7},
      // Past 64 bytes the sequence is dropped and what follows is drawn again.
      {"runaway sequence cut off", E + "[" + std::string(70, '1') + "X", {{1, 1, '1', 7}, {1, 5, '1', 7}, {1, 6, 'X', 7}}, 1, 7, 7},
      {"tabs", "abc\tX\tY" + E + "[2;78H\tZ", {{1, 9, 'X', 7}, {1, 17, 'Y', 7}, {2, 80, 'Z', 7}}, 3, 1, 7},
      {"CR LF BS BEL", "ab\rc\nd\bE\a", {{1, 1, 'c', 7}, {1, 2, 'b', 7}, {2, 2, 'E', 7}}, 2, 3, 7},
      {"Ctrl-A Ctrl-F Ctrl-K are glyphs", "\x01\x06\x0b", {{1, 1, 1, 7}, {1, 2, 6, 7}, {1, 3, 11, 7}}, 1, 4, 7},
      {"NUL is ignored", std::string("a\0b", 3), {{1, 1, 'a', 7}, {1, 2, 'b', 7}}, 1, 3, 7},
      {"form feed clears and homes", E + "[44mabc\x0cX", {{1, 1, 'X', 0x17}, {1, 2, ' ', 0x17}}, 1, 2, 0x17},
  };
}

// Read by an AVATAR terminal, the same bytes Ctrl-V and Ctrl-Y start are commands.
std::vector<Case> AvatarCases() {
  // Arguments follow the command bytes directly. A scroll takes lines, top, left, bottom, right; a
  // clear takes attribute, rows, columns, counted from the cursor, so 0x4F, 2, 4 at 2,3 covers
  // rows 2 to 3 and columns 3 to 6. In the insert case X pushes "bcd" right to give "aXbcd"; the
  // cursor move then ends insert mode, and Z overwrites the c in column 4 instead of pushing it
  // on.
  return {
      {"AVATAR repeat", Bytes({25, 'A', 5}), {{1, 1, 'A', 7}, {1, 5, 'A', 7}, {1, 6, ' ', 7}}, 1, 6, 7},
      {"AVATAR attribute", Bytes({22, 1, 0x1F, 'X'}), {{1, 1, 'X', 0x1F}}, 1, 2, 0x1F},
      {"AVATAR blink", Bytes({22, 1, 0x1F, 22, 2, 'X'}), {{1, 1, 'X', 0x9F}}, 1, 2, 0x9F},
      {"AVATAR moves", Bytes({22, 8, 5, 5, 22, 3, 22, 6, 22, 4, 22, 4, 22, 5, 'X'}), {{6, 5, 'X', 7}}, 6, 6, 7},
      {"AVATAR clear to end of line", "abcdef" + Bytes({22, 8, 1, 3, 22, 7}), {{1, 2, 'b', 7}, {1, 3, ' ', 7}}, 1, 3, 7},
      {"AVATAR goto", Bytes({22, 8, 10, 20, 'X'}), {{10, 20, 'X', 7}}, 10, 21, 7},
      {"AVATAR insert mode until the next command",
       "abcd" + Bytes({22, 8, 1, 2, 22, 9, 'X', 22, 6, 'Z'}),
       {{1, 1, 'a', 7}, {1, 2, 'X', 7}, {1, 3, 'b', 7}, {1, 4, 'Z', 7}, {1, 5, 'd', 7}}, 1, 5, 7},
      {"AVATAR scroll area up", "111\r\n222\r\n333" + Bytes({22, 10, 1, 1, 1, 3, 3}),
       {{1, 1, '2', 7}, {2, 3, '3', 7}, {3, 1, ' ', 7}, {3, 3, ' ', 7}}, 3, 4, 7},
      {"AVATAR scroll area down", "111\r\n222\r\n333" + Bytes({22, 11, 1, 1, 1, 3, 2}),
       {{1, 1, ' ', 7}, {1, 3, '1', 7}, {2, 1, '1', 7}, {2, 3, '2', 7}, {3, 2, '2', 7}, {3, 3, '3', 7}}, 3, 4, 7},
      {"AVATAR scroll 0 lines clears the area", "111\r\n222" + Bytes({22, 10, 0, 1, 1, 2, 2}),
       {{1, 1, ' ', 7}, {2, 2, ' ', 7}, {1, 3, '1', 7}}, 2, 4, 7},
      {"AVATAR clear area", Bytes({22, 8, 2, 3, 22, 12, 0x4F, 2, 4}),
       {{2, 3, ' ', 0x4F}, {3, 6, ' ', 0x4F}, {2, 7, ' ', 7}, {4, 3, ' ', 7}, {2, 2, ' ', 7}}, 2, 3, 7},
      {"AVATAR clear area cut at the edge", Bytes({22, 8, 25, 79, 22, 12, 0x4F, 9, 9}),
       {{25, 79, ' ', 0x4F}, {25, 80, ' ', 0x4F}, {24, 80, ' ', 7}}, 25, 79, 7},
      {"AVATAR fill area", Bytes({22, 13, 0x1E, '*', 1, 3}), {{1, 1, '*', 0x1E}, {1, 3, '*', 0x1E}, {1, 4, ' ', 7}}, 1, 1, 7},
      {"AVATAR delete char", "abcd" + Bytes({22, 8, 1, 2, 22, 14}), {{1, 2, 'c', 7}, {1, 3, 'd', 7}, {1, 4, ' ', 7}}, 1, 2, 7},
      {"AVATAR repeat pattern", Bytes({22, 25, 2, 'a', 'b', 3}), {{1, 1, 'a', 7}, {1, 6, 'b', 7}, {1, 7, ' ', 7}}, 1, 7, 7},
      {"AVATAR unknown command swallowed", Bytes({22, 40, 'X'}), {{1, 1, 'X', 7}}, 1, 2, 7},
  };
}

// The cursor and attribute are compared even when a case lists no cells, as the clamped cursor
// position does.
void ExpectCase(const Case& c, const LocalScreen& screen) {
  for (const CellAt& cell : c.cells) {
    // The parentheses around the Cell are needed: the macro would otherwise split its arguments at
    // the comma inside the braces.
    EXPECT_EQ(screen.At(cell.row, cell.col), (Cell{cell.ch, cell.attr}))
        << "cell " << cell.row << "," << cell.col << " is '" << screen.At(cell.row, cell.col).ch << "' 0x" << std::hex
        << int{screen.At(cell.row, cell.col).attr};
  }
  EXPECT_EQ(screen.Row(), c.row);
  EXPECT_EQ(screen.Column(), c.col);
  EXPECT_EQ(screen.Attribute(), c.attr);
}

// Each case of the table, read by an ANSI or an AVATAR terminal.
template <typename Feed>
void RunTable(Feed feed) {
  // The tables are not interchangeable: bytes 22 and 25 are glyphs to an ANSI terminal and start
  // commands on an AVATAR one.
  for (const bool avatar : {false, true}) {
    // The vector returned lives until the loop ends, so c can refer into it.
    for (const Case& c : avatar ? AvatarCases() : Cases()) {
      // Failures are raised in ExpectCase, which all cases share; the trace tells which case and
      // input was running.
      SCOPED_TRACE(testing::Message() << c.name << ": " << Printable(c.input));
      LocalScreen screen;
      Emulator emulator(screen);
      // Puts the screen into the state the tables assume before the first byte is fed.
      emulator.Reset();
      emulator.SetAvatarTerminal(avatar);
      feed(emulator, c.input);
      ExpectCase(c, screen);
    }
  }
}

// The size is passed along with the pointer, so the case with a NUL inside its input is fed to its
// end.
TEST(Emulator, SequenceTable) {
  RunTable([](Emulator& emulator, const std::string& input) { emulator.Feed(input.data(), input.size()); });
}

// The same table fed a byte at a time: sequences split anywhere.
TEST(Emulator, SequencesSplitAcrossFeeds) {
  // Parser state has to survive between calls: "\x1b[5;10HX" arrives here in eight feeds, and the
  // first seven draw nothing.
  RunTable([](Emulator& emulator, const std::string& input) {
    for (char b : input) emulator.Feed(&b, 1);
  });
}

// The wrap happens with the 80th character and does not wait for an 81st. A full line followed by
// CR LF therefore leaves an empty row: the wrap takes the first step down and the LF the second.
TEST(Emulator, WritingColumn80WrapsAtOnce) {
  LocalScreen screen;
  Emulator emulator(screen);
  std::string line(80, 'x');
  emulator.Feed(line.data(), line.size());
  EXPECT_EQ(screen.Row(), 2);
  EXPECT_EQ(screen.Column(), 1);
  // The y lands at the start of row 2, and the CR LF after z moves on to row 3.
  emulator.Feed("yz\r\n", 4);
  EXPECT_EQ(screen.At(1, 80).ch, 'x');
  EXPECT_EQ(screen.At(2, 1).ch, 'y');
  EXPECT_EQ(screen.Row(), 3);
}

// The window covers rows 1 to 23 of the 25, so a line feed on row 23 has to scroll the window
// instead of moving the cursor to row 24.
TEST(Emulator, ScrollsAtTheBottomOfTheWindow) {
  LocalScreen screen;
  screen.SetWindow(1, 1, 80, 23);
  Emulator emulator(screen);
  // "last" is written on row 23 and the LF after it scrolls once: "top" leaves row 1, "last" moves
  // to row 22, and "new" takes the emptied row 23.
  std::string text = "top\r\n" + kEsc + "[23;1Hlast\r\nnew";
  emulator.Feed(text.data(), text.size());
  EXPECT_EQ(screen.At(1, 1).ch, ' ') << "the top row scrolled away";
  EXPECT_EQ(screen.At(22, 1).ch, 'l');
  EXPECT_EQ(screen.At(23, 1).ch, 'n');
  EXPECT_EQ(screen.At(24, 1).ch, ' ') << "rows below the window stay";
  EXPECT_EQ(screen.Row(), 23);
}

// Two commands are left unfinished: a colour sequence without its final letter, then an AVATAR
// attribute command without its attribute byte. After Reset nothing may still wait for input, so
// "1mX" is plain text in columns 1 to 3 and still in attribute 7.
TEST(Emulator, ResetForgetsASequenceInProgress) {
  LocalScreen screen;
  Emulator emulator(screen);
  emulator.SetAvatarTerminal(true);
  emulator.Feed("\x1b[1;3", 5);
  emulator.Feed("\x16\x01", 2);
  emulator.Reset();
  emulator.Feed("1mX", 3);
  EXPECT_EQ(screen.At(1, 1), (Cell{'1', 7}));
  EXPECT_EQ(screen.At(1, 3), (Cell{'X', 7}));
}

// A colour change is held until it is taken, and taking it clears it. Plain text gives no report,
// and neither does the attribute that Reset puts.
TEST(Emulator, ReportsColourChanges) {
  LocalScreen screen;
  Emulator emulator(screen);
  emulator.Reset();
  uint8_t attr = 0;
  emulator.Feed("plain", 5);
  EXPECT_FALSE(emulator.TakeAttributeChange(&attr));
  // Bright (8) and yellow (6) make foreground 14, and blue is background 1, hence 0x1E.
  emulator.Feed("\x1b[1;33;44mx", 11);
  ASSERT_TRUE(emulator.TakeAttributeChange(&attr));
  EXPECT_EQ(attr, 0x1E);
  EXPECT_FALSE(emulator.TakeAttributeChange(&attr)) << "reported once";
  // A reset to the colours already shown still tells the caller's terminal state.
  emulator.Feed("\x1b[0m\x1b[0m", 8);
  // An assertion that stops the test: with no report, attr would still hold the 0x1E taken before.
  ASSERT_TRUE(emulator.TakeAttributeChange(&attr));
  EXPECT_EQ(attr, 0x07);
}

// The screen's attribute is the starting point for a colour sequence, not what the emulator itself
// last set.
TEST(Emulator, StartsFromColoursSetBehindItsBack) {
  LocalScreen screen;
  Emulator emulator(screen);
  emulator.Reset();
  // Reverse leaves 0x70. The next sequence only adds bright, so it must give 0x17 with 8 added,
  // 0x1F; building on the earlier reverse would lose the grey on blue set in between.
  emulator.Feed("\x1b[7m", 4);
  screen.SetAttribute(0x17);  // say od_set_attrib between two outputs
  emulator.Feed("\x1b[1mX", 5);
  EXPECT_EQ(screen.At(1, 1), (Cell{'X', 0x1F}));
}

// Constructing an emulator leaves the screen's colours alone; it is Reset that puts attribute 7
// and ends insert mode.
TEST(Emulator, ResetPutsAttribute7) {
  LocalScreen screen;
  screen.SetAttribute(0x4F);
  Emulator emulator(screen);
  EXPECT_EQ(screen.Attribute(), 0x4F) << "making one touches nothing";
  emulator.SetAvatarTerminal(true);
  // Ctrl-V Ctrl-I turns insert mode on, so that the Reset below has something to end.
  emulator.Feed("\x16\x09", 2);
  EXPECT_TRUE(emulator.InsertMode());
  emulator.Reset();
  EXPECT_EQ(screen.Attribute(), 0x07);
  EXPECT_FALSE(emulator.InsertMode());
}

// Opened in binary so that CR LF and control bytes arrive unchanged. A file that cannot be opened
// gives an empty string, not an error, which is why the art is checked for being empty before use.
std::string ReadFixture(const std::string& name) {
  std::ifstream in(std::string(MURANTIX_SOURCE_DIR) + "/tests/terminal/fixtures/" + name, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The row without its trailing blanks, so that a fixture line need not be padded to 80 columns.
std::string RowText(const LocalScreen& screen, int row) {
  std::string s;
  for (int col = 1; col <= LocalScreen::kColumns; ++col) s += static_cast<char>(screen.At(row, col).ch);
  // On a blank row find_last_not_of returns npos, and npos + 1 wraps to 0, which gives the empty
  // string.
  return s.substr(0, s.find_last_not_of(' ') + 1);
}

// An ANSI test card: positioned colour blocks, a line that wraps, a saved
// cursor, tabs, and a SAUCE record after the Ctrl-Z, which a display does
// not send: the art ends there.
TEST(Emulator, TestCardArt) {
  std::string art = ReadFixture("test_card.ans");
  ASSERT_FALSE(art.empty());
  // Cuts the art where ArtEnd says it ends, so the record behind it is not drawn as text. The
  // check below relies on the art's last line ending in a line feed.
  art.resize(door::ArtEnd(reinterpret_cast<const uint8_t*>(art.data()), art.size(), art.size()));
  ASSERT_EQ(art.back(), '\n');
  std::istringstream rows(ReadFixture("test_card.rows"));
  std::istringstream attrs(ReadFixture("test_card.attr"));

  LocalScreen screen;
  Emulator emulator(screen);
  emulator.Reset();
  // In pieces of at most 255 bytes, as a display feeds it.
  for (size_t at = 0; at < art.size(); at += 255) emulator.Feed(art.data() + at, std::min<size_t>(255, art.size() - at));

  std::string expected;
  for (int row = 1; row <= LocalScreen::kRows; ++row) {
    // The fixture may hold fewer lines than the screen has rows; the rows left over must be blank.
    // The clear matters when the last line has no newline: the next getline then fails without
    // touching the string.
    if (!std::getline(rows, expected)) expected.clear();
    EXPECT_EQ(RowText(screen, row), expected) << "row " << row;
  }
  // One larger than the screen both ways, so that rows and columns counted from 1 index it
  // directly; row 0 and column 0 go unused.
  std::array<std::array<uint8_t, LocalScreen::kColumns + 1>, LocalScreen::kRows + 1> want{};
  // Cells the fixture does not mention must have attribute 7.
  for (auto& r : want) r.fill(0x07);
  std::string line;
  while (std::getline(attrs, line)) {
    if (line.empty() || line[0] == '#') continue;
    int row = 0, first = 0, last = 0;
    unsigned attr = 0;
    // A line gives a row, a range of columns and a hex attribute: "3 10-12 1e" expects 0x1E at row
    // 3, columns 10, 11 and 12. A line of another form stops the test.
    ASSERT_EQ(std::sscanf(line.c_str(), "%d %d-%d %x", &row, &first, &last, &attr), 4) << line;
    for (int col = first; col <= last; ++col) want[row][col] = static_cast<uint8_t>(attr);
  }
  for (int row = 1; row <= LocalScreen::kRows; ++row) {
    for (int col = 1; col <= LocalScreen::kColumns; ++col) {
      EXPECT_EQ(screen.At(row, col).attr, want[row][col]) << "attribute at " << row << "," << col;
    }
  }
  EXPECT_EQ(screen.Row(), 13);
  EXPECT_EQ(screen.Column(), 1);
}

}  // namespace

namespace {

// How the bytes are read: by an ANSI terminal, by an AVATAR terminal, or by
// an ANSI terminal showing an .AVT file.
struct Reading {
  const char* name;
  // Two flags, because they differ in one respect: both make AVATAR commands work, but only the
  // terminal changes the colours on a form feed.
  bool avatar_terminal;
  bool avatar_file;
};
constexpr Reading kReadings[] = {{"ANSI terminal", false, false},
                                 {"AVATAR terminal", true, false},
                                 {"AVATAR file on an ANSI terminal", false, true}};

// "a", the byte, "bc" at row 5 column 10, in grey on blue, and the screen
// after it. What BBS terminals do: NUL is dropped, BEL rings, BS moves left,
// HT tabs, LF goes down, FF clears, CR returns, ESC starts a sequence; every
// other byte is its code page 437 glyph. With AVATAR commands read, Ctrl-V
// starts a command and Ctrl-Y a repeat.
TEST(Emulator, ControlBytesAsBbsTerminalsDrawThem) {
  const std::string esc = "\x1b";
  for (const Reading& reading : kReadings) {
    const bool commands = reading.avatar_terminal || reading.avatar_file;
    for (int byte = 0; byte < 256; ++byte) {
      // Leaves bytes 0 to 31 and 127, the ones a terminal might treat as something other than
      // text.
      if (byte >= 32 && byte != 127) continue;
      SCOPED_TRACE(testing::Message() << reading.name << ", byte " << byte);
      LocalScreen screen;
      Emulator emulator(screen);
      emulator.Reset();
      emulator.SetAvatarTerminal(reading.avatar_terminal);
      emulator.SetAvatarFile(reading.avatar_file);
      // The first colour sequence makes the attribute 0x17, while cells not written keep 0x07.
      // That difference shows whether a byte drew a blank or merely passed over a cell. Adding the
      // byte as a char also keeps a NUL in the string.
      const std::string input = esc + "[5;10H" + esc + "[44ma" + static_cast<char>(byte) + "bc";
      emulator.Feed(input.data(), input.size());
      auto expect = [&](std::vector<CellAt> cells, int row, int col) {
        for (const CellAt& at : cells) EXPECT_EQ(screen.At(at.row, at.col), (Cell{at.ch, at.attr})) << at.row << "," << at.col;
        EXPECT_EQ(screen.Row(), row);
        EXPECT_EQ(screen.Column(), col);
      };
      switch (byte) {
        case 0:
          expect({{5, 10, 'a', 0x17}, {5, 11, 'b', 0x17}, {5, 12, 'c', 0x17}}, 5, 13);
          break;
        case 7:
          expect({{5, 10, 'a', 0x17}, {5, 11, 'b', 0x17}, {5, 12, 'c', 0x17}}, 5, 13);
          EXPECT_EQ(screen.bells, 1);
          break;
        // The cursor steps back from column 11 to 10, so b replaces the a.
        case 8:
          expect({{5, 10, 'b', 0x17}, {5, 11, 'c', 0x17}}, 5, 12);
          break;
        // From column 11 the next tab stop is 17. The cells passed over are not written and keep
        // 0x07.
        case 9:
          expect({{5, 10, 'a', 0x17}, {5, 11, ' ', 0x07}, {5, 17, 'b', 0x17}, {5, 18, 'c', 0x17}}, 5, 19);
          break;
        // A line feed alone keeps the column, so b lands right below the cell after the a.
        case 10:
          expect({{5, 10, 'a', 0x17}, {6, 11, 'b', 0x17}, {6, 12, 'c', 0x17}}, 6, 13);
          break;
        case 12:
          // An AVATAR terminal's clear also sets cyan on black.
          if (reading.avatar_terminal) {
            expect({{5, 10, ' ', 0x03}, {1, 1, 'b', 0x03}, {1, 2, 'c', 0x03}}, 1, 3);
          } else {
            expect({{5, 10, ' ', 0x17}, {1, 1, 'b', 0x17}, {1, 2, 'c', 0x17}}, 1, 3);
          }
          break;
        case 13:
          expect({{5, 1, 'b', 0x17}, {5, 2, 'c', 0x17}, {5, 10, 'a', 0x17}}, 5, 3);
          break;
        case 27:
          // ESC b: a two-byte sequence, acted on by nobody.
          expect({{5, 10, 'a', 0x17}, {5, 11, 'c', 0x17}}, 5, 12);
          break;
        case 22:
        case 25:
          if (commands) {
            // The repeat starts in column 11: 70 of the 99 letters fill row 5 to column 80 and the
            // other 29 go on row 6, which leaves the cursor in column 30.
            if (byte == 22) {
              // ^V b: no such command; its byte is swallowed.
              expect({{5, 10, 'a', 0x17}, {5, 11, 'c', 0x17}}, 5, 12);
            } else {
              // ^Y b c: b repeated 99 times (c is 99).
              expect({{5, 10, 'a', 0x17}, {5, 11, 'b', 0x17}, {5, 80, 'b', 0x17}, {6, 29, 'b', 0x17}, {6, 30, ' ', 0x07}},
                     6, 30);
            }
            break;
          }
          // An ANSI terminal showing no AVATAR file has no commands on these two bytes, so they
          // are drawn as glyphs like the rest.
          [[fallthrough]];
        default:
          expect({{5, 10, 'a', 0x17}, {5, 11, static_cast<uint8_t>(byte), 0x17}, {5, 12, 'b', 0x17},
                  {5, 13, 'c', 0x17}},
                 5, 14);
          break;
      }
    }
  }
}

// A menu's down arrow before a colour sequence: for an ANSI terminal an
// arrow, then the colour; read as AVATAR, Ctrl-Y repeats the escape 91
// times ('[' is 91) and the rest of the sequence shows as text.
TEST(Emulator, DownArrowBeforeAnEscapeIsAnArrowForAnAnsiTerminal) {
  // With no reading set, the emulator takes bytes as an ANSI terminal does, which the first block
  // relies on. The second block feeds the same bytes after switching to AVATAR.
  const std::string input = "DOWN\x19\x1b[1;31mX";
  {
    LocalScreen screen;
    Emulator emulator(screen);
    emulator.Reset();
    emulator.Feed(input.data(), input.size());
    EXPECT_EQ(RowText(screen, 1), "DOWN\x19X");
    EXPECT_EQ(screen.At(1, 6), (Cell{'X', 0x0C}));
    EXPECT_EQ(screen.Row(), 1);
    EXPECT_EQ(screen.Column(), 7);
  }
  {
    LocalScreen screen;
    Emulator emulator(screen);
    emulator.Reset();
    emulator.SetAvatarTerminal(true);
    emulator.Feed(input.data(), input.size());
    EXPECT_EQ(screen.At(1, 5), (Cell{'\x1b', 0x07}));
    // The 95 cells written so far fill row 1 and 15 columns of row 2, so the rest of the sequence
    // starts in column 16, which is index 15 of the row's text.
    EXPECT_EQ(screen.At(2, 15), (Cell{'\x1b', 0x07})) << "4 + 91 cells of escapes";
    EXPECT_EQ(RowText(screen, 2).substr(15), "1;31mX");
  }
}

// The reading changes between two feeds (an .AVT display ends, the door's
// own output follows): what a deferred display held is drawn as it was read.
TEST(Emulator, HeldBytesAreDrawnAsTheyWereRead) {
  // Sets attribute 0x1F, draws A and repeats B three times. The literal is split after \x1f and
  // \x19 because the A and B would otherwise count as further hex digits.
  const std::string avt = "\x16\x01\x1f" "A\x19" "B\x03";
  for (const bool defer : {false, true}) {
    SCOPED_TRACE(defer ? "deferred" : "drawn");
    LocalScreen screen;
    Emulator emulator(screen);
    emulator.Reset();
    emulator.SetDeferredDrawing(defer);
    emulator.SetAvatarFile(true);
    emulator.Feed(avt.data(), avt.size());
    // The change comes while a deferred display may still hold the bytes above. They must come out
    // as "ABBB", and the 0x19 fed afterwards as an arrow, not as the start of a repeat.
    emulator.SetAvatarFile(false);
    emulator.Feed("\x19", 1);
    EXPECT_EQ(RowText(screen, 1), "ABBB\x19");
    EXPECT_EQ(screen.At(1, 1).attr, 0x1F);
    EXPECT_FALSE(emulator.AvatarCommands());
  }
}

}  // namespace
