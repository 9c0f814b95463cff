/*
 * Checks the output functions for each kind of caller, comparing the bytes sent down the line with
 * what the local screen shows. Most tests walk a table: they start a session with the caller's
 * capabilities, set the attribute, cursor or screen contents, call one function, then compare the
 * sent bytes, the screen and the fields of od_control. One test runs a session without a line,
 * where the local screen alone may change. The last checks the timing rule for calling the kernel
 * after single characters, with no session at all.
 */
#include <string>
#include <vector>

#include "door/terminal/send.h"
#include "terminal/terminal_fixture.h"

namespace {

using door_test::Printable;
using door_test::TerminalTest;

enum class Term { kPlain, kAnsi, kAvatar, kRip };

struct Caller {
  bool ansi, avatar, rip;
};
// AVATAR and RIP callers have ANSI set as well. The expected bytes therefore also show which
// capability wins: an AVATAR caller gets AVATAR commands although ANSI is on, and a RIP caller
// gets ANSI colour sequences.
Caller CallerOf(Term t) {
  switch (t) {
    case Term::kPlain: return {false, false, false};
    case Term::kAnsi: return {true, false, false};
    case Term::kAvatar: return {true, true, false};
    case Term::kRip: return {true, false, true};
  }
  // Reached only by a value that is none of the enumerators; all three flags are then false.
  return {};
}

// The session is not started in SetUp, so a table can start a new one for each of its cases.
class OutputTest : public TerminalTest {
 protected:
  // A speed of 0 makes the session local, with nothing sent.
  void StartAs(Term t, uint32_t bps = 38400) {
    Caller c = CallerOf(t);
    Start(bps, c.ansi, c.avatar, c.rip);
  }
};

struct AttribCase {
  Term term;
  // -1 stands for an attribute not known, in which case the whole attribute has to be sent.
  int from;
  int to;
  std::string bytes;
  int current_after;
};

TEST_F(OutputTest, SetAttribSendsOnlyWhatDiffers) {
  // Only differences are sent where adding is enough: 0x4F to 0x1F changes just the background,
  // "44". Taking bright or flashing away goes through a reset, which also loses the colours, so
  // 0x0F to 0x07 sends "0;37;40". AVATAR sends the full attribute byte; where that byte is zero,
  // the explicit length keeps it in the string.
  const std::vector<AttribCase> cases = {
      {Term::kAnsi, -1, 0x4F, "\x1b[0;1;37;41m", 0x4F},
      {Term::kAnsi, 0x07, 0x0F, "\x1b[1m", 0x0F},
      {Term::kAnsi, 0x0F, 0x07, "\x1b[0;37;40m", 0x07},
      {Term::kAnsi, 0x07, 0x03, "\x1b[36m", 0x03},
      {Term::kAnsi, 0x4F, 0x1F, "\x1b[44m", 0x1F},
      {Term::kAnsi, 0x07, 0x07, "", 0x07},
      {Term::kAnsi, 0x07, 0x87, "\x1b[5m", 0x87},
      {Term::kAnsi, 0x87, 0x07, "\x1b[0;37;40m", 0x07},
      {Term::kAnsi, -1, 0x8E, "\x1b[0;5;1;33;40m", 0x8E},
      {Term::kAnsi, 0x07, 0x8F, "\x1b[5;1m", 0x8F},
      {Term::kRip, 0x07, 0x17, "\x1b[44m", 0x17},
      {Term::kAvatar, 0x07, 0x1F, std::string("\x16\x01\x1f", 3), 0x1F},
      {Term::kAvatar, -1, 0x00, std::string("\x16\x01\x00", 3), 0x00},
      {Term::kAvatar, 0x1F, 0x1F, "", 0x1F},
  };
  for (const AttribCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "from " << c.from << " to " << c.to);
    StartAs(c.term);
    od_control.current_attribute = static_cast<int16_t>(c.from);
    // The screen has no unknown state, so it starts from 7 when the caller's attribute is -1.
    screen.SetAttribute(c.from == -1 ? 0x07 : static_cast<uint8_t>(c.from));
    od_set_attrib(c.to);
    EXPECT_EQ(Printable(Sent()), Printable(c.bytes));
    EXPECT_EQ(od_control.current_attribute, c.current_after);
    EXPECT_EQ(screen.Attribute(), c.to);
    // Sent gives only what came since it was last called, so an empty result here means the second
    // call added nothing.
    od_set_attrib(c.to);
    EXPECT_EQ(Sent(), "") << "a repeated attribute is sent once";
  }
}

