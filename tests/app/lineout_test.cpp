// LineOut and the bottom-line message: the order of move, colour, clear, text.
#include <string>

#include "support/gallery_fixture.h"

namespace door_test {
namespace {

// Checks the exact bytes LineOut sends and the cells BottomLineMessage leaves on the local screen.
// Each case or mode runs between its own Start and Restart, from a screen state set beforehand.
class LineOutTest : public GalleryTest {};

TEST_F(LineOutTest, MovesOnlyWithRowAndColumnThenColoursClearsAndShows) {
  struct Case {
    int fg, bg, row, col;
    const char* text;
    int clear;
    const char* bytes;
  } cases[] = {
      {7, 1, 24, 1, "Prompt", 1, "\x1b[24;1H\x1b[44m\x1b[KPrompt"},
      {14, 0, 8, 60, "Sysop", 0, "\x1b[8;60H\x1b[1;33mSysop"},
      {7, 0, 0, 5, "@`x", 0, "@`x"},           // no move without a row; text shown unchanged
      {7, 0, 5, 0, nullptr, 1, "\x1b[K"},      // no move without a column; no text
      {7, 4, 3, 3, nullptr, 0, "\x1b[3;3H\x1b[41m"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Printable(c.bytes));
    Start();
    // The expected bytes depend on this starting colour: going from 7 on 0 to 7 on 1 sends only
    // the background code, 44.
    od_set_attrib(0x07);
    od_set_cursor(2, 2);
    Sent();
    LineOut(c.fg, c.bg, c.row, c.col, c.text, c.clear);
    EXPECT_EQ(Printable(Sent()), Printable(c.bytes));
    // Background sits in the high four bits: 7 on 4 gives 7 + 64 = 0x47.
    EXPECT_EQ(screen.Attribute(), c.fg + 16 * c.bg);
    Restart();
  }
}

TEST_F(LineOutTest, BottomLineMessageClearsTheLastPromptRow) {
  for (bool rip : {false, true}) {
    Start(38400, rip);
    screen.SetCursor(1, 1);
    screen.WriteString(std::string(80, 'x'));
    for (int row = 22; row <= 24; ++row) {
      screen.SetCursor(row, 1);
      screen.WriteString(std::string(79, 'x'));
    }
    BottomLineMessage(0x47, "Failed");
    const int row = rip ? 23 : 24;
    EXPECT_EQ(Cells(screen, row, 1, 80), "Failed" + std::string(74, ' '));
    // The fill stopped at column 79, so this colour shows the clear reached the row's end.
    EXPECT_EQ(screen.At(row, 80).attr, 0x47);
    EXPECT_EQ(Cells(screen, rip ? 24 : 23, 1, 1), "x");
    Restart();
  }
}

// Texts are data: the bytes a caller's terminal acts on go out as blanks
// (on both screens), colour-code characters as they are; a long text goes
// out whole, piece by piece.
TEST_F(LineOutTest, TerminalControlsInTextAreBlanks) {
  Start();
  od_set_attrib(0x07);
  Sent();
  const std::string text = std::string("a\x1b[2J\f\r\n\b\x07\x7f\x16\x19`@b");
  const std::string shown = "a [2J        `@b";
  ShowAt(5, 1, text.c_str());
  EXPECT_EQ(Printable(Sent()), Printable("\x1b[5;1H" + shown));
  EXPECT_EQ(Cells(screen, 5, 1, static_cast<int>(shown.size())), shown);

  LineOut(7, 1, 6, 1, text.c_str(), 0);
  EXPECT_EQ(Printable(Sent()), Printable("\x1b[6;1H\x1b[44m" + shown));

  std::string long_text;
  for (int i = 0; i < 300; ++i) long_text += i % 50 == 49 ? '\x1b' : static_cast<char>('a' + i % 26);
  std::string long_shown = long_text;
  for (char& c : long_shown) c = c == '\x1b' ? ' ' : c;
  ShowAt(10, 1, long_text.c_str());
  EXPECT_EQ(Printable(Sent()), Printable("\x1b[10;1H" + long_shown));
  EXPECT_EQ(Cells(screen, 10, 1, 80), long_shown.substr(0, 80));
}

}  // namespace
}  // namespace door_test
