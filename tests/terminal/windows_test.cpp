/*
 * Drives the door's window, cell block and screen image calls and checks both the exact bytes sent
 * and the local screen's cells, cursor and attribute. A test starts a caller, prepares the local
 * screen directly, makes the call under test and takes what was sent. Expected byte strings are
 * built by hand from small ANSI and AVATAR helpers. Some tests also replay the sent bytes on a
 * model of the caller's screen, which must begin as a copy of the local screen taken just before
 * the call. Taking the sent bytes empties them, so setup traffic has to be taken and dropped
 * before the bytes that count.
 */
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "support/caller_screen.h"
#include "terminal/terminal_fixture.h"

namespace {

using door_test::CallerScreen;
using door_test::Printable;
using door_test::TerminalTest;

// Selects the two graphics flags given to Start: kPlain sets neither, kAnsi the first, and kAvatar
// both, so an AVATAR caller counts as an ANSI caller too.
enum class Term { kPlain, kAnsi, kAvatar };

// Code page 437 frame characters.
constexpr char kTopLeft = '\xDA', kHorizontal = '\xC4', kTopRight = '\xBF', kVertical = '\xB3';
constexpr char kBottomLeft = '\xC0', kBottomRight = '\xD9';

// Row comes first and both count from 1, as on the local screen, so Move(5, 30) gives ESC [5;30H.
std::string Move(int row, int col) { return "\x1b[" + std::to_string(row) + ";" + std::to_string(col) + "H"; }

// Takes ints and appends them one at a time, so a zero among the values stays in the string
// instead of ending it as it would in a C string literal.
std::string Bytes(std::initializer_list<int> values) {
  std::string s;
  for (int v : values) s += static_cast<char>(v);
  return s;
}

// AVATAR arguments are raw bytes, not decimal digits: a move is four bytes at any position, while
// the length of an ANSI move grows with its numbers.
std::string AvtMove(int row, int col) { return Bytes({22, 8, row, col}); }
std::string AvtAttr(int attr) { return Bytes({22, 1, attr}); }
std::string AvtRepeat(char ch, int n) { return Bytes({25, static_cast<unsigned char>(ch), n}); }

using Block = std::vector<uint8_t>;

// Keeps no state of its own between calls; the helpers work on the fixture's screen, od_control
// and sent bytes. Each test, and each case in a loop, calls StartAs first so that nothing from an
// earlier case shows in its results.
class WindowsTest : public TerminalTest {
 protected:
  // A caller of the given kind, with grey on black already sent and the
  // local screen blank.
  void StartAs(Term t, uint32_t bps = 38400) {
    Start(bps, t != Term::kPlain, t == Term::kAvatar);
    // The blank screen must be in place before the attribute is set, since the tests take grey on
    // black as the colour in force on both sides.
    screen.Reset();
    if (t != Term::kPlain) od_set_attrib(0x07);
    // Cleared so that a later check of last_error sees the error of the call under test and not
    // one left from setup.
    od_control.last_error = 0;
    // Drops the setup bytes; otherwise they would stand in front of the first expected string.
    Sent();
  }
  // Copies 80 x 25 cells of two bytes each, character then attribute, which makes 4000 bytes.
  // Comparing two copies checks colours as well as text, blanks' foregrounds included.
  Block Whole() const {
    Block b(4000);
    screen.GetBlock(door::Rect{1, 1, 80, 25}, b.data());
    return b;
  }
  // Packs one attribute per character so that a whole stretch of a row compares with a string such
  // as eighteen times 0x1F.
  std::string Attrs(int row, int first, int last) const {
    std::string s;
    for (int c = first; c <= last; ++c) s += static_cast<char>(screen.At(row, c).attr);
    return s;
  }
  // The caller's view after the bytes, starting from the local screen given.
  CallerScreen CallerAfter(const door::LocalScreen& before, const std::string& bytes, bool avatar) {
    // The screen passed in must be the one from before the call; starting from the current screen
    // would hide any cell the door failed to send.
    CallerScreen caller;
    caller.CopyFrom(before);
    caller.Apply(bytes, avatar);
    return caller;
  }
  // Cell by cell the caller sees what the local screen shows; a blank's
  // foreground cannot be seen.
  void ExpectCallerSeesLocal(const CallerScreen& caller) {
    for (int r = 1; r <= 25; ++r) {
      for (int c = 1; c <= 80; ++c) {
        door::Cell seen = caller.At(r, c), shown = screen.At(r, c);
        // The mask 0x70 keeps the background bits: blanks in 0x1E and 0x17 both become 0x10 and
        // match, while blanks in 0x17 and 0x07 still differ.
        if (seen.ch == ' ' && shown.ch == ' ') {
          seen.attr &= 0x70;
          shown.attr &= 0x70;
        }
        // A failed ASSERT leaves this helper, not the calling test, so one wrong cell is reported
        // instead of up to 2000 and the test goes on with its next check.
        ASSERT_EQ(seen, shown) << "row " << r << " column " << c;
      }
    }
  }
};

// Spans columns 30 to 47 and rows 5 to 16, so inside the frame there are 16 columns and 10 rows.
// The expected strings below have these numbers written out and must change with them.
void* ProtocolWindow() { return od_window_create(30, 5, 47, 16, "Protocols", 0x1F, 0x1F, 0x1B, 0); }

// The title with its two blanks takes 11 of the 16 inner columns; of the 5 left, 2 go before it
// and 3 after, and the corners make 18 characters.
const std::string kProtocolTop = std::string(1, kTopLeft) + std::string(2, kHorizontal) + " Protocols " +
                                 std::string(3, kHorizontal) + kTopRight;

std::string AnsiProtocolWindow() {
  // Going from 0x07 to 0x1F needs just bold and the blue background, because the white foreground
  // is already in force; hence 1;44 without a 37.
  std::string s = Move(5, 30) + "\x1b[1;44m" + kTopLeft + std::string(2, kHorizontal) + " Protocols " +
                  std::string(3, kHorizontal) + kTopRight;
  for (int row = 6; row <= 15; ++row) {
    // Frame and inside, 0x1F and 0x1B, differ in the foreground colour alone, so 36 and 37 are
    // enough. The 16 blanks carry the cursor to column 47, and no move is needed before the right
    // side.
    s += Move(row, 30) + kVertical + "\x1b[36m" + std::string(16, ' ') + "\x1b[37m" + kVertical;
  }
  return s + Move(16, 30) + kBottomLeft + std::string(16, kHorizontal) + kBottomRight;
}

std::string AvatarProtocolWindow() {
  std::string s = AvtMove(5, 30) + AvtAttr(0x1F) + kTopLeft + AvtRepeat(kHorizontal, 2) + " Protocols " +
                  AvtRepeat(kHorizontal, 3) + kTopRight;
  // One fill command of five bytes paints the whole inside, 10 rows by 16 columns in 0x1B, from
  // the cursor at column 31. No attribute follows it, so the rest of the frame relies on 0x1F
  // still being in force.
  s += AvtMove(6, 30) + kVertical + Bytes({22, 12, 0x1B, 10, 16}) + AvtMove(6, 47) + kVertical;
  // The inside of these rows is already painted, so each needs two moves and two side characters.
  for (int row = 7; row <= 15; ++row) s += AvtMove(row, 30) + kVertical + AvtMove(row, 47) + kVertical;
  return s + AvtMove(16, 30) + kBottomLeft + AvtRepeat(kHorizontal, 16) + kBottomRight;
}

// The caller gets the covered cells back: per row a move to column 30 and
// 18 blanks, grey on black set once; then the cursor returns to where it was
// before the window, and grey on black, in force then, stays.
std::string AnsiProtocolRemove() {
  std::string s;
  for (int row = 5; row <= 16; ++row) s += Move(row, 30) + (row == 5 ? "\x1b[0;37;40m" : "") + std::string(18, ' ');
  // Row 3, column 7 is where the test puts the cursor before it creates the window; the two places
  // must agree.
  return s + Move(3, 7);
}

std::string AvatarProtocolRemove() {
  std::string s;
  // The blanks are expected one by one, unlike the runs in the frame, which go as repeat commands.
  for (int row = 5; row <= 16; ++row) s += AvtMove(row, 30) + (row == 5 ? AvtAttr(0x07) : "") + std::string(18, ' ');
  return s + AvtMove(3, 7);
}

struct ProtocolCase {
  Term term;
  std::string create, remove;
};

// Checks a full round trip for both kinds of caller: the bytes of create, the cells drawn, the
// bytes of remove, and a screen equal to the one before.
TEST_F(WindowsTest, ProtocolWindowDrawnAndRemoved) {
  const std::vector<ProtocolCase> cases = {
      {Term::kAnsi, AnsiProtocolWindow(), AnsiProtocolRemove()},
      {Term::kAvatar, AvatarProtocolWindow(), AvatarProtocolRemove()},
  };
  for (const ProtocolCase& c : cases) {
    const bool avatar = c.term == Term::kAvatar;
    SCOPED_TRACE(avatar ? "avatar" : "ansi");
    StartAs(c.term);
    // Moves the local cursor without sending anything, which is why the expected bytes begin with
    // the window's own first move.
    screen.SetCursor(3, 7);
    const Block before = Whole();
    // A full copy, needed because creating the window changes screen itself.
    const door::LocalScreen blank = screen;

    void* window = ProtocolWindow();
    ASSERT_NE(window, nullptr);
    const std::string drawn = Sent();
    EXPECT_EQ(Printable(drawn), Printable(c.create));
    EXPECT_EQ(Cells(5, 30, 47), kProtocolTop);
    EXPECT_EQ(Attrs(5, 30, 47), std::string(18, '\x1F'));
    for (int row = 6; row <= 15; ++row) {
      EXPECT_EQ(Cells(row, 30, 47), kVertical + std::string(16, ' ') + kVertical) << "row " << row;
      EXPECT_EQ(Attrs(row, 30, 47), "\x1F" + std::string(16, '\x1B') + "\x1F") << "row " << row;
    }
    EXPECT_EQ(Cells(16, 30, 47), kBottomLeft + std::string(16, kHorizontal) + kBottomRight);
    // Just outside two opposite corners: a window drawn one cell too large would change these.
    EXPECT_EQ(screen.At(4, 30), (door::Cell{' ', 0x07}));
    EXPECT_EQ(screen.At(17, 48), (door::Cell{' ', 0x07}));
    EXPECT_EQ(screen.Row(), 16);
    // The cursor rests one column past the bottom right corner at column 47, and the frame's
    // colour stays in force until the window is removed.
    EXPECT_EQ(screen.Column(), 48);
    EXPECT_EQ(screen.Attribute(), 0x1F);
    EXPECT_EQ(od_control.current_attribute, 0x1F);
    const CallerScreen caller_with_window = CallerAfter(blank, drawn, avatar);
    ExpectCallerSeesLocal(caller_with_window);

    // The removal bytes are replayed over the screen with the window still on it, so a covered
    // cell that was not sent back shows up as a leftover.
    const door::LocalScreen with_window = screen;
    EXPECT_EQ(od_window_remove(window), 1);
    const std::string removed = Sent();
    EXPECT_EQ(Printable(removed), Printable(c.remove));
    EXPECT_EQ(Whole(), before);
    EXPECT_EQ(screen.Row(), 3);
    EXPECT_EQ(screen.Column(), 7);
    EXPECT_EQ(screen.Attribute(), 0x07);
    EXPECT_EQ(od_control.current_attribute, 0x07);
    ExpectCallerSeesLocal(CallerAfter(with_window, removed, avatar));
  }
}

struct TitleCase {
  int left, right;
  const char* title;
  std::string top;  // top edge between the corners
};

// With w = right - left - 1, a title is cut to w - 4 characters, leaving room for its two blanks
// and one line character on each side. The w - n - 2 columns left over are split with the smaller
// half on the left: for n = 9 in w = 16 that is 2 and 3.
TEST_F(WindowsTest, TitleCentredAndCut) {
  const std::string h(1, kHorizontal);
  auto hs = [&](int n) { return std::string(static_cast<size_t>(n), kHorizontal); };
  const std::vector<TitleCase> cases = {
      {30, 47, "ABCDEFGHIJKLMNOPQRS", h + " ABCDEFGHIJKL " + h},  // w 16: 12 characters at most
      {30, 47, "ABCDEFGHIJKL", h + " ABCDEFGHIJKL " + h},
      {30, 47, "Archivers", hs(2) + " Archivers " + hs(3)},  // the odd one goes right
      {30, 47, "Four", hs(5) + " Four " + hs(5)},
      {30, 47, nullptr, hs(16)},
      {30, 47, "", hs(16)},
      {10, 16, "Title", h + " T " + h},  // w 5: one character
      {10, 15, "Title", hs(4)},          // w 4: no room for a title
      {10, 12, "Title", hs(1)},          // the narrowest window
  };
  for (const TitleCase& c : cases) {
    SCOPED_TRACE(c.title != nullptr ? c.title : "(null)");
    StartAs(Term::kAnsi);
    void* window = od_window_create(c.left, 5, c.right, 8, c.title, 0x1F, 0x4E, 0x1B, 0);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(Cells(5, c.left, c.right), kTopLeft + c.top + kTopRight);
    // Only the blanks and the title itself take the title attribute.
    const size_t title_at = c.top.find(' ');
    for (size_t k = 0; k < c.top.size(); ++k) {
      // Without a title there is no blank, find gives npos, and every cell must have the frame's
      // attribute. With one, the first and last blank bound the stretch in 0x4E; cell k lies in
      // column left + 1 + k.
      bool in_title = title_at != std::string::npos && k >= title_at && k <= c.top.rfind(' ');
      EXPECT_EQ(screen.At(5, c.left + 1 + static_cast<int>(k)).attr, in_title ? 0x4E : 0x1F) << "cell " << k;
    }
    od_window_remove(window);
  }
}

// Three columns by three rows leave a single cell inside. The same window without characters 6 and
// 7 set shows the defaults first: the bottom repeats the top line and the right side the left one.
TEST_F(WindowsTest, NarrowestWindowAndOwnFrameCharacters) {
  StartAs(Term::kAnsi);
  void* window = od_window_create(10, 3, 12, 5, nullptr, 0x1F, 0x1F, 0x1B, 0);
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(Cells(3, 10, 12), (std::string{kTopLeft, kHorizontal, kTopRight}));
  EXPECT_EQ(Cells(4, 10, 12), (std::string{kVertical, ' ', kVertical}));
  EXPECT_EQ(Cells(5, 10, 12), (std::string{kBottomLeft, kHorizontal, kBottomRight}));
  od_window_remove(window);

  // The last two frame characters replace the top line at the bottom and the
  // left line on the right once they are set.
  od_control.box_chars[6] = '=';
  od_control.box_chars[7] = '!';
  window = od_window_create(10, 3, 13, 5, nullptr, 0x1F, 0x1F, 0x1B, 0);
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(Cells(3, 10, 13), (std::string{kTopLeft, kHorizontal, kHorizontal, kTopRight}));
  EXPECT_EQ(Cells(4, 10, 13), (std::string{kVertical, ' ', ' ', '!'}));
  // Only the edge between the corners changes; the corners and the top line keep their characters.
  EXPECT_EQ(Cells(5, 10, 13), (std::string{kBottomLeft, '=', '=', kBottomRight}));
  od_window_remove(window);
}

TEST_F(WindowsTest, WindowInTheLastCellDoesNotScroll) {
  StartAs(Term::kAnsi);
  // A marker in the top row: if drawing the corner in row 25, column 80 scrolled the screen, the A
  // would be gone from here.
  screen.Set(1, 1, door::Cell{'A', 0x07});
  void* window = od_window_create(70, 20, 80, 25, "Edge", 0x1F, 0x1F, 0x1B, 0);
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(screen.At(1, 1).ch, 'A');
  EXPECT_EQ(screen.At(25, 80).ch, static_cast<uint8_t>(kBottomRight));
  EXPECT_EQ(screen.At(20, 70).ch, static_cast<uint8_t>(kTopLeft));
  // Scrolling must be on again after the corner is drawn, as it was before the window.
  EXPECT_TRUE(screen.Scrolling());
  EXPECT_EQ(od_window_remove(window), 1);
  EXPECT_EQ(screen.At(25, 80), (door::Cell{' ', 0x07}));
}

struct RefusedCase {
  const char* name;
  Term term;
  int left, top, right, bottom;
  int window_rows;  // local window height
  uint16_t error;
};

// A refusal has to leave no trace: null returned, the error set, nothing sent and no cell changed.
// The limits are tested from just outside, since right - left = 2 is accepted elsewhere and 1 is
// refused here.
TEST_F(WindowsTest, RefusedWindows) {
  const std::vector<RefusedCase> cases = {
      {"right - left = 1", Term::kAnsi, 10, 3, 11, 8, 25, kErrParameter},
      {"bottom - top = 1", Term::kAvatar, 10, 3, 20, 4, 25, kErrParameter},
      {"left 0", Term::kAnsi, 0, 3, 20, 8, 25, kErrParameter},
      {"top 0", Term::kAnsi, 10, 0, 20, 8, 25, kErrParameter},
      {"right 81", Term::kAnsi, 70, 3, 81, 8, 25, kErrParameter},
      {"bottom 26", Term::kAnsi, 10, 20, 20, 26, 25, kErrParameter},
      {"beyond the local window", Term::kAnsi, 10, 20, 20, 24, 23, kErrParameter},
      {"plain-ASCII caller", Term::kPlain, 30, 5, 47, 16, 25, kErrNoGraphics},
  };
  for (const RefusedCase& c : cases) {
    SCOPED_TRACE(c.name);
    StartAs(c.term);
    // The bounds follow the height of the local window as well as the 25 rows: bottom 24 is
    // refused when the window has 23 rows.
    screen.SetWindow(1, 1, 80, c.window_rows);
    const Block before = Whole();
    EXPECT_EQ(od_window_create(c.left, c.top, c.right, c.bottom, "T", 0x1F, 0x1F, 0x1B, 0), nullptr);
    EXPECT_EQ(od_control.last_error, c.error);
    EXPECT_EQ(Sent(), "");
    EXPECT_EQ(Whole(), before);
  }
  EXPECT_EQ(od_window_remove(nullptr), 0);
}

// Two windows, removed in reverse order, on the local screen alone.
TEST_F(WindowsTest, LocalSessionWindowsAndImages) {
  // A speed of 0 makes the session local, so the same calls must work on the screen while the line
  // stays silent.
  StartAs(Term::kAnsi, 0);
  screen.WriteString("local text");
  const Block before = Whole();
  void* protocols = ProtocolWindow();
  ASSERT_NE(protocols, nullptr);
  // Overlaps the first window in columns 35 to 47. The cells it covers include parts of that
  // window, so it has to be removed first; the other order would put those parts back on a cleaned
  // screen.
  void* archivers = od_window_create(35, 8, 52, 13, "Archivers", 0x1F, 0x1F, 0x1B, 0);
  ASSERT_NE(archivers, nullptr);
  EXPECT_EQ(Cells(5, 30, 47), kProtocolTop);
  EXPECT_EQ(Cells(8, 35, 52), std::string(1, kTopLeft) + std::string(2, kHorizontal) + " Archivers " +
                                  std::string(3, kHorizontal) + kTopRight);
  EXPECT_EQ(od_window_remove(archivers), 1);
  EXPECT_EQ(Cells(5, 30, 47), kProtocolTop);
  EXPECT_EQ(od_window_remove(protocols), 1);
  EXPECT_EQ(Whole(), before);

  std::array<uint8_t, 4004> image{};
  screen.SetCursor(1, 11);
  ASSERT_NE(od_save_screen(image.data()), 0);
  od_clr_scr();
  ASSERT_NE(od_restore_screen(image.data()), 0);
  EXPECT_EQ(Whole(), before);
  EXPECT_EQ(screen.Row(), 1);
  EXPECT_EQ(screen.Column(), 11);
  EXPECT_EQ(line.sent(), "");
  // Checks the bytes still waiting as well as those sent, so output that was queued but not yet
  // written is noticed too.
  EXPECT_EQ(line.Pending(), 0u);
}

// --- Cell blocks ---

struct PutCase {
  const char* name;
  Term term;
  std::vector<door::Cell> cells;  // row 3 from column 1; the screen has blanks on black
  std::string bytes;              // before the cursor goes back to (20, 5)
  std::string attribute_back;     // after it: grey on black again
};

// od_puttext compares the block with the local screen and sends the cells that look different. A
// short unchanged stretch between two changed cells is sent again, a longer one is jumped with a
// cursor move: the limit is 7 cells for ANSI and 4 for AVATAR, where a move costs four bytes.
TEST_F(WindowsTest, PuttextSendsOnlyWhatDiffers) {
  using C = door::Cell;
  const C blank{' ', 0x07};
  auto gap = [&](int n) { return std::vector<C>(static_cast<size_t>(n), blank); };
  // Lays the parts side by side from column 1: after A, gap(8) fills columns 2 to 9 and B lands in
  // column 10, which is the target of the expected move.
  auto join = [](std::initializer_list<std::vector<C>> parts) {
    std::vector<C> all;
    for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
  };
  const std::vector<C> a{{'A', 0x07}}, b{{'B', 0x07}};
  const std::vector<PutCase> cases = {
      {"ansi gap of 7 re-sent", Term::kAnsi, join({a, gap(7), b}), Move(3, 1) + "A       B", ""},
      {"ansi gap of 8 jumped", Term::kAnsi, join({a, gap(8), b}), Move(3, 1) + "A" + Move(3, 10) + "B", ""},
      {"avatar gap of 4 re-sent", Term::kAvatar, join({a, gap(4), b}), AvtMove(3, 1) + "A    B", ""},
      {"avatar gap of 5 jumped", Term::kAvatar, join({a, gap(5), b}), AvtMove(3, 1) + "A" + AvtMove(3, 7) + "B",
       ""},
      {"leading unchanged cells jumped", Term::kAnsi, join({gap(2), a}), Move(3, 3) + "A", ""},
      {"blank with other foreground is the same", Term::kAnsi, {{' ', 0x03}, {' ', 0x0F}}, "", ""},
      {"blank with other background differs", Term::kAnsi, {{' ', 0x17}}, Move(3, 1) + "\x1b[44m ", "\x1b[40m"},
      // A NUL cell differs from a space (a window may have covered either),
      // but goes as a blank: terminals drop NUL, and the rest of the row
      // would move one column left.
      {"NUL is not a space, sent as a blank", Term::kAnsi, join({gap(1), {{0, 0x07}}}), Move(3, 2) + " ", ""},
      {"attribute only where it changes", Term::kAnsi, {{'A', 0x0E}, {'B', 0x0E}, {' ', 0x07}, {'C', 0x1E}},
       Move(3, 1) + "\x1b[1;33mAB\x1b[0;37;40m \x1b[1;33;44mC", "\x1b[0;37;40m"},
      {"avatar attributes", Term::kAvatar, {{'A', 0x0E}, {'B', 0x1E}},
       AvtMove(3, 1) + AvtAttr(0x0E) + "A" + AvtAttr(0x1E) + "B", AvtAttr(0x07)},
  };
  for (const PutCase& c : cases) {
    SCOPED_TRACE(c.name);
    StartAs(c.term);
    screen.SetCursor(20, 5);
    Block block;
    for (const C& cell : c.cells) block.insert(block.end(), {cell.ch, cell.attr});
    const int right = static_cast<int>(c.cells.size());
    ASSERT_EQ(od_puttext(1, 3, right, 3, block.data()), 1);
    const std::string back = c.term == Term::kAvatar ? AvtMove(20, 5) : Move(20, 5);
    // The cursor goes back before the colour. Colours come back only if the block changed them, so
    // attribute_back is empty for blocks in grey on black.
    EXPECT_EQ(Printable(Sent()), Printable(c.bytes + back + c.attribute_back));
    EXPECT_EQ(od_control.current_attribute, 0x07);
    EXPECT_EQ(screen.Attribute(), 0x07);
    EXPECT_EQ(screen.Row(), 20);
    EXPECT_EQ(screen.Column(), 5);
    // The local screen takes the block exactly, even where nothing or something else was sent: a
    // blank in 0x03 keeps that foreground and a NUL stays a NUL.
    for (int col = 1; col <= right; ++col) EXPECT_EQ(screen.At(3, col), c.cells[static_cast<size_t>(col - 1)]);
  }
}

TEST_F(WindowsTest, PuttextAndGettextChecks) {
  StartAs(Term::kAnsi);
  screen.SetWindow(1, 1, 80, 23);
  Block block(4000, 'x');
  struct Args {
    int left, top, right, bottom;
  };
  // In turn: left and top below 1, right past column 80, bottom past the 23 rows of the window,
  // and the two reversed rectangles.
  for (Args a : {Args{0, 1, 5, 1}, Args{1, 0, 5, 1}, Args{1, 1, 81, 1}, Args{1, 1, 5, 24}, Args{5, 1, 4, 1},
                 Args{1, 3, 5, 2}}) {
    SCOPED_TRACE(testing::Message() << a.left << "," << a.top << "," << a.right << "," << a.bottom);
    od_control.last_error = 0;
    EXPECT_EQ(od_puttext(a.left, a.top, a.right, a.bottom, block.data()), 0);
    EXPECT_EQ(od_control.last_error, kErrParameter);
  }
  od_control.last_error = 0;
  EXPECT_EQ(od_puttext(1, 1, 5, 1, nullptr), 0);
  EXPECT_EQ(od_control.last_error, kErrParameter);
  EXPECT_EQ(od_gettext(1, 1, 5, 24, block.data()), 0);
  EXPECT_EQ(od_gettext(1, 1, 5, 1, nullptr), 0);
  EXPECT_EQ(Sent(), "");

  // Row 23 is the last one allowed. The block was filled with x, so a blank in its first byte
  // shows that the call really wrote there.
  ASSERT_EQ(od_gettext(1, 23, 80, 23, block.data()), 1);
  EXPECT_EQ(block[0], ' ');

  StartAs(Term::kPlain);
  EXPECT_EQ(od_gettext(1, 1, 5, 1, block.data()), 0);
  EXPECT_EQ(od_control.last_error, kErrNoGraphics);
  // Cleared again so that the next check proves od_puttext sets the error itself and does not
  // inherit it from od_gettext.
  od_control.last_error = 0;
  EXPECT_EQ(od_puttext(1, 1, 5, 1, block.data()), 0);
  EXPECT_EQ(od_control.last_error, kErrNoGraphics);
  EXPECT_EQ(screen.At(1, 1).ch, ' ');
}

// --- Screen images ---

TEST_F(WindowsTest, SaveScreenFillsHeaderAndRows) {
  // An image is 4 bytes of header plus 160 bytes per row of the local window: 4004 bytes for 25
  // rows, 3684 for 23.
  for (int rows : {25, 23}) {
    SCOPED_TRACE(rows);
    StartAs(Term::kAnsi);
    screen.SetWindow(1, 1, 80, rows);
    screen.Set(rows, 80, door::Cell{'Z', 0x4F});
    // With 23 rows this marks row 24, just outside the window, which must not reach the image.
    // With 25 rows there is no such row, and the mark falls in row 25, column 1, away from the
    // cells checked.
    screen.Set(rows + 1 <= 25 ? rows + 1 : 25, 1, door::Cell{'Q', 0x07});
    screen.SetCursor(4, 12);
    screen.SetAttribute(0x1E);
    // Longer than the largest image and filled with 0xEE, so a write past the end changes a byte
    // that can be checked.
    std::vector<uint8_t> image(4100, 0xEE);
    ASSERT_NE(od_save_screen(image.data()), 0);
    const size_t size = 4 + static_cast<size_t>(rows) * 160;
    EXPECT_EQ(size, rows == 25 ? 4004u : 3684u);
    // The header holds column, row, attribute and number of rows, in that order; the column comes
    // first, unlike the row-first order of SetCursor.
    EXPECT_EQ(image[0], 12);
    EXPECT_EQ(image[1], 4);
    EXPECT_EQ(image[2], 0x1E);
    EXPECT_EQ(image[3], rows);
    EXPECT_EQ(image[size - 2], 'Z');
    EXPECT_EQ(image[size - 1], 0x4F);
    EXPECT_EQ(image[size], 0xEE) << "nothing written past the rows of the window";
    EXPECT_EQ(Sent(), "");
  }
}

TEST_F(WindowsTest, ImagesNeedTheFullWidth) {
  StartAs(Term::kAnsi);
  std::array<uint8_t, 4004> image{};
  // Takes a valid image first, so that the refused restore below can be blamed on the window and
  // not on the image.
  ASSERT_NE(od_save_screen(image.data()), 0);
  screen.SetWindow(2, 1, 80, 25);
  screen.Set(1, 1, door::Cell{'K', 0x07});
  EXPECT_EQ(od_save_screen(image.data()), 0);
  EXPECT_EQ(od_control.last_error, kErrParameter);
  od_control.last_error = 0;
  EXPECT_EQ(od_restore_screen(image.data()), 0);
  EXPECT_EQ(od_control.last_error, kErrParameter);
  EXPECT_EQ(screen.At(1, 1).ch, 'K');
  // Back to full width, which leaves the null pointer as the one reason for the next two refusals.
  screen.SetWindow(1, 1, 80, 25);
  EXPECT_EQ(od_save_screen(nullptr), 0);
  EXPECT_EQ(od_restore_screen(nullptr), 0);
  EXPECT_EQ(Sent(), "");
}

struct BlankRestoreCase {
  Term term;
  std::string bytes;
  uint8_t other_blank;  // a blank in another foreground on the cleared background
};

// A restore begins by clearing the caller's screen and then sends what the clear left different.
// Here the image holds nothing but blanks on the cleared background, so just the clear, the
// colours and the cursor go out.
TEST_F(WindowsTest, RestoreOfABlankImageSendsNoCells) {
  const std::vector<BlankRestoreCase> cases = {
      {Term::kAnsi, "\x0c\x1b[2J\x1b[H\x1b[0;37;44m" + Move(12, 34), 0x1E},
      // An AVATAR terminal clears in cyan on black, whatever the colours.
      {Term::kAvatar, "\x0c" + AvtAttr(0x17) + AvtMove(12, 34), 0x0E},
  };
  for (const BlankRestoreCase& c : cases) {
    StartAs(c.term);
    od_set_attrib(0x17);
    od_clr_scr();
    // Blanks in other foregrounds on the same background look the same.
    screen.Set(7, 7, door::Cell{' ', c.other_blank});
    screen.SetCursor(12, 34);
    std::array<uint8_t, 4004> image{};
    ASSERT_NE(od_save_screen(image.data()), 0);
    // Nine characters from the saved cursor, columns 34 to 42 of row 12, which the restore has to
    // blank again.
    screen.WriteString("chat text");
    Sent();

    EXPECT_NE(od_restore_screen(image.data()), 0);
    EXPECT_EQ(Printable(Sent()), Printable(c.bytes));
    EXPECT_EQ(Cells(12, 34, 42), std::string(9, ' '));
    // The foreground of a blank cannot be seen and is not sent, yet the local cell must get it
    // back exactly.
    EXPECT_EQ(screen.At(7, 7), (door::Cell{' ', c.other_blank}));
    EXPECT_EQ(screen.Row(), 12);
    EXPECT_EQ(screen.Column(), 34);
  }
}

// Something like ANSI art: runs of shaded blocks and letters in changing
// colours, with blank stretches of several lengths on black (in whatever
// foreground the drawing program left).
void DrawArt(door::LocalScreen& s) {
  // A fixed seed gives the same art on every run, so the comparison of byte counts does not vary.
  // The unsigned arithmetic wraps by definition, and the higher bits are used because the low ones
  // of such a generator repeat quickly.
  uint32_t seed = 12345;
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) & 0x7FFF;
  };
  const char glyphs[] = {'\xB0', '\xB1', '\xB2', '\xDB', '\xDC', '\xDF', 'M', 'x'};
  uint8_t attr = 0x07;
  for (int r = 1; r <= 25; ++r) {
    // The column advances in the inner loop, which also stops at column 80, so a run never spills
    // into the next row.
    for (int c = 1; c <= 80;) {
      // Runs of 1 to 9 cells fall on both sides of the jump limits, 7 for ANSI and 4 for AVATAR,
      // so both ways of crossing a gap get used.
      int run = 1 + static_cast<int>(next() % 9);
      bool blank = next() % 3 == 0;
      if (next() % 2 == 0) attr = static_cast<uint8_t>(next() % 0x100);
      for (int k = 0; k < run && c <= 80; ++k, ++c) {
        uint8_t ch = blank ? ' ' : static_cast<uint8_t>(glyphs[next() % sizeof glyphs]);
        s.Set(r, c, door::Cell{ch, blank ? static_cast<uint8_t>(next() % 0x10) : attr});
      }
    }
  }
}