// -1 asks for no change and leaves everything as it was. For a caller without graphics the call
// sets an error, and the local screen keeps its colours too, so both sides go on showing the same.
TEST_F(OutputTest, SetAttribMinusOneAndPlainCallerChangeNothing) {
  StartAs(Term::kAnsi);
  od_control.current_attribute = 0x1F;
  od_set_attrib(-1);
  EXPECT_EQ(Sent(), "");
  EXPECT_EQ(od_control.current_attribute, 0x1F);

  StartAs(Term::kPlain);
  screen.SetAttribute(0x07);
  od_set_attrib(0x4F);
  EXPECT_EQ(Sent(), "");
  EXPECT_EQ(od_control.last_error, kErrNoGraphics);
  EXPECT_EQ(od_control.current_attribute, -1);
  EXPECT_EQ(screen.Attribute(), 0x07);
}

struct ClrScrCase {
  const char* name;
  Term term;
  bool skip_rip_text_window;
  // The flags count only when they are known: with 0 and unknown the screen is still cleared. When
  // known, the bit of value 2 allows clearing, and 0xFD has every bit but that one.
  bool flags_known;
  uint8_t flags;
  std::string bytes;  // empty: untouched
};

// The attribute is sent again in full after the clear, although it was 0x17 before: grey on blue
// is "0;37;44" in ANSI and the byte 0x17 in AVATAR.
TEST_F(OutputTest, ClearScreen) {
  const std::vector<ClrScrCase> cases = {
      {"ansi", Term::kAnsi, false, false, 0, "\x0c\x1b[2J\x1b[H\x1b[0;37;44m"},
      {"ansi, clearing wanted", Term::kAnsi, false, true, 2, "\x0c\x1b[2J\x1b[H\x1b[0;37;44m"},
      {"rip", Term::kRip, false, false, 0, "!|*!|w0000270M12\x0c\x1b[2J\x1b[H\x1b[0;37;44m"},
      {"rip without text window", Term::kRip, true, false, 0, "!|*\x0c\x1b[2J\x1b[H\x1b[0;37;44m"},
      {"avatar", Term::kAvatar, false, false, 0, "\x0c\x16\x01\x17"},
      {"plain", Term::kPlain, false, false, 0, "\x0c"},
      {"clearing switched off", Term::kAnsi, false, true, 0xFD, ""},
  };
  for (const ClrScrCase& c : cases) {
    SCOPED_TRACE(c.name);
    StartAs(c.term);
    screen.Reset();
    od_control.current_attribute = 0x17;
    screen.SetAttribute(0x17);
    od_control.skip_rip_text_window = c.skip_rip_text_window;
    od_control.user_flags_known = c.flags_known;
    od_control.user_flags = c.flags;
    // Text away from the home position shows both outcomes: erased by a clear, or kept with the
    // cursor still behind it in column 6.
    screen.SetCursor(3, 1);
    screen.WriteString("hello");

    od_clr_scr();

    EXPECT_EQ(Printable(Sent()), Printable(c.bytes));
    if (c.bytes.empty()) {
      EXPECT_EQ(Cells(3, 1, 5), "hello");
      EXPECT_EQ(screen.Column(), 6);
      EXPECT_EQ(od_control.current_attribute, 0x17);
      continue;
    }
    // An AVATAR terminal clears in its default attribute, cyan on black.
    const uint8_t cleared = c.term == Term::kAvatar ? 0x03 : 0x17;
    EXPECT_EQ(screen.At(3, 1), (door::Cell{' ', cleared}));
    EXPECT_EQ(screen.At(25, 80), (door::Cell{' ', cleared}));
    EXPECT_EQ(screen.Attribute(), 0x17);
    EXPECT_EQ(screen.Row(), 1);
    EXPECT_EQ(screen.Column(), 1);
    // A plain caller cannot be sent the attribute, so it stays unknown.
    EXPECT_EQ(od_control.current_attribute, c.term == Term::kPlain ? -1 : 0x17);
  }
}

