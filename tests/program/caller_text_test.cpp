// Whole sessions of build/murantix that look at what a caller's terminal
// ends up showing: texts from the catalogue shown as they are, whatever
// colour-code characters they hold, and screens that clear on a VT-style
// terminal (which takes a form feed as a line feed) as on a BBS terminal.
#include <sys/stat.h>

#include <functional>
#include <string>
#include <vector>

#include "support/program_runner.h"
#include "support/catalogue_files.h"
#include "support/door_fixture.h"
#include "support/vt_screen.h"
#include "support/caller_screen.h"

namespace {

using door_test::CallerScreen;
using door_test::HandCatalogue;
using door_test::HandRecord;
using door_test::NamedRecord;
using door_test::Printable;
using door_test::TempDir;
using door_test::VtScreen;
using program_test::Caller;
using program_test::Dump;
using program_test::ProgramRun;
using program_test::ScreenOf;

constexpr char kPromptBar[] = "    Space to tag files   U=up   D=down   Enter=Continue    Q=quit    ";
constexpr char kMenuKeys[] = "(T)ag  (I)nstructions  (Q)uit";
constexpr char kHeaderText[] = "ART LISTING HEADER";
constexpr char kInstructionText[] = "HOW TO USE THIS GALLERY, LINE ";

// The main menu file: a frame of '#' round rows 1 to 20, full width, each
// row placed by a cursor move, and the title and keys inside it.
std::string FramedMenu() {
  std::string menu = "\x1b[0;1;33;44m";
  for (int row = 1; row <= 20; ++row) {
    menu += "\x1b[" + std::to_string(row) + ";1H";
    if (row == 1 || row == 20) {
      menu += std::string(80, '#');
    } else {
      menu += "#\x1b[" + std::to_string(row) + ";80H#";
    }
  }
  return menu + "\x1b[2;20H" + program_test::kMainMenuMark + "\x1b[0m\x1b[4;20H" + kMenuKeys;
}

// Instructions: a text line on each of rows 3 to 22.
std::string Instructions() {
  std::string text = "\x1b[0;36m";
  for (int row = 3; row <= 22; ++row) {
    text += "\x1b[" + std::to_string(row) + ";10H" + kInstructionText + std::to_string(row);
  }
  return text;
}

// A gallery in a temporary directory with the screen files above, an art
// directory and a catalogue of the records; the caller comes over a socket.
class TextGallery {
 public:
  explicit TextGallery(const std::vector<HandRecord>& records) {
    mkdir((dir_ / "art").c_str(), 0755);
    dir_.Write("Murantix.cfg", "SysopAccessLevel 100\r\nAnsiFileDirectory " + (dir_ / "art") +
                                   "\r\nMurantixHomeDirectory " + dir_.path() + "\r\n");
    dir_.Write("DOOR.SYS", program_test::DoorSys("38400", "50"));
    dir_.Write("Murantix.ANS", FramedMenu());
    dir_.Write("ansiinfo.ANS", std::string("\x1b[0;32m\x1b[3;5H") + kHeaderText);
    dir_.Write("instruct.ANS", Instructions());
    dir_.Write("Murantix.dat", HandCatalogue(records));
    for (const HandRecord& r : records) dir_.Write("art/" + r.fileName, "PICTURE " + r.fileName);
  }

  bool Start(ProgramRun& run) {
    return program_test::StartOnStdio(run, program_test::Transport::kSocketPair, dir_.path(),
                                      {"--stdio", dir_ / "DOOR.SYS"});
  }

