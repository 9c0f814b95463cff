// What the caller sees is the art: whole sessions of build/murantix view a
// corpus with the features art in the wild has (pictures 1-31 with Ctrl-V
// and Ctrl-Y, bare line feeds, a bell, tall and wide pieces, iCE, SAUCE
// records whose comment counts lie, rows of exactly 80) for ANSI, AVATAR and
// UTF-8 callers, with the sysop's console on a pty. Every byte sent is fed
// to a BBS terminal model written apart from the door's emulator; each
// piece is drawn by that model on a grid of its own size (clipped at 1,024
// columns) as the expected canvas. After the first showing, after I and a
// key, and after each move, the caller's rows 1-23 must show the canvas at
// the view the keys lead to, row 24 the prompt bar in all 80 columns, the
// cursor after the prompt in grey on black, and the console the same cells
// and cursor as the caller.
// A piece sent as it is is laid out by the caller's terminal on its 25-row
// screen, which scrolls: until the first move, what the caller sees is that
// layout (the glyphs the canvas's, blank lines scrolled in the colours then
// in force), and the door must know it (the console shows it). A cell the
// door sends itself (a redraw) that holds a byte an AVATAR terminal acts on
// goes as a blank in its colours; the console still shows the glyph.
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "cattool/ansilove_examples.h"
#include "support/program_runner.h"
#include "support/bbs_screen.h"
#include "support/catalogue_files.h"
#include "support/door_fixture.h"
#include "support/wild_art.h"