TEST_F(WindowsTest, RestoreOverArtIsCorrectAndShorterThanAFullRedraw) {
  for (Term term : {Term::kAnsi, Term::kAvatar}) {
    const bool avatar = term == Term::kAvatar;
    SCOPED_TRACE(avatar ? "avatar" : "ansi");
    StartAs(term);
    DrawArt(screen);
    screen.SetCursor(24, 17);
    screen.SetAttribute(0x07);
    const Block art = Whole();
    std::array<uint8_t, 4004> image{};
    ASSERT_NE(od_save_screen(image.data()), 0);
    od_clr_scr();
    screen.WriteString("chat with the sysop");
    // Taken after the clear and the chat text, since this is what the caller has on display when
    // the restore begins.
    const door::LocalScreen during_chat = screen;
    Sent();

    ASSERT_NE(od_restore_screen(image.data()), 0);
    const std::string restore = Sent();
    EXPECT_EQ(Whole(), art);
    EXPECT_EQ(screen.Row(), 24);
    EXPECT_EQ(screen.Column(), 17);
    CallerScreen caller = CallerAfter(during_chat, restore, avatar);
    ExpectCallerSeesLocal(caller);
    EXPECT_EQ(caller.row, 24);
    EXPECT_EQ(caller.col, 17);

    // A full redraw: every covered cell differs from what is shown.
    for (int r = 1; r <= 25; ++r) {
      // Neither the glyph 0xFE nor the background 0x70 on a blank occurs in the art, so od_puttext
      // finds no cell it could skip.
      for (int c = 1; c <= 80; ++c) screen.Set(r, c, door::Cell{0xFE, 0x70});
    }
    ASSERT_EQ(od_puttext(1, 1, 80, 25, art.data()), 1);
    const std::string full = Sent();
    // Asks for at least a tenth less, which the restore can reach by leaving out blanks that the
    // clear has already drawn. The next check makes sure the full redraw it is measured against
    // really sent its 2000 cells.
    EXPECT_LT(restore.size(), full.size() * 9 / 10) << restore.size() << " against " << full.size();
    EXPECT_GT(full.size(), 2000u);
  }
}

