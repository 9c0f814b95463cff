// A whole session of build/murantix --utf8 for a caller on a UTF-8 terminal:
// the menu, the listing, a sysop edit, the view of art with code page 437
// glyphs and pictures below 32, and a chat. Every byte the caller receives
// is UTF-8, each glyph arrives as its Unicode character in its place, and
// what the caller types in UTF-8 comes back as code page 437.
#include <sys/stat.h>

#include <functional>
#include <string>
#include <vector>

#include "door/testing/utf8_text.h"
#include "support/program_runner.h"
#include "support/catalogue_files.h"
#include "support/door_fixture.h"
#include "support/caller_screen.h"

namespace {

using door_test::CallerScreen;
using door::FirstNonUtf8;
using door_test::HandRecord;
using door_test::Printable;
using door_test::TempDir;
using program_test::Dump;
using program_test::ProgramRun;
using program_test::SysopConsole;

constexpr char kMenuKeys[] = "\xDA\xC4\xBF (T)ag \x10 (V)iew \x11 (Q)uit";  // row 4, column 20
constexpr char kHeaderText[] = "ART LISTING \xB0\xB1\xB2";               // row 3, column 5
// Row 6 of the art from column 10: blocks, shades, and the pictures below
// 32 and 127 that are no controls of the stream (^V and ^Y left out: the
// local screen takes them as AVATAR commands).
constexpr char kArtRow[] = "\xDB\xDB\xB2\xB1\xB0\xDC\xDF \x01\x02\x03\x04\x05\x06\x0B\x0E\x0F\x10\x11\x12\x13\x14\x15"
                           "\x17\x18\x1C\x1D\x1E\x1F\x7F";
constexpr char kDescription[] = "Caf\x82 \xB0\xB1\xB2 \x9C" "5";  // "Café ░▒▓ £5"

// The caller's terminal, reading UTF-8.
CallerScreen Utf8Screen(const std::string& bytes) {
  CallerScreen screen;
  screen.utf8 = true;
  screen.Apply(bytes, false);
  return screen;
}

bool WaitScreen(ProgramRun& run, const std::function<bool(const CallerScreen&)>& shows) {
  return run.WaitUntil([&] { return shows(Utf8Screen(run.output())); }, kStepMs);
}

bool ShowsMenu(const CallerScreen& s) {
  return s.Text(2, 20, 17) == "GALLERY MAIN MENU" && s.Text(4, 20, sizeof kMenuKeys - 1) == kMenuKeys;
}

class Utf8Gallery {
 public:
  Utf8Gallery() {
    mkdir((dir_ / "art").c_str(), 0755);
    dir_.Write("Murantix.cfg", "SysopAccessLevel 50\r\nAnsiFileDirectory " + (dir_ / "art") +
                                   "\r\nMurantixHomeDirectory " + dir_.path() + "\r\n");
    dir_.Write("Murantix.ANS", std::string("\x1b[0;1;33;44m\x1b[2;20HGALLERY MAIN MENU\x1b[0m\x1b[4;20H") + kMenuKeys);
    dir_.Write("ansiinfo.ANS", std::string("\x1b[0;32m\x1b[3;5H") + kHeaderText);
    dir_.Write("mxend.ANS", "\x1b[0;1;31m\x1b[12;30HTHANKS \x03");
    HandRecord art{};
    art.fileName = "ART01.ANS";
    art.size = 120;
    art.uploader = "Ada Wexler";
    art.description = kDescription;
    HandRecord plain = door_test::NamedRecord("ART02.ANS");
    catalogue_ = door_test::HandCatalogue({art, plain});
    dir_.Write("Murantix.dat", catalogue_);
    dir_.Write("art/ART01.ANS", std::string("\x1b[0;35m\x1b[5;10HPICTURE\x1b[6;10H\x1b[1;33m") + kArtRow +
                                    "\x1b[0m\r\n\x1b[7;10H\xC9\xCD\xBB\r\n");
    dir_.Write("art/ART02.ANS", "plain");
    dir_.Write("DOOR.SYS", program_test::DoorSys("38400", "50"));
  }
  const TempDir& dir() const { return dir_; }
  const std::string& catalogue() const { return catalogue_; }