namespace {

using door_test::BbsCell;
using door_test::BbsScreen;
using door_test::Printable;
using door_test::TempDir;
using door_test::WildPiece;
using program_test::ProgramRun;

constexpr int kViewRows = 23;
constexpr int kPromptRow = 24;
constexpr int kColumns = 80;
constexpr int kMostRows = 2000;
constexpr int kMostColumns = 1024;
constexpr int kPanColumns = 8;
constexpr uint8_t kPromptAttr = 0x17;
constexpr uint8_t kTextAttr = 0x07;
// No byte on either stream for this long: the door has drawn what it will.
constexpr auto kQuiet = std::chrono::milliseconds(300);
// Cells named in one failure message.
constexpr int kCellsTold = 8;

const std::string kUp = "\x1b[A", kDown = "\x1b[B", kPageUp = "\x1b[5~", kPageDown = "\x1b[6~";
const std::string kHome = "\x1b[H", kEnd = "\x1b[F", kRight = "\x1b[C", kLeft = "\x1b[D";

enum class CallerKind { kAnsi, kAvatar, kUtf8 };

const char* KindName(CallerKind kind) {
  switch (kind) {
    case CallerKind::kAnsi: return "ANSI caller";
    case CallerKind::kAvatar: return "AVATAR caller";
    case CallerKind::kUtf8: return "UTF-8 caller";
  }
  return "";
}

BbsScreen::Kind TerminalKind(CallerKind kind) {
  return kind == CallerKind::kAvatar ? BbsScreen::Kind::kAvatar : BbsScreen::Kind::kAnsi;
}

// The bytes an AVATAR terminal acts on instead of drawing: a cell holding one
// has no form the door can send it in, and goes as a blank.
bool AvatarActsOn(uint8_t ch) {
  switch (ch) {
    case 0: case 7: case 8: case 9: case 10: case 12: case 13: case 22: case 25: case 27: return true;
    default: return false;
  }
}

bool SameGlyph(BbsCell a, BbsCell b) { return door_test::LookAlike(BbsCell{a.ch, kTextAttr}, BbsCell{b.ch, kTextAttr}); }

std::string CellText(BbsCell cell) {
  char text[32];
  if (cell.ch >= 32 && cell.ch < 127) {
    std::snprintf(text, sizeof text, "'%c' attr %02X", cell.ch, cell.attr);
  } else {
    std::snprintf(text, sizeof text, "byte %u attr %02X", cell.ch, cell.attr);
  }
  return text;
}

// The piece drawn whole by the terminal model on a grid of the piece's
// width that never scrolls: what the door's canvas must hold.
struct Canvas {
  explicit Canvas(const WildPiece& piece, BbsScreen::Kind kind)
      : grid({.columns = std::max(kColumns, piece.width), .rows = kMostRows + 1, .scrolls = false, .kind = kind}) {
    grid.Apply(piece.art);
    columns = std::clamp(piece.width, kColumns, kMostColumns);
    rows = std::clamp(std::max(grid.LastInkedRow(), grid.deepest() - 1), 1, kMostRows);
  }
  BbsCell At(int row, int col) const {
    if (row > kMostRows || col > columns) return BbsCell{};
    return grid.At(row, col);
  }
  BbsScreen grid;
  int columns = kColumns;
  int rows = 1;
};

struct View {
  int top = 1;
  int left = 1;
};

View Clamped(const Canvas& canvas, View view) {
  const int last_top = std::max(1, canvas.rows - kViewRows + 1);
  const int last_left = std::max(1, canvas.columns - kColumns + 1);
  return View{std::clamp(view.top, 1, last_top), std::clamp(view.left, 1, last_left)};
}

// Where the first showing leaves the view: a wide piece is drawn from its
// canvas at the top left; any other is sent as it is and scrolls the
// 25-row screen up to its lowest row.
View FirstView(const WildPiece& piece, const Canvas& canvas) {
  if (piece.width > kColumns) return View{1, 1};
  return View{1 + std::max(0, canvas.grid.deepest() - 25), 1};
}

View AfterKey(const Canvas& canvas, View view, const std::string& key) {
  if (key == kUp) --view.top;
  if (key == kDown) ++view.top;
  if (key == kPageUp) view.top -= kViewRows;
  if (key == kPageDown) view.top += kViewRows;
  if (key == kHome) view.top = 1;
  if (key == kEnd) view.top = kMostRows;
  if (key == kLeft) view.left -= kPanColumns;
  if (key == kRight) view.left += kPanColumns;
  return Clamped(canvas, view);
}

// The caller's terminal and the sysop's console, fed what came so far.
class Screens {
 public:
  Screens(ProgramRun& run, CallerKind kind)
      : run_(run),
        caller_({.kind = TerminalKind(kind), .utf8 = kind == CallerKind::kUtf8}),
        console_({.utf8 = true}) {}
  void Catch() {
    const std::string& out = run_.output(ProgramRun::kCaller);
    caller_.Apply(std::string_view(out).substr(fed_caller_));
    fed_caller_ = out.size();
    const std::string& mirror = run_.output(ProgramRun::kConsole);
    console_.Apply(std::string_view(mirror).substr(fed_console_));
    fed_console_ = mirror.size();
  }
  const BbsScreen& caller() const { return caller_; }
  const BbsScreen& console() const { return console_; }
  size_t Seen() const { return run_.output(ProgramRun::kCaller).size() + run_.output(ProgramRun::kConsole).size(); }

 private:
  ProgramRun& run_;
  BbsScreen caller_, console_;
  size_t fed_caller_ = 0, fed_console_ = 0;
};

// Cells that differ, each named, up to kCellsTold, then how many in all.
class CellList {
 public:
  explicit CellList(std::string title) : title_(std::move(title)) {}
  void Add(int row, int col, BbsCell expected, BbsCell actual) {
    if (count_++ < kCellsTold) {
      char where[48];
      std::snprintf(where, sizeof where, "  row %d col %d: ", row, col);
      text_ += where + std::string("expected ") + CellText(expected) + ", got " + CellText(actual) + "\n";
    }
  }
  bool empty() const { return count_ == 0; }
  std::string Told() const {
    if (count_ == 0) return "";
    return title_ + " (" + std::to_string(count_) + " cells):\n" + text_;
  }

