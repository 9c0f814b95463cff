// The viewer over art larger than the screen, through build/murantix with a
// scripted caller: tall art scrolls a row or a page at a time with the
// prompt bar kept on row 24, a one-row scroll costing a small part of a full
// redraw; art of 3,000 rows keeps its first 2,000; 160-column art is shown
// 80 columns at a time and pans; iCE pieces are framed by ESC [ ? 33 h and
// ESC [ ? 33 l; and a piece whose caller presses none of these keys gets
// the bytes the viewer always sent.
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "door/terminal/art_canvas.h"
#include "support/program_runner.h"
#include "support/art_pieces.h"
#include "support/catalogue_files.h"
#include "support/door_fixture.h"
#include "support/vt_screen.h"
#include "support/caller_screen.h"

namespace {

using door_test::CallerScreen;
using door_test::Printable;
using door_test::SauceFields;
using door_test::SauceTail;
using door_test::TallArt;
using door_test::TallRowText;
using door_test::TempDir;
using door_test::WideArt;
using door_test::WideCell;
using program_test::AfterBytes;
using program_test::Caller;
using program_test::ChildSetup;
using program_test::Dump;
using program_test::kMainMenuMark;
using program_test::ProgramRun;

constexpr int kViewRows = 23;
const std::string kUp = "\x1b[A", kDown = "\x1b[B", kPageUp = "\x1b[5~", kPageDown = "\x1b[6~";
const std::string kHome = "\x1b[H", kEnd = "\x1b[F", kRight = "\x1b[C", kLeft = "\x1b[D";

struct Piece {
  std::string name;
  std::string art;   // what is art of the file
  std::string file;  // the art and its SAUCE record, if any
};

Piece WithSauce(const std::string& name, const std::string& art, SauceFields fields) {
  fields.art_size = static_cast<uint32_t>(art.size());
  return Piece{name, art, art + SauceTail(fields)};
}

SauceFields Fields(uint16_t width, uint16_t height, uint8_t flags = 0, std::vector<std::string> comments = {}) {
  SauceFields fields;
  fields.width = width;
  fields.height = height;
  fields.flags = flags;
  fields.comments = std::move(comments);
  return fields;
}

// A gallery of the pieces, in this order in the catalogue, for a caller at 38400 bps.
class CanvasGallery {
 public:
  explicit CanvasGallery(std::vector<Piece> pieces) : pieces_(std::move(pieces)) {
    dir_.Write("Murantix.cfg", "AnsiFileDirectory art\r\nMurantixHomeDirectory " + dir_.path() + "\r\n");
    dir_.Write("DOOR.SYS", program_test::DoorSys("38400", "50"));
    dir_.Write("ansiinfo.ANS", "\x1b[1;1HArt information");
    dir_.Write("Murantix.ANS", std::string("\x1b[1;1H") + kMainMenuMark + " (T)ag (V)iew (Q)uit");
    mkdir((dir_ / "art").c_str(), 0755);
    std::vector<door_test::HandFile> files;
    for (const Piece& piece : pieces_) {
      dir_.Write("art/" + piece.name, piece.file);
      files.push_back({piece.name, piece.file});
    }
    dir_.Write("Murantix.dat", door_test::CatalogueOfFiles(files));
  }

  // Starts the door (with the sysop's console when given), tags every piece
  // in the listing and starts the viewer: the first piece's prompt is on the
  // caller's stream.
  ::testing::AssertionResult StartViewing(ProgramRun& run, program_test::SysopConsole* console = nullptr) {
    int sv[2], err[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, sv) != 0 || pipe(err) != 0) return ::testing::AssertionFailure();
    run.SetStream(ProgramRun::kCaller, sv[0]);
    run.SetKeysFd(sv[0]);
    run.SetStream(ProgramRun::kStderr, err[0]);
    std::vector<std::string> args = {dir_ / "DOOR.SYS", "--stdio"};
    if (console != nullptr) {
      console->Attach(run);
      args.push_back(console->Option());
    }
    run.Start(ChildSetup{dir_.path(), args, {{0, sv[1]}, {1, sv[1]}, {2, err[1]}}, -1});
    close(sv[1]);
    close(err[1]);
    ::testing::AssertionResult reached = program_test::ReachMainMenu(run);
    if (!reached) return reached;
    ::testing::AssertionResult step = AfterBytes(run, 0, kMainMenuMark, "t", kStepMs);
    if (!step) return step;
    const size_t mark = run.output().size();
    step = AfterBytes(run, mark, "Space to tag files", std::string(pieces_.size(), ' ') + "\r", kStepMs);
    if (!step) return step;
    view_mark_ = run.output().size();
    step = AfterBytes(run, mark, kMainMenuMark, "v", kStepMs);
    if (!step) return step;
    if (!run.WaitForBytesFrom(view_mark_, Prompt(0), kStepMs)) {
      return ::testing::AssertionFailure() << "no prompt in " << Printable(run.output().substr(view_mark_));
    }
    // The viewer's clear before the piece is the last form feed before its prompt.
    first_piece_ = run.output().rfind('\f', run.output().find(Prompt(0), view_mark_));
    return ::testing::AssertionSuccess();
  }