 private:
  TempDir dir_;
};

VtScreen VtOf(const std::string& bytes) {
  VtScreen screen;
  screen.Apply(bytes);
  return screen;
}

// Reads until the VT-style terminal shows what shows() looks for.
bool WaitVt(ProgramRun& run, const std::function<bool(const VtScreen&)>& shows) {
  return run.WaitUntil([&] { return shows(VtOf(run.output())); }, kStepMs);
}

bool VtShowsMenu(const VtScreen& s) {
  return s.Text(2, 20, sizeof program_test::kMainMenuMark - 1) == program_test::kMainMenuMark &&
         s.Text(4, 20, sizeof kMenuKeys - 1) == kMenuKeys;
}

bool VtShowsListing(const VtScreen& s) {
  return s.Text(24, 1, sizeof kPromptBar - 1) == kPromptBar && s.Text(9, 2, 2) == "->";
}

bool ScreenShowsListing(const CallerScreen& s) {
  return s.Text(24, 1, sizeof kPromptBar - 1) == kPromptBar && s.Text(9, 2, 2) == "->";
}

// Rows of the screen that hold text, one of a set of texts, for failure messages.
std::vector<int> RowsHolding(const VtScreen& s, const std::vector<std::string>& texts) {
  std::vector<int> rows;
  for (int r = 1; r <= VtScreen::kRows; ++r) {
    for (const std::string& text : texts) {
      if (s.Row(r).find(text) != std::string::npos) {
        rows.push_back(r);
        break;
      }
    }
  }
  return rows;
}

// The VT-style terminal shows the same characters as a BBS terminal fed the
// same bytes: a clear left nothing behind on one that the other cleared.
::testing::AssertionResult SameAsBbsTerminal(const std::string& bytes) {
  const VtScreen vt = VtOf(bytes);
  const CallerScreen bbs = ScreenOf(bytes);
  for (int r = 1; r <= VtScreen::kRows; ++r) {
    if (vt.Row(r) != bbs.Row(r)) {
      return ::testing::AssertionFailure() << "row " << r << " differs; VT-style:\n"
                                           << vt.Dump() << "BBS:\n"
                                           << Dump(bbs);
    }
  }
  return ::testing::AssertionSuccess();
}

// ---------------------------------------------------------------------------
// A description holding the colour quote and the attribute prefix is listed
// whole, in the listing's grey, and leaves the colours of what follows alone;
// one holding terminal controls shows them as blanks.

TEST(CallerText, DescriptionWithColourCodesIsListedWhole) {
  std::vector<HandRecord> records = {NamedRecord("ME@P.ANS"), NamedRecord("TWO.ANS"), NamedRecord("Q`T.ANS"),
                                     NamedRecord("ESC.ANS")};
  records[0].description = "Mail `me@p.net` now";
  records[1].description = "`bright red` and @@ stay text";
  records[2].description = "one ` quote";
  records[3].description = "clear \x1b[2J\f here";  // controls are shown as blanks
  const std::vector<std::string> shown = {records[0].description, records[1].description, records[2].description,
                                          "clear  [2J  here"};
  TextGallery gallery(records);
  ProgramRun run;
  Caller caller(run);
  ASSERT_TRUE(gallery.Start(run));
  ASSERT_TRUE(program_test::ReachMainMenu(run));
  ASSERT_TRUE(caller.WaitScreen(
      [](const CallerScreen& s) { return s.Text(4, 20, sizeof kMenuKeys - 1) == kMenuKeys; }))
      << Dump(caller.Screen());

  ASSERT_TRUE(run.Send("T"));
  ASSERT_TRUE(caller.WaitScreen(ScreenShowsListing)) << Dump(caller.Screen());
  ASSERT_TRUE(WaitVt(run, VtShowsListing)) << VtOf(run.output()).Dump();
  const CallerScreen bbs = caller.Screen();
  const VtScreen vt = VtOf(run.output());
  for (size_t i = 0; i < records.size(); ++i) {
    SCOPED_TRACE(records[i].fileName);
    const int row = 9 + static_cast<int>(i);
    const std::string& text = shown[i];
    EXPECT_EQ(bbs.Text(row, 7, records[i].fileName.size()), records[i].fileName);
    EXPECT_EQ(bbs.Text(row, 39, text.size() + 1), text + " ") << Dump(bbs);
    EXPECT_EQ(vt.Text(row, 7, records[i].fileName.size()), records[i].fileName);
    EXPECT_EQ(vt.Text(row, 39, text.size() + 1), text + " ") << vt.Dump();
    // The description and the cleared cells after it, to the row's end, in grey on black.
    for (int col = 7; col <= 80; ++col) {
      EXPECT_EQ(bbs.At(row, col).attr, 0x07) << "BBS terminal, column " << col;
      EXPECT_EQ(vt.At(row, col).attr, 0x07) << "VT-style terminal, column " << col;
    }
  }
  for (int col = 1; col <= 80; ++col) {
    EXPECT_EQ(bbs.At(13, col).attr, 0x07) << "the row cleared after the last entry, column " << col;
    EXPECT_EQ(bbs.At(24, col).attr, 0x17) << "the prompt bar, column " << col;
  }
  EXPECT_EQ(bbs.At(9, 2).attr, 0x0F) << "the arrow";
  EXPECT_EQ(bbs.Text(3, 5, sizeof kHeaderText - 1), kHeaderText) << "the header was not cleared away\n" << Dump(bbs);

  const size_t mark = run.output().size();
  ASSERT_TRUE(run.Send("q"));
  ASSERT_TRUE(program_test::QuitFromMainMenu(run, mark));
}

// ---------------------------------------------------------------------------
// Every clear of the screen clears it on a VT-style terminal: the listing
// drawn after the framed menu, the menu drawn again after the listing, the
// instructions and the menu after them hold nothing of the screen before.

TEST(ScreenClear, VtStyleTerminalKeepsNothingOfTheScreenBefore) {
  TextGallery gallery({NamedRecord("ONE.ANS"), NamedRecord("TWO.ANS")});
  ProgramRun run;
  ASSERT_TRUE(gallery.Start(run));
  ASSERT_TRUE(program_test::ReachMainMenu(run));
  ASSERT_TRUE(WaitVt(run, VtShowsMenu)) << VtOf(run.output()).Dump();
  const std::vector<std::string> menu = {"#", program_test::kMainMenuMark, kMenuKeys};
  const std::vector<std::string> question = {"Rip  Ansi  Quit", "Murantix version"};
  VtScreen vt = VtOf(run.output());
  EXPECT_EQ(vt.Row(1), std::string(80, '#')) << "the frame is drawn whole\n" << vt.Dump();
  EXPECT_EQ(vt.Row(20), std::string(80, '#')) << vt.Dump();
  EXPECT_EQ(RowsHolding(vt, question), std::vector<int>{}) << "the terminal question is gone\n" << vt.Dump();
  EXPECT_TRUE(SameAsBbsTerminal(run.output()));

  size_t mark = run.output().size();
  ASSERT_TRUE(run.Send("T"));
  ASSERT_TRUE(WaitVt(run, VtShowsListing)) << VtOf(run.output()).Dump();
  vt = VtOf(run.output());
  EXPECT_EQ(RowsHolding(vt, menu), std::vector<int>{}) << "rows with the menu's text\n" << vt.Dump();
  EXPECT_EQ(vt.Text(3, 5, sizeof kHeaderText - 1), kHeaderText) << vt.Dump();
  EXPECT_EQ(vt.Text(10, 7, 7), "TWO.ANS") << vt.Dump();
  EXPECT_TRUE(SameAsBbsTerminal(run.output()));
  EXPECT_NE(run.output().find("\f\x1b[2J\x1b[H", mark), std::string::npos) << Printable(run.output().substr(mark));

  mark = run.output().size();
  ASSERT_TRUE(run.Send("q"));
  ASSERT_TRUE(run.WaitForBytesFrom(mark, kMenuKeys, kStepMs)) << Printable(run.output().substr(mark));
  vt = VtOf(run.output());
  const std::vector<std::string> listing = {kHeaderText, "ONE.ANS", "TWO.ANS", "Space to tag", "->"};
  EXPECT_EQ(RowsHolding(vt, listing), std::vector<int>{}) << "rows with the listing's text\n" << vt.Dump();
  EXPECT_TRUE(SameAsBbsTerminal(run.output()));

  mark = run.output().size();
  ASSERT_TRUE(run.Send("I"));
  ASSERT_TRUE(WaitVt(run, [](const VtScreen& s) {
    return s.Text(22, 10, sizeof kInstructionText + 1) == kInstructionText + std::string("22");
  })) << VtOf(run.output()).Dump();
  vt = VtOf(run.output());
  EXPECT_EQ(RowsHolding(vt, menu), std::vector<int>{}) << "rows with the menu's text\n" << vt.Dump();
  EXPECT_TRUE(SameAsBbsTerminal(run.output()));

  mark = run.output().size();
  ASSERT_TRUE(run.Send(" "));
  ASSERT_TRUE(run.WaitForBytesFrom(mark, kMenuKeys, kStepMs));
  vt = VtOf(run.output());
  EXPECT_TRUE(VtShowsMenu(vt)) << vt.Dump();
  EXPECT_EQ(RowsHolding(vt, {kInstructionText}), std::vector<int>{}) << "rows with the instructions\n" << vt.Dump();
  EXPECT_TRUE(SameAsBbsTerminal(run.output()));
  ASSERT_TRUE(program_test::QuitFromMainMenu(run, mark));
}

}  // namespace