 private:
  std::string title_, text_;
  int count_ = 0;
};

struct Expected {
  const Canvas* canvas;
  View view;
  std::string prompt;
  bool ice;
  CallerKind kind = CallerKind::kAnsi;
  // The piece sent as it is, as the caller's terminal laid it out; null once
  // the door has drawn the view from its canvas.
  const BbsScreen* raw = nullptr;
  // Over the raw layout, the cells of rows 1-23 the door sent again since
  // (row-major); null: none.
  const std::vector<bool>* resent = nullptr;
};

// What the caller's cell must show.
BbsCell Wanted(const Expected& e, int row, int col) {
  BbsCell want = e.canvas->At(e.view.top + row - 1, e.view.left + col - 1);
  bool sent_by_door = true;
  if (e.raw != nullptr) {
    want = e.raw->At(row, col);
    sent_by_door = e.resent != nullptr && (*e.resent)[static_cast<size_t>((row - 1) * kColumns + col - 1)];
  }
  if (e.kind == CallerKind::kAvatar && sent_by_door && AvatarActsOn(want.ch)) want.ch = ' ';
  return want;
}

// The console shows the caller's cell, or the glyph an AVATAR caller got as a blank.
bool ConsoleShows(const Expected& e, BbsCell caller, BbsCell console) {
  if (door_test::LookAlike(caller, console)) return true;
  return e.kind == CallerKind::kAvatar && caller.ch == ' ' && AvatarActsOn(console.ch) && caller.attr == console.attr;
}

// What on the screens is not as expected; empty when all is.
std::string Differences(const Screens& screens, const Expected& e) {
  const BbsScreen& caller = screens.caller();
  const BbsScreen& console = screens.console();
  std::string told;
  CellList art("rows 1-23 differ from the canvas at row " + std::to_string(e.view.top) + ", column " +
               std::to_string(e.view.left));
  for (int r = 1; r <= kViewRows; ++r) {
    for (int c = 1; c <= kColumns; ++c) {
      const BbsCell want = Wanted(e, r, c);
      if (!door_test::LookAlike(want, caller.At(r, c))) art.Add(r, c, want, caller.At(r, c));
    }
  }
  told += art.Told();
  if (e.raw != nullptr) {
    CellList layout("the piece as the terminal laid it out has other glyphs than the canvas");
    for (int r = 1; r <= kViewRows; ++r) {
      for (int c = 1; c <= kColumns; ++c) {
        const BbsCell canvas = e.canvas->At(e.view.top + r - 1, e.view.left + c - 1);
        if (!SameGlyph(canvas, e.raw->At(r, c))) layout.Add(r, c, canvas, e.raw->At(r, c));
      }
    }
    told += layout.Told();
  }
  CellList bar("row 24 is not the prompt bar in all 80 columns");
  for (int c = 1; c <= kColumns; ++c) {
    const auto ch = static_cast<uint8_t>(c <= static_cast<int>(e.prompt.size()) ? e.prompt[c - 1] : ' ');
    const BbsCell want{ch, kPromptAttr};
    if (!door_test::LookAlike(want, caller.At(kPromptRow, c))) bar.Add(kPromptRow, c, want, caller.At(kPromptRow, c));
  }
  told += bar.Told();
  const int want_col = static_cast<int>(e.prompt.size()) + 1;
  if (caller.row() != kPromptRow || caller.col() != want_col || caller.attr() != kTextAttr) {
    char text[128];
    std::snprintf(text, sizeof text, "caller's cursor at row %d col %d in attr %02X, expected row %d col %d in %02X\n",
                  caller.row(), caller.col(), caller.attr(), kPromptRow, want_col, kTextAttr);
    told += text;
  }
  if (caller.ice() != e.ice) told += std::string("caller's terminal is ") + (e.ice ? "not " : "") + "in iCE mode\n";
  CellList mirror("the console differs from the caller's screen");
  for (int r = 1; r <= 25; ++r) {
    for (int c = 1; c <= kColumns; ++c) {
      if (!ConsoleShows(e, caller.At(r, c), console.At(r, c))) mirror.Add(r, c, caller.At(r, c), console.At(r, c));
    }
  }
  told += mirror.Told();
  if (console.row() != caller.row() || console.col() != caller.col()) {
    char text[96];
    std::snprintf(text, sizeof text, "console cursor at row %d col %d, caller's at row %d col %d\n", console.row(),
                  console.col(), caller.row(), caller.col());
    told += text;
  }
  return told;
}

// The expected window of the canvas, for failure messages.
std::string DumpView(const Expected& e) {
  std::string out;
  for (int r = 1; r <= kViewRows; ++r) {
    char number[8];
    std::snprintf(number, sizeof number, "%4d|", r);
    out += number;
    for (int c = 1; c <= kColumns; ++c) {
      const uint8_t ch = Wanted(e, r, c).ch;
      out += ch < 32 ? '^' : static_cast<char>(ch);
      if (ch < 32) out += static_cast<char>('@' + ch);
    }
    out += "|\n";
  }
  return out;
}

// A gallery of the pieces for one kind of caller at 38400 bps, with a
// sysop console, every piece tagged and the viewer started.
class ArtSession {
 public:
  ArtSession(std::vector<WildPiece> pieces, CallerKind kind) : pieces_(std::move(pieces)), kind_(kind) {
    dir_.Write("Murantix.cfg", "AnsiFileDirectory art\r\nMurantixHomeDirectory " + dir_.path() + "\r\n");
    if (kind == CallerKind::kAvatar) {
      // DOOR32.SYS names the emulation: 2 is AVATAR.
      dir_.Write(kDropFile32, "2\r\n0\r\n38400\r\nExampleBBS 1.0\r\n7\r\nAda Wexler\r\nPixel\r\n50\r\n45\r\n2\r\n1\r\n");
    } else {
      dir_.Write(kDropFile, program_test::DoorSys("38400", "50"));
    }
    dir_.Write("ansiinfo.ANS", "\x1b[1;1HArt information");
    dir_.Write("Murantix.ANS", std::string("\x1b[1;1H") + program_test::kMainMenuMark + " (T)ag (V)iew (Q)uit");
    mkdir((dir_ / "art").c_str(), 0755);
    std::vector<door_test::HandFile> files;
    for (const WildPiece& piece : pieces_) {
      dir_.Write("art/" + piece.name, piece.file);
      files.push_back({piece.name, piece.file});
    }
    dir_.Write("Murantix.dat", door_test::CatalogueOfFiles(files));
  }