  // The prompt bar's text for the piece at index.
  std::string Prompt(size_t index) const {
    return "  File: " + pieces_[index].name + "  (" + std::to_string(index + 1) + " of " +
           std::to_string(pieces_.size()) + ")     Space - continue          Q - quit ";
  }
  // Where the first piece's showing starts on the caller's stream: its clear.
  size_t first_piece() const { return first_piece_; }

 private:
  TempDir dir_;
  std::vector<Piece> pieces_;
  size_t view_mark_ = 0;
  size_t first_piece_ = 0;
};

// What a canvas row shows in 80 columns from left.
using RowText = std::string (*)(int row, int left);

std::string TallRow(int row, int /*left*/) { return row <= 60 ? TallRowText(row) : std::string(80, ' '); }

std::string HugeRow(int row, int /*left*/) { return TallRowText(row); }

std::string WideRow(int row, int left) {
  std::string text;
  for (int col = left; col < left + 80; ++col) text += WideCell(row, col);
  return text;
}

// The caller's rows 1..23 show the canvas from (top, left), row 24 the
// prompt with the cursor after it in grey on black.
bool Shows(const CallerScreen& s, RowText row_text, int top, int left, const std::string& prompt) {
  for (int r = 1; r <= kViewRows; ++r) {
    if (s.Row(r) != row_text(top + r - 1, left)) return false;
  }
  return s.Text(24, 1, static_cast<int>(prompt.size())) == prompt && s.At(24, 1).attr == 0x17 && s.row == 24 &&
         s.col == static_cast<int>(prompt.size()) + 1 && s.attr == 0x07;
}

// Sends the key and waits for the view at (top, left); the bytes it took.
size_t Move(ProgramRun& run, const std::string& key, RowText row_text, int top, int left, const std::string& prompt) {
  Caller caller(run);
  const size_t mark = run.output().size();
  EXPECT_TRUE(run.Send(key));
  EXPECT_TRUE(caller.WaitScreen([&](const CallerScreen& s) { return Shows(s, row_text, top, left, prompt); }))
      << Printable(key) << " to row " << top << ", column " << left << "\n"
      << Dump(caller.Screen());
  return run.output().size() - mark;
}

::testing::AssertionResult LeaveToMenu(ProgramRun& run) {
  const size_t mark = run.output().size();
  if (!run.Send(" ")) return ::testing::AssertionFailure() << "the line took no key";
  return program_test::QuitFromMainMenu(run, mark);
}