 private:
  TempDir dir_;
  std::string catalogue_;
};

TEST(Utf8Caller, WholeSessionReachesTheCallerAsUtf8) {
  Utf8Gallery gallery;
  SysopConsole console;
  ASSERT_TRUE(console.ok());
  ProgramRun run;
  console.Attach(run);
  ASSERT_TRUE(program_test::StartOnStdio(run, program_test::Transport::kSocketPair, gallery.dir().path(),
                                         {"--stdio", "--utf8", gallery.dir() / "DOOR.SYS", console.Option()}));
  ASSERT_TRUE(program_test::ReachMainMenu(run));
  ASSERT_TRUE(WaitScreen(run, ShowsMenu)) << Dump(Utf8Screen(run.output()));

  // The listing: the header's shades and the description's letters.
  ASSERT_TRUE(run.Send("t"));
  ASSERT_TRUE(WaitScreen(run, [](const CallerScreen& s) {
    return s.Text(3, 5, sizeof kHeaderText - 1) == kHeaderText && s.Text(9, 7, 9) == "ART01.ANS" &&
           s.Text(9, 2, 2) == "->";
  })) << Dump(Utf8Screen(run.output()));
  EXPECT_EQ(Utf8Screen(run.output()).Text(9, 39, sizeof kDescription - 1), kDescription);
  EXPECT_NE(run.output().find("Café ░▒▓ £5"), std::string::npos);

  // A sysop edit typed in UTF-8. The description takes the blank to "z"
  // only: é comes in as its code page 437 key 130, which lies beyond that,
  // and is passed over as the same key from a code page 437 terminal is.
  ASSERT_TRUE(run.Send("e"));
  ASSERT_TRUE(WaitScreen(run, [](const CallerScreen& s) { return s.row == 9 && s.col == 27; }))
      << Dump(Utf8Screen(run.output()));
  ASSERT_TRUE(run.Send("\r"));
  ASSERT_TRUE(WaitScreen(run, [](const CallerScreen& s) { return s.row == 9 && s.col == 39; }))
      << Dump(Utf8Screen(run.output()));
  ASSERT_TRUE(run.Send("Caf\xC3\xA9 \xE2\x96\x88 night"));
  ASSERT_TRUE(WaitScreen(run, [](const CallerScreen& s) { return s.Text(9, 39, 10) == "Caf  night"; }))
      << Dump(Utf8Screen(run.output()));
  ASSERT_TRUE(run.Send("\r"));
  ASSERT_TRUE(WaitScreen(run, [](const CallerScreen& s) { return s.row == 9 && s.col == 1; }))
      << Dump(Utf8Screen(run.output()));
  ASSERT_TRUE(run.Send(" \r"));
  ASSERT_TRUE(WaitScreen(run, ShowsMenu)) << Dump(Utf8Screen(run.output()));
  EXPECT_EQ(door_test::CatalogueDescription(gallery.dir().Read("Murantix.dat"), 0), "Caf  night");

  // The art: every glyph in its cell, the pictures below 32 included.
  size_t mark = run.output().size();
  ASSERT_TRUE(run.Send("v"));
  const std::string prompt = "  File: ART01.ANS  (1 of 1)";
  ASSERT_TRUE(WaitScreen(run, [&](const CallerScreen& s) { return s.Text(24, 1, prompt.size()) == prompt; }))
      << Dump(Utf8Screen(run.output()));
  const CallerScreen view = Utf8Screen(run.output());
  EXPECT_EQ(view.Text(5, 10, 7), "PICTURE");
  EXPECT_EQ(view.Text(6, 10, sizeof kArtRow - 1), kArtRow) << Dump(view);
  EXPECT_EQ(view.Text(7, 10, 3), "\xC9\xCD\xBB");
  EXPECT_EQ(view.At(6, 10).attr, 0x0E);
  const std::string art = run.output().substr(mark);
  for (const char* glyph : {"██▓▒░▄▀", "☺☻♥♦♣♠♂♫☼►◄↕‼¶§↨↑∟↔▲▼⌂", "╔═╗"}) {
    EXPECT_NE(art.find(glyph), std::string::npos) << glyph << " in " << Printable(art);
  }
  ASSERT_TRUE(run.Send(" "));
  ASSERT_TRUE(WaitScreen(run, ShowsMenu)) << Dump(Utf8Screen(run.output()));

  // A chat: what the caller types in UTF-8 is echoed to both screens.
  mark = run.output().size();
  ASSERT_TRUE(run.SendConsole("\x1b" "c"));  // Alt-C
  ASSERT_TRUE(run.WaitUntil(
      [&] { return program_test::PlainText(run.output().substr(mark)).find("chat mode") != std::string::npos; },
      kStepMs))
      << Printable(run.output().substr(mark));
  ASSERT_TRUE(run.Send("\xC3\xA9t\xC3\xA9 \xE2\x96\x88\xE2\x82\xAC!"));
  ASSERT_TRUE(run.WaitUntil([&] { return run.output().find("été █!", mark) != std::string::npos; }, kStepMs))
      << Printable(run.output().substr(mark));
  program_test::Caller caller(run);
  ASSERT_TRUE(caller.WaitConsole([](const CallerScreen& s) {
    for (int r = 1; r <= 25; ++r) {
      if (s.Row(r).find("\x82t\x82 \xDB!") != std::string::npos) return true;
    }
    return false;
  })) << Dump(caller.Console());
  ASSERT_TRUE(run.SendConsole("\x1b"));  // a lone Esc ends the chat
  ASSERT_TRUE(WaitScreen(run, ShowsMenu)) << Dump(Utf8Screen(run.output()));

  ASSERT_TRUE(program_test::QuitFromMainMenu(run, 0));
  EXPECT_TRUE(Utf8Screen(run.output()).Text(12, 30, 8) == "THANKS \x03") << Dump(Utf8Screen(run.output()));

  // Nothing but UTF-8 from the first byte to the last.
  const size_t bad = FirstNonUtf8(run.output());
  EXPECT_EQ(bad, std::string::npos) << Printable(run.output().substr(bad == std::string::npos ? 0 : bad, 40));
  EXPECT_NE(run.output().find("\xE2\x96\x88"), std::string::npos) << "U+2588 FULL BLOCK";
}

// Utf8 in Murantix.cfg does the same for every caller of the gallery.
TEST(Utf8Caller, ConfigurationSwitchTurnsItOn) {
  Utf8Gallery gallery;
  gallery.dir().Write("Murantix.cfg", "Utf8 yes\r\nSysopAccessLevel 50\r\nAnsiFileDirectory " + (gallery.dir() / "art") +
                                          "\r\nMurantixHomeDirectory " + gallery.dir().path() + "\r\n");
  ProgramRun run;
  ASSERT_TRUE(program_test::StartOnStdio(run, program_test::Transport::kPipes, gallery.dir().path(),
                                         {"--stdio", gallery.dir() / "DOOR.SYS"}));
  ASSERT_TRUE(program_test::ReachMainMenu(run));
  ASSERT_TRUE(WaitScreen(run, ShowsMenu)) << Dump(Utf8Screen(run.output()));
  ASSERT_TRUE(program_test::QuitFromMainMenu(run, 0));
  EXPECT_EQ(FirstNonUtf8(run.output()), std::string::npos) << Printable(run.output());
  EXPECT_NE(run.output().find("┌─┐ (T)ag ► (V)iew ◄ (Q)uit"), std::string::npos) << Printable(run.output());
}

// Without either the caller gets code page 437 as it is in the files.
TEST(Utf8Caller, WithoutItCodePage437GoesOutAsItIs) {
  Utf8Gallery gallery;
  ProgramRun run;
  ASSERT_TRUE(program_test::StartOnStdio(run, program_test::Transport::kPipes, gallery.dir().path(),
                                         {"--stdio", gallery.dir() / "DOOR.SYS"}));
  ASSERT_TRUE(program_test::ReachMainMenu(run));
  ASSERT_TRUE(run.WaitForBytes(kMenuKeys, kStepMs)) << Printable(run.output());
  ASSERT_TRUE(program_test::QuitFromMainMenu(run, 0));
  EXPECT_EQ(run.output().find("\xE2\x94\x8C"), std::string::npos) << Printable(run.output());
}

}  // namespace