  ::testing::AssertionResult Start(ProgramRun& run, program_test::SysopConsole& console) {
    console.Attach(run);
    std::vector<std::string> args = {dir_ / (kind_ == CallerKind::kAvatar ? kDropFile32 : kDropFile), "--stdio",
                                     console.Option()};
    if (kind_ == CallerKind::kUtf8) args.push_back("--utf8");
    if (!program_test::StartOnStdio(run, program_test::Transport::kSocketPair, dir_.path(), args)) {
      return ::testing::AssertionFailure() << "the door did not start";
    }
    // The terminal question, read off the screen: an AVATAR caller's colours are no ANSI.
    const bool asked = run.WaitUntil(
        [&] {
          BbsScreen screen({.kind = TerminalKind(kind_), .utf8 = kind_ == CallerKind::kUtf8});
          screen.Apply(run.output());
          for (int r = 1; r <= 25; ++r) {
            if (screen.Row(r).find("Rip  Ansi  Quit") != std::string::npos) return true;
          }
          return false;
        },
        kStepMs);
    if (!asked) return ::testing::AssertionFailure() << "no terminal question in " << Printable(run.output());
    if (!run.Send("a")) return ::testing::AssertionFailure() << "the line took no key";
    ::testing::AssertionResult step = program_test::AfterBytes(run, 0, program_test::kMainMenuMark, "t", kStepMs);
    if (!step) return step;
    const size_t mark = run.output().size();
    step = program_test::AfterBytes(run, mark, "Space to tag files", std::string(pieces_.size(), ' ') + "\r", kStepMs);
    if (!step) return step;
    const size_t listed = run.output().size();
    step = program_test::AfterBytes(run, listed, program_test::kMainMenuMark, "v", kStepMs);
    if (!step) return step;
    if (!run.WaitForBytesFrom(listed, Prompt(0), kStepMs)) {
      return ::testing::AssertionFailure() << "no prompt in " << Printable(run.output().substr(listed));
    }
    return ::testing::AssertionSuccess();
  }

