// The viewer's canvas of a whole piece, the redraw of the part on screen as
// the difference to the caller's screen (with the terminal's own scrolling
// for small moves), the cursor and paging keys read as one key each, and
// the iCE colours switch.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "door/terminal/art_canvas.h"
#include "door/terminal/display.h"
#include "door/terminal/emulator.h"
#include "door/terminal/ice_colours.h"
#include "door/terminal/whole_keys.h"
#include "support/art_pieces.h"
#include "support/vt_screen.h"
#include "support/caller_screen.h"
#include "terminal/terminal_fixture.h"

namespace {

using door::ArtCanvas;
using door::CallerRows;
using door::CanvasView;
using door::NavigationKey;
using door_test::CallerScreen;
using door_test::Printable;
using door_test::TallArt;
using door_test::TallRowText;
using door_test::TempDir;
using door_test::TerminalTest;
using door_test::VtScreen;
using door_test::WideArt;
using door_test::WideCell;

// The view takes rows 1 to 23 and leaves row 24 to the prompt bar. The prompt is 66 characters
// long, so the cursor rests behind it in column 67, which the expected bytes below spell out as
// 24;67.
constexpr int kViewRows = 23;
const std::string kPrompt = "  File: TALL.ANS  (1 of 1)     Space - continue          Q - quit ";

// Compares characters without their colours, 80 columns from left, so a row of a wider canvas is
// seen through a window as wide as the screen.
std::string CanvasRow(const ArtCanvas& canvas, int row, int left = 1) {
  std::string text;
  for (int col = left; col < left + 80; ++col) text += static_cast<char>(canvas.At(row, col).ch);
  return text;
}

TEST(ArtCanvas, DrawsTheWholePieceAtItsOwnWidth) {
  struct Case {
    const char* what;
    std::string art;
    int columns;
    int rows;
    int deepest;
  };
  const std::vector<Case> cases = {
      {"60 rows ending in a line feed", TallArt(60), 80, 60, 61},
      {"a last line without a line end", TallArt(30) + "Last", 80, 31, 31},
      {"3,000 rows keep their first 2,000", TallArt(3000), 80, 2000, 2001},
      {"160 columns wrap at 160", WideArt(160, 30), 160, 30, 31},
      {"a width below 80 is 80", TallArt(10), 40, 10, 11},
      {"nothing", "", 80, 1, 1},
      // The caller's terminal draws a Ctrl-Z as an arrow; the 79 columns of
      // the next row after it fill row 6 and wrap.
      {"a Ctrl-Z is a glyph and the art goes on", TallArt(5) + "\x1a" + TallArt(40), 80, 46, 47},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ArtCanvas canvas;
    canvas.Draw(c.art, c.columns);
    EXPECT_EQ(canvas.Columns(), std::max(c.columns, 80));
    EXPECT_EQ(canvas.Rows(), c.rows);
    EXPECT_EQ(canvas.DeepestRow(), c.deepest);
  }
  ArtCanvas tall;
  tall.Draw(TallArt(3000), 80);
  EXPECT_EQ(CanvasRow(tall, 1), TallRowText(1));
  EXPECT_EQ(CanvasRow(tall, 2000), TallRowText(2000));
  EXPECT_EQ(CanvasRow(tall, 2001), std::string(80, ' '));
  ArtCanvas wide;
  wide.Draw(WideArt(160, 30), 160);
  for (int col : {1, 80, 81, 100, 160}) EXPECT_EQ(static_cast<char>(wide.At(7, col).ch), WideCell(7, col)) << col;
  EXPECT_EQ(wide.At(7, 1).attr, 0x0C) << "stretch 7: bright red";
}

// Past 1,024 columns a piece is cut off at the right: its rows still wrap at
// its own width, so each stays the row it was, and the view pans no further.
TEST(ArtCanvas, ColumnsPast1024AreClippedAndRowsStayRows) {
  struct Case {
    const char* what;
    std::string art;
    int columns;
    int rows;
  };
  std::string lines;  // rows ended by CR LF, 1,050 cells each
  for (int row = 1; row <= 12; ++row) {
    for (int col = 1; col <= 1050; ++col) lines += door_test::WideCell(row, col);
    lines += "\r\n";
  }
  const std::vector<Case> cases = {
      {"1,100 columns that wrap at their width", door_test::WideArt(1100, 30), 1100, 30},
      {"1,050 columns and a line end each", lines, 1100, 12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ArtCanvas canvas;
    canvas.Draw(c.art, c.columns);
    EXPECT_EQ(canvas.Columns(), ArtCanvas::kMostColumns);
    EXPECT_EQ(canvas.Rows(), c.rows);
    for (int row : {1, 2, c.rows / 2, c.rows}) {
      for (int col : {1, 81, 1000, 1024}) {
        ASSERT_EQ(static_cast<char>(canvas.At(row, col).ch), door_test::WideCell(row, col)) << row << "," << col;
      }
      EXPECT_EQ(canvas.At(row, 1025), (door::Cell{' ', 0x07}));
    }
    EXPECT_EQ(static_cast<char>(canvas.At(c.rows + 1, 1).ch), ' ');
    EXPECT_EQ(door::ClampView(canvas, CanvasView{1, 2000}, kViewRows), (CanvasView{1, 1024 - 80 + 1}));
  }
  // As wide as a SAUCE record can say: the grid stays within its cells, with
  // fewer rows, and still no row wraps into the next.
  ArtCanvas widest;
  widest.Draw(door_test::WideArt(65535, 3) + TallArt(200), 65535);
  EXPECT_EQ(widest.Columns(), ArtCanvas::kMostColumns);
  EXPECT_EQ(static_cast<char>(widest.At(2, 1024).ch), door_test::WideCell(2, 1024));
  EXPECT_EQ(CanvasRow(widest, 4), TallRowText(1));
  EXPECT_EQ(widest.Rows(), door::LocalScreen::kMaxCells / 65535 - 1);
}

// A raw display scrolled the 25-row screen: the view after it names the
// canvas rows the screen shows.
TEST(ArtCanvas, ViewAfterADisplayIsWhatTheScreenShows) {
  // The counts lie around the point where the screen begins to scroll. 24 rows leave the cursor on
  // row 25 and nothing moves; the line feed after row 25 scrolls by one, so the view's top is 2.
  // For 60 rows the cursor ends on canvas row 61 and the top is 61 - 25 + 1 = 37.
  for (int rows : {10, 24, 25, 26, 60, 300}) {
    SCOPED_TRACE(rows);
    const std::string art = TallArt(rows);
    door::LocalScreen screen;
    door::Emulator emulator(screen);
    emulator.Reset();
    emulator.Feed(art.data(), art.size());
    ArtCanvas canvas;
    canvas.Draw(art, 80);
    const CanvasView view = door::ViewAfterDisplay(canvas, 25);
    EXPECT_EQ(view.left, 1);
    for (int r = 1; r <= 25; ++r) {
      std::string shown;
      for (int c = 1; c <= 80; ++c) shown += static_cast<char>(screen.At(r, c).ch);
      ASSERT_EQ(shown, CanvasRow(canvas, view.top + r - 1)) << "screen row " << r;
    }
  }
}

TEST(ArtCanvas, ViewsAreHeldWithinThePiece) {
  ArtCanvas canvas;
  canvas.Draw(TallArt(60), 160);
  struct Case {
    // The largest top is 60 - 23 + 1 = 38 and the largest left 160 - 80 + 1 = 81. It is counted
    // from the 60 rows of art, not from the deepest row, 61, which would allow 39. Each axis is
    // held by itself: {1000, 9} becomes {38, 9}.
    CanvasView asked, held;
  } cases[] = {
      {{0, 1}, {1, 1}},     {{-22, -7}, {1, 1}},  {{38, 81}, {38, 81}},
      {{39, 89}, {38, 81}}, {{1000, 9}, {38, 9}}, {{17, 80}, {17, 80}},
  };
  for (const Case& c : cases) {
    const CanvasView held = door::ClampView(canvas, c.asked, kViewRows);
    EXPECT_EQ(held, c.held) << c.asked.top << "," << c.asked.left;
  }
  // A piece with fewer rows than the view has no room to move, so the top falls back to 1 rather
  // than to 5 - 23 + 1 = -17.
  ArtCanvas small;
  small.Draw(TallArt(5), 80);
  EXPECT_EQ(door::ClampView(small, CanvasView{3, 3}, kViewRows), (CanvasView{1, 1}));
}

enum class Term { kAnsi, kAvatar };

class CanvasViewTest : public TerminalTest {
 protected:
  // A caller of the kind given with the canvas's view `shown` on rows 1 to
  // 23 and the prompt bar on row 24, as the viewer leaves them.
  void ShowAt(Term term, const ArtCanvas& canvas, CanvasView shown) {
    // The screen is blank and the view shown before is given as {0, 0}, outside the canvas, whose
    // rows and columns count from 1. The colour goes back to 0x07 after the prompt so that the
    // move under test starts from grey on black, and the last Sent() discards the bytes of this
    // preparation.
    Start(38400, true, term == Term::kAvatar);
    screen.Reset();
    od_set_attrib(0x07);
    door::ShowCanvasView(canvas, CanvasView{0, 0}, shown, kViewRows);
    od_set_cursor(24, 1);
    od_set_attrib(0x17);
    od_disp_str(kPrompt.c_str());
    od_set_attrib(0x07);
    Sent();
  }
  // The caller's screen after the bytes, from what the local screen showed.
  static CallerScreen After(const door::LocalScreen& before, const std::string& bytes, Term term) {
    // CopyFrom takes the cells but not the cursor, so the model starts at row 1, column 1 in
    // colour 0x07. The cursor found behind the prompt later must therefore have been put there by
    // the bytes of the move itself.
    CallerScreen caller;
    caller.CopyFrom(before);
    caller.Apply(bytes, term == Term::kAvatar);
    return caller;
  }
  // Rows 1 to 23 show the view, row 24 the prompt, on both screens.
  void ExpectShowing(const CallerScreen& caller, const ArtCanvas& canvas, CanvasView view) {
    for (int r = 1; r <= kViewRows; ++r) {
      for (int c = 1; c <= 80; ++c) {
        const door::Cell want = canvas.At(view.top + r - 1, view.left + c - 1);
        ASSERT_EQ(screen.At(r, c), want) << "local row " << r << " column " << c;
        door::Cell seen = caller.At(r, c);
        // A blank shows its background alone, so a foreground that differs is no fault the caller
        // could see. The wanted foreground is put in before comparing: 0x07 seen for 0x0C wanted
        // becomes 0x0C and passes, while 0x17 becomes 0x1C and still fails.
        if (seen.ch == ' ' && want.ch == ' ') seen.attr = static_cast<uint8_t>((seen.attr & 0x70) | (want.attr & 0x0F));
        ASSERT_EQ(seen, want) << "caller row " << r << " column " << c;
      }
    }
    EXPECT_EQ(caller.Text(24, 1, static_cast<int>(kPrompt.size())), kPrompt);
    EXPECT_EQ(ScreenRow(24).substr(0, kPrompt.size()), kPrompt);
    EXPECT_EQ(caller.At(24, 1).attr, 0x17);
    EXPECT_EQ(caller.row, 24);
    EXPECT_EQ(caller.col, static_cast<int>(kPrompt.size()) + 1);
    EXPECT_EQ(screen.Row(), 24);
    EXPECT_EQ(screen.Attribute(), 0x07);
  }
};

// Builds AVATAR commands from byte values. 22, 10 scrolls an area up and 22, 11 down, followed by
// the number of lines, top, left, bottom and right; 22, 8 places the cursor at a row and column.
std::string Avt(std::initializer_list<int> values) {
  std::string s;
  for (int v : values) s += static_cast<char>(v);
  return s;
}

TEST_F(CanvasViewTest, MovesScrollWithTheTerminalOrRedrawOnlyWhatDiffers) {
  ArtCanvas canvas;
  canvas.Draw(TallArt(60) + WideArt(160, 3), 160);
  struct Case {
    Term term;
    CanvasView from, to;
    std::string scroll;  // what the move starts with; empty: no scroll
  };
  // ANSI deletes and inserts lines down to the screen's bottom, so the prompt moves too and a
  // second step brings it back. Going down 5 rows, deleting 5 at row 1 lifts the prompt from row
  // 24 to 19, and inserting 5 at row 19 returns it. Inserting first would push rows off the
  // screen. A move of 22 keeps one row worth scrolling; one of 23 keeps none, and a sideways move
  // is redrawn. AVATAR names the area itself and leaves the prompt alone.
  const std::vector<Case> cases = {
      {Term::kAnsi, {10, 1}, {11, 1}, "\x1b[1;1H\x1b[M\x1b[23;1H\x1b[L"},
      {Term::kAnsi, {10, 1}, {9, 1}, "\x1b[23;1H\x1b[M\x1b[1;1H\x1b[L"},
      {Term::kAnsi, {10, 1}, {15, 1}, "\x1b[1;1H\x1b[5M\x1b[19;1H\x1b[5L"},
      {Term::kAnsi, {10, 1}, {3, 1}, "\x1b[17;1H\x1b[7M\x1b[1;1H\x1b[7L"},
      {Term::kAnsi, {10, 1}, {32, 1}, "\x1b[1;1H\x1b[22M\x1b[2;1H\x1b[22L"},
      {Term::kAnsi, {10, 1}, {33, 1}, ""},
      {Term::kAnsi, {40, 1}, {41, 9}, ""},
      {Term::kAvatar, {10, 1}, {11, 1}, Avt({22, 10, 1, 1, 1, 23, 80})},
      {Term::kAvatar, {10, 1}, {4, 1}, Avt({22, 11, 6, 1, 1, 23, 80})},
      {Term::kAvatar, {10, 1}, {10, 9}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.term == Term::kAvatar ? "AVATAR " : "ANSI ") + std::to_string(c.from.top) + "," +
                 std::to_string(c.from.left) + " to " + std::to_string(c.to.top) + "," + std::to_string(c.to.left));
    ShowAt(c.term, canvas, c.from);
    // The move changes the local screen as well, so what the caller had before it must be copied
    // first.
    const door::LocalScreen before = screen;
    door::ShowCanvasView(canvas, c.from, c.to, kViewRows);
    const std::string sent = Sent();
    if (c.scroll.empty()) {
      EXPECT_EQ(sent.find(c.term == Term::kAvatar ? "\x16\x0a" : "\x1b[L"), std::string::npos) << Printable(sent);
    } else {
      // Just the opening bytes are fixed here; what follows the scroll is judged by the screen it
      // leaves.
      EXPECT_EQ(Printable(sent.substr(0, c.scroll.size())), Printable(c.scroll));
    }
    ExpectShowing(After(before, sent, c.term), canvas, c.to);
  }
}

// Plain rows in grey on black: a one-row move is the scroll, the one new
// row's text and the cursor's way back behind the prompt, byte for byte.
TEST_F(CanvasViewTest, OneRowScrollSendsTheScrollTheNewRowAndTheCursorBack) {
  std::string art;
  for (int row = 1; row <= 40; ++row) art += "Line " + std::to_string(row) + "\r\n";
  ArtCanvas canvas;
  canvas.Draw(art, 80);
  struct Case {
    Term term;
    CanvasView from, to;
    std::string bytes;
  };
  // Going from top 1 to 2, the row that comes in at screen row 23 is canvas row 2 + 22 = 24. The
  // scroll has already blanked it, so its text goes out without trailing spaces, and without a
  // colour command because the colour is grey on black already.
  const std::vector<Case> cases = {
      {Term::kAnsi, {1, 1}, {2, 1}, "\x1b[1;1H\x1b[M\x1b[23;1H\x1b[L\x1b[23;1HLine 24\x1b[24;67H"},
      {Term::kAnsi, {2, 1}, {1, 1}, "\x1b[23;1H\x1b[M\x1b[1;1H\x1b[L\x1b[1;1HLine 1\x1b[24;67H"},
      {Term::kAvatar, {1, 1}, {2, 1}, Avt({22, 10, 1, 1, 1, 23, 80, 22, 8, 23, 1}) + "Line 24" + Avt({22, 8, 24, 67})},
      {Term::kAvatar, {2, 1}, {1, 1}, Avt({22, 11, 1, 1, 1, 23, 80, 22, 8, 1, 1}) + "Line 1" + Avt({22, 8, 24, 67})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Printable(c.bytes));
    ShowAt(c.term, canvas, c.from);
    door::ShowCanvasView(canvas, c.from, c.to, kViewRows);
    EXPECT_EQ(Printable(Sent()), Printable(c.bytes));
  }
}

// A view already shown sends nothing; a one-row scroll sends a small part
// of what a whole new view takes.
TEST_F(CanvasViewTest, OneRowScrollCostsAFractionOfAFullRedraw) {
  ArtCanvas canvas;
  canvas.Draw(TallArt(100), 80);
  for (Term term : {Term::kAnsi, Term::kAvatar}) {
    SCOPED_TRACE(term == Term::kAvatar ? "AVATAR" : "ANSI");
    ShowAt(term, canvas, CanvasView{50, 1});
    door::ShowCanvasView(canvas, CanvasView{50, 1}, CanvasView{50, 1}, kViewRows);
    EXPECT_EQ(Sent(), "");
    // From row 50 to row 1 no row of the old view stays in sight, so this measures a whole redraw.
    // The last check, more than 23 * 79 = 1817 bytes, makes sure that the redraw was really a full
    // one; the scroll must stay under 15 percent of it.
    door::ShowCanvasView(canvas, CanvasView{50, 1}, CanvasView{1, 1}, kViewRows);
    const size_t full = Sent().size();
    door::ShowCanvasView(canvas, CanvasView{1, 1}, CanvasView{2, 1}, kViewRows);
    const size_t one = Sent().size();
    EXPECT_LT(one * 100, full * 15) << one << " of " << full;
    EXPECT_GT(full, 23u * 79u);
  }
}

// A piece sent as it is, laid out by a VT-style terminal (the wrap after
// column 80 waits for the next glyph, so a row of exactly 80 glyphs and its
// CR LF take one row) and by the door's emulator (which wraps at once, the
// CR LF then adding a blank row, as BBS terminals do): the two scroll apart.
// The first move after it draws every row, so both callers' terminals end
// up with the canvas; a move that trusted the rows would leave the VT one
// wrong.
class RawShowingTest : public CanvasViewTest {
 protected:
  static std::string Piece() {
    std::string art;
    for (int row = 1; row <= 40; ++row) {
      char text[16];
      std::snprintf(text, sizeof text, "Row %02d ", row);
      const int width = row % 3 == 0 ? 80 : 79;
      std::string line = text + std::string(static_cast<size_t>(width) - 7, static_cast<char>('a' + row % 26));
      art += "\x1b[0;" + std::to_string(31 + row % 7) + (row % 2 ? ";1m" : "m") + line + "\r\n";
    }
    return art + "\x1b[0m";
  }