TEST(CanvasView, TallArtScrollsByRowsAndPagesWithThePromptKeptOnRow24) {
  CanvasGallery gallery({WithSauce("TALL.ANS", TallArt(60), Fields(80, 60))});
  ProgramRun run;
  ASSERT_TRUE(gallery.StartViewing(run));
  const std::string prompt = gallery.Prompt(0);
  Caller caller(run);
  // The piece went out as it is and scrolled the screen: rows 37 to 61 are
  // on it, the bar over row 60.
  ASSERT_TRUE(caller.WaitScreen([&](const CallerScreen& s) { return Shows(s, TallRow, 37, 1, prompt); }))
      << Dump(caller.Screen());

  // The caller's terminal laid the piece out: the first move draws every row.
  const size_t first = Move(run, kUp, TallRow, 36, 1, prompt);
  const size_t up = Move(run, kUp, TallRow, 35, 1, prompt);
  const size_t home = Move(run, kHome, TallRow, 1, 1, prompt);
  const size_t down = Move(run, kDown, TallRow, 2, 1, prompt);
  Move(run, kPageDown, TallRow, 25, 1, prompt);
  Move(run, kPageUp, TallRow, 2, 1, prompt);
  Move(run, kEnd, TallRow, 38, 1, prompt);
  Move(run, kPageDown, TallRow, 38, 1, prompt);
  Move(run, "\x1bOA", TallRow, 37, 1, prompt);
  Move(run, "\x1b[1~", TallRow, 1, 1, prompt);
  Move(run, "\x1b[4~", TallRow, 38, 1, prompt);
  Move(run, "\x1bOH", TallRow, 1, 1, prompt);
  Move(run, kUp, TallRow, 1, 1, prompt);
  // Across the whole piece a row at a time sends a small part of a page each.
  EXPECT_LT(up * 100, home * 15) << up << " bytes for a row, " << home << " for a page";
  EXPECT_LT(down * 100, home * 15) << down << " bytes for a row, " << home << " for a page";
  EXPECT_GT(home, 23u * 79u);
  EXPECT_GT(first, 23u * 79u);
  ASSERT_TRUE(LeaveToMenu(run));
}

TEST(CanvasView, ArtOf3000RowsShowsItsFirst2000) {
  CanvasGallery gallery({WithSauce("HUGE.ANS", TallArt(3000), Fields(80, 3000, 0, {"Three thousand rows", "of test"}))});
  ProgramRun run;
  ASSERT_TRUE(gallery.StartViewing(run));
  const std::string prompt = gallery.Prompt(0);
  Caller caller(run);
  ASSERT_TRUE(caller.WaitScreen([&](const CallerScreen& s) { return Shows(s, HugeRow, 2977, 1, prompt); }))
      << Dump(caller.Screen());
  Move(run, kUp, HugeRow, 1976, 1, prompt);
  Move(run, kEnd, HugeRow, 1978, 1, prompt);
  Move(run, kHome, HugeRow, 1, 1, prompt);
  Move(run, kPageDown, HugeRow, 24, 1, prompt);
  ASSERT_TRUE(LeaveToMenu(run));
}

TEST(CanvasView, WideArtShowsEightyColumnsAtATimeAndPans) {
  CanvasGallery gallery({WithSauce("WIDE.ANS", WideArt(160, 40), Fields(160, 40))});
  ProgramRun run;
  ASSERT_TRUE(gallery.StartViewing(run));
  const std::string prompt = gallery.Prompt(0);
  Caller caller(run);
  ASSERT_TRUE(caller.WaitScreen([&](const CallerScreen& s) { return Shows(s, WideRow, 1, 1, prompt); }))
      << Dump(caller.Screen());
  const std::string& art = WideArt(160, 40);
  EXPECT_EQ(run.output().find(art.substr(0, 200), gallery.first_piece()), std::string::npos) << "sent as it is";
  Move(run, kRight, WideRow, 1, 9, prompt);
  Move(run, kDown, WideRow, 2, 9, prompt);
  for (int k = 0; k < 9; ++k) run.Send(kRight);
  Move(run, kRight, WideRow, 2, 81, prompt);
  Move(run, kLeft, WideRow, 2, 73, prompt);
  Move(run, kEnd, WideRow, 18, 73, prompt);
  Move(run, kHome, WideRow, 1, 73, prompt);
  ASSERT_TRUE(LeaveToMenu(run));
}