struct ClrLineCase {
  Term term;
  int column;
  std::string bytes;
  std::string row;  // row 25 afterwards
};

// A plain caller has no erase command, so the line is overwritten with blanks and the cursor
// brought back with backspaces. Column 80 is left out, as writing it would wrap and scroll the
// bottom row: from column 1 that makes 79 of each, and from column 80 none.
TEST_F(OutputTest, ClearLine) {
  const std::string xs(80, 'x');
  const std::vector<ClrLineCase> cases = {
      {Term::kAnsi, 80, "\x1b[K", std::string(79, 'x') + " "},
      {Term::kAnsi, 1, "\x1b[K", std::string(80, ' ')},
      {Term::kAnsi, 41, "\x1b[K", std::string(40, 'x') + std::string(40, ' ')},
      {Term::kAvatar, 80, "\x16\x07", std::string(79, 'x') + " "},
      {Term::kAvatar, 1, "\x16\x07", std::string(80, ' ')},
      {Term::kPlain, 80, "", xs},
      {Term::kPlain, 1, std::string(79, ' ') + std::string(79, '\b'), std::string(79, ' ') + "x"},
  };
  for (const ClrLineCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "column " << c.column << " avatar " << (c.term == Term::kAvatar));
    StartAs(c.term);
    screen.Reset();
    // Row 24 gets a different letter, so an unwanted scroll would show up there.
    for (int col = 1; col <= 80; ++col) {
      screen.Set(24, col, door::Cell{'y', 7});
      screen.Set(25, col, door::Cell{'x', 7});
    }
    screen.SetCursor(25, c.column);

    od_clr_line();

    EXPECT_EQ(Printable(Sent()), Printable(c.bytes));
    EXPECT_EQ(ScreenRow(25), c.row);
    EXPECT_EQ(ScreenRow(24), std::string(80, 'y')) << "nothing scrolled";
    EXPECT_EQ(screen.Row(), 25);
    EXPECT_EQ(screen.Column(), c.column);
    EXPECT_TRUE(screen.Scrolling());
  }
}

struct CursorCase {
  Term term;
  int row, col;
  std::string bytes;
  int local_row, local_col;  // where the local cursor ends
  uint16_t last_error;
};

// A position of 0 is sent as given, but the local cursor stops at 1 and the error is set. A plain
// caller gets nothing, and the local cursor stays at 2,3.
TEST_F(OutputTest, SetCursor) {
  const std::vector<CursorCase> cases = {
      {Term::kAnsi, 5, 10, "\x1b[5;10H", 5, 10, 0},
      {Term::kAnsi, 24, 1, "\x1b[24;1H", 24, 1, 0},
      {Term::kRip, 23, 80, "\x1b[23;80H", 23, 80, 0},
      {Term::kAvatar, 5, 10, "\x16\x08\x05\x0a", 5, 10, 0},
      {Term::kAnsi, 0, 10, "\x1b[0;10H", 1, 10, kErrParameter},
      {Term::kAvatar, 3, 0, std::string("\x16\x08\x03\x00", 4), 3, 1, kErrParameter},
      {Term::kPlain, 5, 10, "", 2, 3, kErrNoGraphics},
  };
  for (const CursorCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.row << ";" << c.col);
    StartAs(c.term);
    screen.SetCursor(2, 3);
    od_set_cursor(c.row, c.col);
    EXPECT_EQ(Printable(Sent()), Printable(c.bytes));
    EXPECT_EQ(screen.Row(), c.local_row);
    EXPECT_EQ(screen.Column(), c.local_col);
    EXPECT_EQ(od_control.last_error, c.last_error);
  }
}

struct RepeatCase {
  Term term;
  uint8_t times;
  std::string bytes;
};