  // The raw showing as the viewer sends it, then the prompt bar; the bytes.
  std::string ShowRaw(Term term) {
    Start(38400, true, term == Term::kAvatar);
    door::ResetLocalEmulator();
    screen.Reset();
    dir.Write("ROWS.ANS", Piece());
    od_clr_scr();
    od_send_file((dir / "ROWS.ANS").c_str());
    od_set_cursor(24, 1);
    od_set_attrib(0x17);
    od_disp_str(kPrompt.c_str());
    od_set_attrib(0x07);
    return Sent();
  }

  // Rows 1 to 23 of the caller's screen against the canvas view; the cells
  // that differ. A blank's foreground shows nothing and is not compared.
  template <typename Screen>
  static int WrongCells(const Screen& caller, const ArtCanvas& canvas, CanvasView view) {
    int wrong = 0;
    for (int r = 1; r <= kViewRows; ++r) {
      for (int c = 1; c <= 80; ++c) {
        const door::Cell want = canvas.At(view.top + r - 1, view.left + c - 1);
        const auto seen = caller.At(r, c);
        const bool blank = seen.ch == ' ' && want.ch == ' ';
        const bool same = seen.ch == want.ch && (blank ? (seen.attr & 0x70) == (want.attr & 0x70) : seen.attr == want.attr);
        wrong += same ? 0 : 1;
      }
    }
    return wrong;
  }