TEST_F(WindowsTest, RestoreTallerImageShowsItsFirstRows) {
  StartAs(Term::kAnsi);
  // Marks each row with its own letter: row 23 gets w and row 24 gets x, so the sent bytes tell
  // where the restore stopped.
  for (int r = 1; r <= 25; ++r) screen.Set(r, 1, door::Cell{static_cast<uint8_t>('a' + r - 1), 0x07});
  std::array<uint8_t, 4004> image{};
  ASSERT_NE(od_save_screen(image.data()), 0);
  screen.SetWindow(1, 1, 80, 23);
  od_clr_scr();
  ASSERT_NE(od_restore_screen(image.data()), 0);
  for (int r = 1; r <= 23; ++r) EXPECT_EQ(screen.At(r, 1).ch, 'a' + r - 1);
  const std::string sent = Sent();
  EXPECT_EQ(sent.find('x'), std::string::npos) << "row 24 is not sent";
  EXPECT_NE(sent.find('w'), std::string::npos);
}

// A caller without graphics can still get a screen image, unlike a window or a cell block: the
// restore goes out as lines of text, without moves or colours.
TEST_F(WindowsTest, PlainCallerGetsTheCharactersOnly) {
  StartAs(Term::kPlain);
  screen.WriteString("Hello");
  screen.Set(3, 1, door::Cell{'x', 0x1F});
  // A full row of 80 characters, which moves the terminal to the next line by itself; a line end
  // after it would leave an empty line.
  for (int c = 1; c <= 80; ++c) screen.Set(4, c, door::Cell{'=', 0x4E});
  screen.Set(5, 1, door::Cell{'a', 0x07});
  screen.Set(5, 2, door::Cell{0, 0x07});
  screen.Set(5, 3, door::Cell{'b', 0x07});
  screen.Set(6, 1, door::Cell{'>', 0x07});
  screen.Set(6, 9, door::Cell{'!', 0x07});  // past the cursor: not sent
  screen.SetCursor(6, 4);
  std::array<uint8_t, 4004> image{};
  ASSERT_NE(od_save_screen(image.data()), 0);
  Sent();

  EXPECT_EQ(od_restore_screen(image.data()), 1);
  // The NUL goes as a blank: a terminal that drops it would draw the b one
  // column left.
  const std::string expected = std::string("\x0cHello\n\r \n\rx\n\r") + std::string(80, '=') + "a b\n\r>  ";
  // Trailing blanks are dropped and an empty row goes as a single blank. Rows end in a line end
  // except the full one, and the last row stops at the cursor: column 4 means three characters,
  // the > and two blanks.
  EXPECT_EQ(Printable(Sent()), Printable(expected));
  EXPECT_EQ(Cells(1, 1, 5), "Hello");
  EXPECT_EQ(Cells(4, 1, 80), std::string(80, '='));
  EXPECT_EQ(screen.At(4, 1).attr, 0x07) << "characters only";
  // The local screen shows what the caller got, so the mark past the cursor is missing here too.
  EXPECT_EQ(screen.At(6, 9).ch, ' ');
  EXPECT_EQ(screen.Row(), 6);
  EXPECT_EQ(screen.Column(), 4);
}

}  // namespace