  std::string Prompt(size_t index) const {
    return "  File: " + pieces_[index].name + "  (" + std::to_string(index + 1) + " of " +
           std::to_string(pieces_.size()) + ")     Space - continue          Q - quit ";
  }
  const std::vector<WildPiece>& pieces() const { return pieces_; }
  CallerKind kind() const { return kind_; }

  static constexpr char kDropFile[] = "DOOR.SYS";
  static constexpr char kDropFile32[] = "DOOR32.SYS";

 private:
  TempDir dir_;
  std::vector<WildPiece> pieces_;
  CallerKind kind_;
};

// Reads until the screens show what is expected, or until the door has
// been quiet for a while; the differences then (empty when none).
std::string Settle(ProgramRun& run, Screens& screens, const Expected& e) {
  using Clock = std::chrono::steady_clock;
  size_t seen = screens.Seen();
  auto changed = Clock::now();
  std::string told;
  run.WaitUntil(
      [&] {
        screens.Catch();
        told = Differences(screens, e);
        if (told.empty()) return true;
        if (screens.Seen() != seen) {
          seen = screens.Seen();
          changed = Clock::now();
        }
        return Clock::now() - changed > kQuiet;
      },
      kStepMs);
  return told;
}

struct Step {
  std::string name;
  std::string keys;  // each key is a move; the view follows all of them
};

// Views every piece of the session through its steps, a failure for each
// step whose screens are not as expected.
void ViewAll(ArtSession& session) {
  program_test::SysopConsole console;
  ASSERT_TRUE(console.ok());
  ProgramRun run;
  ASSERT_TRUE(session.Start(run, console));
  Screens screens(run, session.kind());
  const std::vector<WildPiece>& pieces = session.pieces();
  size_t mark = 0;
  for (size_t i = 0; i < pieces.size(); ++i) {
    const WildPiece& piece = pieces[i];
    const Canvas canvas(piece, TerminalKind(session.kind()));
    // A piece up to 80 columns wide is sent as it is, to a terminal that
    // reads code page 437 (a UTF-8 caller's gets it translated).
    BbsScreen raw({.kind = TerminalKind(session.kind())});
    raw.Apply(piece.art);
    Expected e{&canvas, FirstView(piece, canvas), session.Prompt(i), piece.ice, session.kind(),
               piece.width > kColumns ? nullptr : &raw};
    bool dumped = false;
    auto check = [&](const std::string& step) {
      const std::string told = Settle(run, screens, e);
      if (told.empty()) return;
      std::string message = std::string(KindName(session.kind())) + ", " + piece.name + " (" + piece.what + "), " +
                            step + ":\n" + told;
      if (!dumped) {
        message += "caller's screen:\n" + screens.caller().Dump(1, 25) + "expected rows 1-23:\n" + DumpView(e) +
                   "console:\n" + screens.console().Dump(1, 25);
        dumped = true;
      }
      ADD_FAILURE() << message;
    };
    check("after the first showing");

    mark = run.output().size();
    const BbsScreen before_window = screens.caller();
    std::vector<bool> covered(static_cast<size_t>(kViewRows * kColumns), false);
    ASSERT_TRUE(run.Send("i"));
    if (run.WaitForBytesFrom(mark, "SAUCE", kStepMs)) {
      Settle(run, screens, Expected{&canvas, View{-kMostRows, 1}, "", false});  // the window drawn whole
      // The cells the window changed are the ones its removal sends again.
      for (int r = 1; r <= kViewRows; ++r) {
        for (int c = 1; c <= kColumns; ++c) {
          covered[static_cast<size_t>((r - 1) * kColumns + c - 1)] = !(before_window.At(r, c) == screens.caller().At(r, c));
        }
      }
      e.resent = &covered;
      ASSERT_TRUE(run.Send("x"));
      check("after I and a key");
    } else {
      ADD_FAILURE() << KindName(session.kind()) << ", " << piece.name << ": no SAUCE window after I";
    }

    std::vector<Step> steps = {{"Home", kHome}, {"Down", kDown},         {"Down x2", kDown}, {"Down x3", kDown},
                               {"PgDn", kPageDown}, {"PgUp", kPageUp}, {"End", kEnd},      {"Up", kUp}};
    if (piece.width > kColumns) {
      steps = {{"Right", kRight}, {"Right x2", kRight}, {"Left", kLeft}, {"PgDn after panning", kPageDown},
               {"End after panning", kEnd}, {"Home after panning", kHome}, {"Down", kDown},
               {"Right x40", std::string()}, {"PgDn", kPageDown}, {"End", kEnd}, {"Up", kUp}};
      for (int k = 0; k < 40; ++k) steps[7].keys += kRight;
    }
    for (const Step& step : steps) {
      for (size_t at = 0; at < step.keys.size();) {
        const size_t next = step.keys.find('\x1b', at + 1);
        const std::string key = step.keys.substr(at, next == std::string::npos ? std::string::npos : next - at);
        const View before = e.view;
        e.view = AfterKey(canvas, e.view, key);
        // A key that moves the view draws it from the canvas; one that
        // cannot (Home at the top, any key on a piece the screen holds)
        // draws nothing and leaves the screen as it is.
        if (e.view.top != before.top || e.view.left != before.left) {
          e.raw = nullptr;
          e.resent = nullptr;
        }
        at = next == std::string::npos ? step.keys.size() : next;
      }
      ASSERT_TRUE(run.Send(step.keys));
      char where[48];
      std::snprintf(where, sizeof where, " (view row %d, column %d)", e.view.top, e.view.left);
      check("after " + step.name + where);
    }

    mark = run.output().size();
    ASSERT_TRUE(run.Send(" "));
    if (i + 1 < pieces.size()) {
      ASSERT_TRUE(run.WaitForBytesFrom(mark, session.Prompt(i + 1), kStepMs))
          << "no prompt for " << pieces[i + 1].name << " in " << Printable(run.output().substr(mark, 2000));
    }
  }
  ASSERT_TRUE(program_test::QuitFromMainMenu(run, mark));
}

std::vector<WildPiece> Corpus() {
  std::vector<WildPiece> pieces = door_test::WildArtCorpus();
  // A name with ".RIP" inside that is ANSI art by its last extension.
  WildPiece inner_rip = pieces[1];
  inner_rip.name = "PIX.RIP.ANS";
  inner_rip.what = "a name with .RIP inside, ANSI by its last extension; " + inner_rip.what;
  pieces.push_back(inner_rip);
  std::string why;
  for (WildPiece& piece : door_test::AnsiloveExamplePieces(cattool_test::AnsiloveExamples(&why))) {
    pieces.push_back(piece);
  }
  return pieces;
}

TEST(CallerSeesArt, AnsiCaller) {
  ArtSession session(Corpus(), CallerKind::kAnsi);
  ViewAll(session);
}

TEST(CallerSeesArt, AvatarCaller) {
  ArtSession session(Corpus(), CallerKind::kAvatar);
  ViewAll(session);
}

TEST(CallerSeesArt, Utf8Caller) {
  ArtSession session(Corpus(), CallerKind::kUtf8);
  ViewAll(session);
}

}  // namespace