// Rows of exactly 80 glyphs and a CR LF each, sent as they are: a VT-style
// terminal takes each in one row, the door's canvas (as BBS terminals) in
// two. After the first move the VT caller's rows 1 to 23 are the canvas's
// all the same, and stay so over the moves after it.
TEST(CanvasView, FirstMoveAfterAPieceSentAsItIsRedrawsAVtCallersRows) {
  std::string art;
  for (int row = 1; row <= 40; ++row) {
    const std::string text = "Row " + std::to_string(100 + row) + " ";
    art += "\x1b[0;" + std::to_string(31 + row % 7) + "m" + text + std::string(80 - text.size(), '-') + "\r\n";
  }
  CanvasGallery gallery({Piece{"ROWS.ANS", art, art}});
  door::ArtCanvas canvas;
  canvas.Draw(art, 80);
  ProgramRun run;
  ASSERT_TRUE(gallery.StartViewing(run));
  const std::string prompt = gallery.Prompt(0);
  auto vt_shows = [&](int top) {
    door_test::VtScreen vt;
    vt.Apply(run.output());
    std::string wrong;
    for (int r = 1; r <= kViewRows; ++r) {
      for (int c = 1; c <= 80; ++c) {
        const door::Cell want = canvas.At(top + r - 1, c);
        const door_test::VtCell seen = vt.At(r, c);
        const bool blank = want.ch == ' ' && seen.ch == ' ';
        if (seen.ch != want.ch || (blank ? (seen.attr ^ want.attr) & 0x70 : seen.attr != want.attr)) {
          wrong += " " + std::to_string(r) + "," + std::to_string(c);
        }
      }
    }
    if (vt.Text(24, 1, static_cast<int>(prompt.size())) != prompt) wrong += " prompt";
    if (vt.row() != 24 || vt.col() != static_cast<int>(prompt.size()) + 1 || vt.attr() != 0x07) wrong += " cursor";
    return wrong.empty() ? ::testing::AssertionSuccess() : ::testing::AssertionFailure() << wrong << "\n" << vt.Dump();
  };
  const int after = door::ViewAfterDisplay(canvas, 25).top;
  EXPECT_FALSE(vt_shows(after)) << "the VT terminal laid the piece out otherwise";
  const struct {
    std::string key;
    int top;
  } moves[] = {{kUp, after - 1}, {kUp, after - 2}, {kHome, 1}, {kDown, 2}, {kPageDown, 25}, {kEnd, canvas.Rows() - 22}};
  for (const auto& move : moves) {
    SCOPED_TRACE(Printable(move.key));
    ASSERT_TRUE(run.Send(move.key));
    EXPECT_TRUE(run.WaitUntil([&] { return static_cast<bool>(vt_shows(move.top)); }, kStepMs)) << vt_shows(move.top);
  }
  ASSERT_TRUE(LeaveToMenu(run));
}

// Paging over a piece both wide and tall keeps the column panned to.
TEST(CanvasView, PagesAndEndsOfWideArtKeepThePannedColumn) {
  CanvasGallery gallery({WithSauce("WIDE.ANS", WideArt(160, 60), Fields(160, 60))});
  ProgramRun run;
  ASSERT_TRUE(gallery.StartViewing(run));
  const std::string prompt = gallery.Prompt(0);
  Caller caller(run);
  ASSERT_TRUE(caller.WaitScreen([&](const CallerScreen& s) { return Shows(s, WideRow, 1, 1, prompt); }))
      << Dump(caller.Screen());
  Move(run, kRight, WideRow, 1, 9, prompt);
  Move(run, kPageDown, WideRow, 24, 9, prompt);
  Move(run, kEnd, WideRow, 38, 9, prompt);
  Move(run, kPageUp, WideRow, 15, 9, prompt);
  Move(run, kHome, WideRow, 1, 9, prompt);
  for (int k = 0; k < 9; ++k) run.Send(kRight);
  Move(run, kRight, WideRow, 1, 81, prompt);
  Move(run, kEnd, WideRow, 38, 81, prompt);
  Move(run, kPageUp, WideRow, 15, 81, prompt);
  Move(run, kPageDown, WideRow, 38, 81, prompt);
  Move(run, kHome, WideRow, 1, 81, prompt);
  Move(run, kPageDown, WideRow, 24, 81, prompt);
  ASSERT_TRUE(LeaveToMenu(run));
}