  TempDir dir;
};

TEST_F(RawShowingTest, FirstMoveDrawsEveryRowAndLaterMovesTheDifference) {
  ArtCanvas canvas;
  canvas.Draw(Piece(), 80);
  const CanvasView after = door::ViewAfterDisplay(canvas, 25);
  ASSERT_EQ(canvas.DeepestRow(), 54) << "13 rows of 80 glyphs each add a row";
  const std::vector<CanvasView> moves = {{after.top - 1, 1}, {after.top - 2, 1}, {1, 1}, {2, 1}, {25, 1}};
  for (Term term : {Term::kAnsi, Term::kAvatar}) {
    SCOPED_TRACE(term == Term::kAvatar ? "AVATAR" : "ANSI");
    const std::string raw = ShowRaw(term);
    CallerScreen bbs;
    bbs.Apply(raw, term == Term::kAvatar);
    VtScreen vt;
    vt.Apply(raw);
    CanvasView shown = after;
    for (size_t i = 0; i < moves.size(); ++i) {
      SCOPED_TRACE(testing::Message() << "move " << i << " to row " << moves[i].top);
      door::ShowCanvasView(canvas, shown, moves[i], kViewRows, i == 0 ? CallerRows::kUnknown : CallerRows::kKnown);
      shown = moves[i];
      const std::string sent = Sent();
      bbs.Apply(sent, term == Term::kAvatar);
      EXPECT_EQ(WrongCells(bbs, canvas, shown), 0) << door_test::Printable(sent);
      EXPECT_EQ(bbs.row, 24);
      EXPECT_EQ(bbs.col, static_cast<int>(kPrompt.size()) + 1);
      EXPECT_EQ(bbs.attr, 0x07);
      EXPECT_EQ(bbs.Text(24, 1, static_cast<int>(kPrompt.size())), kPrompt);
      if (term == Term::kAnsi) {
        vt.Apply(sent);
        EXPECT_EQ(WrongCells(vt, canvas, shown), 0) << vt.Dump();
        EXPECT_EQ(vt.row(), 24);
        EXPECT_EQ(vt.col(), static_cast<int>(kPrompt.size()) + 1);
        EXPECT_EQ(vt.attr(), 0x07);
        EXPECT_EQ(vt.Text(24, 1, static_cast<int>(kPrompt.size())), kPrompt);
      }
      if (i == 1) {
        EXPECT_LT(sent.size(), 200u) << "a one-row scroll once the rows are known";
      }
    }
  }
}

TEST_F(RawShowingTest, AMoveThatTrustedTheRowsWouldLeaveThemWrong) {
  ArtCanvas canvas;
  canvas.Draw(Piece(), 80);
  const CanvasView after = door::ViewAfterDisplay(canvas, 25);
  VtScreen vt;
  vt.Apply(ShowRaw(Term::kAnsi));
  EXPECT_GT(WrongCells(vt, canvas, after), 80);
  const CanvasView up{after.top - 1, 1};
  door::ShowCanvasView(canvas, after, up, kViewRows, CallerRows::kKnown);
  vt.Apply(Sent());
  EXPECT_GT(WrongCells(vt, canvas, up), 80) << "the fixture shows the fault";
}

TEST_F(CanvasViewTest, CallerWithoutGraphicsGetsNothing) {
  ArtCanvas canvas;
  canvas.Draw(TallArt(60), 80);
  Start(38400, false);
  Sent();
  door::ShowCanvasView(canvas, CanvasView{1, 1}, CanvasView{2, 1}, kViewRows);
  EXPECT_EQ(Sent(), "");
}

TEST_F(CanvasViewTest, IceColoursSwitchTheCallerAndTheLocalScreen) {
  // An AVATAR caller gets the same escape sequences as an ANSI one.
  for (bool avatar : {false, true}) {
    Start(38400, true, avatar);
    Sent();
    od_ice_colours(true);
    EXPECT_EQ(Sent(), "\x1b[?33h");
    EXPECT_TRUE(screen.IceColours());
    od_ice_colours(false);
    EXPECT_EQ(Sent(), "\x1b[?33l");
    EXPECT_FALSE(screen.IceColours());
  }
  // A local session has no line to send to, yet the sysop's screen must still switch.
  Start(0, true);
  od_ice_colours(true);
  EXPECT_EQ(Sent(), "");
  EXPECT_TRUE(screen.IceColours());
  od_ice_colours(false);
}

}  // namespace