// AVATAR takes three bytes whatever the count: Ctrl-Y, the character, the count. Other callers get
// the character that many times, and a count of 0 sends nothing to either.
TEST_F(OutputTest, Repeat) {
  const std::vector<RepeatCase> cases = {
      {Term::kAvatar, 5, "\x19-\x05"},
      {Term::kAvatar, 255, "\x19-\xff"},
      {Term::kAnsi, 5, "-----"},
      {Term::kPlain, 255, std::string(255, '-')},
      {Term::kAvatar, 0, ""},
      {Term::kAnsi, 0, ""},
  };
  for (const RepeatCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "times " << int{c.times});
    StartAs(c.term);
    screen.Reset();
    od_repeat('-', c.times);
    EXPECT_EQ(Printable(Sent()), Printable(c.bytes));
    std::string local = ScreenRow(1) + ScreenRow(2) + ScreenRow(3) + ScreenRow(4);
    // Four rows hold 320 cells, more than the largest count of 255, so a blank always follows the
    // dashes and its index equals their number.
    EXPECT_EQ(local.find_first_not_of('-'), size_t{c.times});
  }
}

// The last argument of od_disp decides whether the text is also shown locally: "two" is among the
// bytes sent but missing from row 2, which reads "three!".
TEST_F(OutputTest, TextGoesToBothScreensAsAsked) {
  StartAs(Term::kAnsi);
  screen.SetAttribute(0x1E);
  od_disp_str("one\r\n");
  od_disp("two", 3, false);
  od_disp("three", 5, true);
  od_putch('!');
  EXPECT_EQ(Cells(1, 1, 4), "one ");
  EXPECT_EQ(screen.At(1, 1).attr, 0x1E);
  EXPECT_EQ(Cells(2, 1, 6), "three!");
  // od_emulate sends its bytes as they are and applies them locally: a clear.
  od_emulate("\x1b[2J", 4);
  EXPECT_EQ(Printable(Sent()), Printable("one\r\ntwothree!\x1b[2J"));
  EXPECT_EQ(Cells(2, 1, 6), "      ");
}

TEST_F(OutputTest, LocalSessionSendsNothing) {
  StartAs(Term::kAnsi, 0);
  // Makes sure no user flag can hold back the clear that follows.
  od_control.user_flags_known = 0;
  od_clr_scr();
  od_set_attrib(0x1F);
  od_disp_str("abc");
  od_disp("def", 3, true);
  od_putch('g');
  od_repeat('h', 3);
  // In the format, the name between backquotes sets bright red for "ij" in columns 11 and 12, and
  // the @ with the byte after it sets attribute 7 for the full stop in column 13.
  od_printf("`bright red`%s@\x07.", "ij");
  od_set_cursor(2, 1);
  od_clr_line();
  od_emulate("kl", 2);
  EXPECT_EQ(Sent(), "");
  EXPECT_EQ(Cells(1, 1, 12), "abcdefghhhij");
  EXPECT_EQ(screen.At(1, 1).attr, 0x1F);
  EXPECT_EQ(screen.At(1, 11).attr, 0x0C);
  EXPECT_EQ(screen.At(1, 13), (door::Cell{'.', 0x07}));
  EXPECT_EQ(Cells(2, 1, 3), "kl ");
}

// Due when at least 4 ticks have passed, or when the clock is behind the last time, as it is after
// it restarts at midnight (2 after 1573000). The final case is 3 ticks apart and not due; adding 4
// to its last time would overflow to 0 and make it look due.
TEST(PutchPacing, SupervisorDueEveryFourTicksOrAfterMidnight) {
  struct Case {
    uint32_t now, last;
    bool due;
  };
  const Case cases[] = {{100, 100, false}, {103, 100, false}, {104, 100, true},
                        {5000, 100, true}, {2, 1573000, true}, {0xFFFFFFFF, 0xFFFFFFFC, false}};
  for (const Case& c : cases) {
    EXPECT_EQ(door::KernelDueAfterPutch(c.now, c.last), c.due) << c.now << " after " << c.last;
  }
}

}  // namespace