// Blinking cells of an iCE piece: bright backgrounds on a terminal put in
// iCE mode before the piece and out of it when the caller leaves it, and on
// the sysop's console; other pieces blink there as before.
TEST(CanvasView, IcePiecesAreFramedByTheModeSwitchAndOthersAreNot) {
  const std::string blinking = "\x1b[0;5;1;37;44mbright on bright blue\x1b[0m\r\n" + TallArt(5);
  CanvasGallery gallery({WithSauce("ICE.ANS", blinking, Fields(80, 6, door_test::kSauceIceFlag)),
                         WithSauce("NOICE.ANS", blinking, Fields(80, 6)), Piece{"PLAIN.ANS", blinking, blinking}});
  program_test::SysopConsole console;
  ASSERT_TRUE(console.ok());
  ProgramRun run;
  ASSERT_TRUE(gallery.StartViewing(run, &console));
  // Bright white on bright blue, not blinking.
  auto console_has = [&](const std::string& sgr, size_t from) {
    return run.WaitUntil([&] { return run.output(ProgramRun::kConsole).find(sgr, from) != std::string::npos; },
                         kStepMs);
  };
  EXPECT_TRUE(console_has("\x1b[0;97;104mb", 0)) << Printable(run.output(ProgramRun::kConsole).substr(0, 400));
  std::vector<size_t> starts = {gallery.first_piece()};
  for (size_t i = 1; i < 3; ++i) {
    const size_t console_mark = run.output(ProgramRun::kConsole).size();
    starts.push_back(run.output().size());
    ASSERT_TRUE(run.Send(" "));
    ASSERT_TRUE(run.WaitForBytesFrom(starts.back(), gallery.Prompt(i), kStepMs));
    EXPECT_TRUE(console_has("\x1b[0;5;97;44mb", console_mark)) << i;
  }
  const size_t end = run.output().size();
  ASSERT_TRUE(LeaveToMenu(run));
  const std::string& out = run.output();
  const std::string ice = out.substr(starts[0], starts[1] - starts[0]);
  const size_t on = ice.find("\x1b[?33h");
  const size_t art = ice.find(blinking);
  ASSERT_NE(on, std::string::npos) << Printable(ice);
  ASSERT_NE(art, std::string::npos);
  EXPECT_LT(on, art);
  EXPECT_EQ(ice.substr(0, on), "\f\x1b[2J\x1b[H\x1b[0;37;40m") << "on after the viewer's clear";
  // Off once the caller leaves the piece: after the prompt, before the next clear.
  const std::string leaving = out.substr(starts[1], out.find('\f', starts[1]) - starts[1]);
  EXPECT_EQ(leaving, "\x1b[?33l");
  for (size_t i : {1, 2}) {
    const std::string piece = out.substr(starts[i] + (i == 1 ? leaving.size() : 0),
                                         (i == 1 ? starts[2] : end) - starts[i] - (i == 1 ? leaving.size() : 0));
    EXPECT_EQ(piece.find("\x1b[?33"), std::string::npos) << i << ": " << Printable(piece.substr(0, 200));
  }
  EXPECT_EQ(out.substr(end).find("\x1b[?33"), std::string::npos);
}

// Without the new keys the viewer sends what it always did: the clear with
// its colour refresh, the art to its Ctrl-Z, the prompt bar, then nothing
// until the next key.
TEST(CanvasView, PiecesViewedWithoutTheKeysAreSentAsBefore) {
  const Piece tall = WithSauce("TALL.ANS", TallArt(60), Fields(80, 60));
  const Piece plain{"PLAIN.ANS", TallArt(12), TallArt(12)};
  CanvasGallery gallery({tall, plain});
  ProgramRun run;
  ASSERT_TRUE(gallery.StartViewing(run));
  const std::vector<Piece> pieces = {tall, plain};
  std::vector<size_t> starts = {gallery.first_piece()};
  starts.push_back(run.output().size());
  ASSERT_TRUE(run.Send(" "));
  ASSERT_TRUE(run.WaitForBytesFrom(starts[1], gallery.Prompt(1), kStepMs));
  starts.push_back(run.output().size());
  ASSERT_TRUE(LeaveToMenu(run));
  for (size_t i = 0; i < pieces.size(); ++i) {
    SCOPED_TRACE(pieces[i].name);
    const std::string expected =
        "\f\x1b[2J\x1b[H\x1b[0;37;40m" + pieces[i].art + "\x1b[24;1H\x1b[44m\x1b[K" + gallery.Prompt(i) + "\x1b[40m";
    EXPECT_EQ(Printable(run.output().substr(starts[i], starts[i + 1] - starts[i])), Printable(expected));
  }
}

}  // namespace
