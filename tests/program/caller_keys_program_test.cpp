// Keys as today's terminals send them, typed by a scripted caller of
// build/murantix on an inherited telnet socket (--socket): cursor, paging and
// function keys in their CSI, SS3 and DOORWAY forms, and DEL for Backspace.
// A cursor key is one key everywhere: it starts nothing at the main menu,
// moves the listing's arrow, stores nothing in a description, and closes a
// window without moving the viewer on.
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/program_runner.h"
#include "support/catalogue_files.h"
#include "support/door_fixture.h"
#include "support/caller_screen.h"

namespace {

using door_test::CallerScreen;
using door_test::Printable;
using door_test::TempDir;
using program_test::AfterBytes;
using program_test::ChildSetup;
using program_test::Dump;
using program_test::kMainMenuMark;
using program_test::ProgramRun;
using program_test::ScreenOf;

const std::string kUp = "\x1b[A", kDown = "\x1b[B", kLeft = "\x1b[D", kRight = "\x1b[C";
const std::string kPageDown = "\x1b[6~", kF1 = "\x1bOP", kF2 = "\x1bOQ", kDel = "\x7f";
const std::string kDoorwayPageDown = std::string("\0Q", 2);
constexpr char kListingPrompt[] = "Space to tag files";

// Three small pieces, a caller with sysop rights, on a telnet socket.
class KeysGallery {
 public:
  KeysGallery() {
    dir_.Write("Murantix.cfg", "AnsiFileDirectory art\r\nMurantixHomeDirectory " + dir_.path() +
                                   "\r\nSysopAccessLevel 10\r\n");
    dir_.Write("DOOR.SYS", program_test::DoorSys("38400", "50"));
    dir_.Write("ansiinfo.ANS", "\x1b[1;1HArt information");
    dir_.Write("Murantix.ANS", std::string("\x1b[1;1H") + kMainMenuMark + " (T)ag (V)iew (D)ownload (Q)uit");
    mkdir((dir_ / "art").c_str(), 0755);
    std::vector<door_test::HandFile> files;
    for (const char* name : {"ONE.ANS", "TWO.ANS", "THREE.ANS"}) {
      const std::string art = std::string("\x1b[2;1HThis is piece ") + name + "\r\n";
      dir_.Write(std::string("art/") + name, art);
      files.push_back({name, art});
    }
    dir_.Write("Murantix.dat", door_test::CatalogueOfFiles(files));
  }

  bool Start(ProgramRun& run) const {
    int sv[2], err[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, sv) != 0 || pipe(err) != 0) return false;
    run.SetStream(ProgramRun::kCaller, sv[0]);
    run.SetKeysFd(sv[0]);
    run.SetStream(ProgramRun::kStderr, err[0]);
    run.Start(ChildSetup{dir_.path(), {"--socket=3", dir_ / "DOOR.SYS"}, {{3, sv[1]}, {2, err[1]}}, -1});
    close(sv[1]);
    close(err[1]);
    return run.started();
  }

  std::string Catalogue() const { return dir_.Read("Murantix.dat"); }

 private:
  TempDir dir_;
};

// The row of the listing's arrow on the caller's screen, 0 for none.
int ArrowRow(const CallerScreen& screen) {
  for (int row = 9; row <= 23; ++row) {
    if (screen.Text(row, 2, 2) == "->") return row;
  }
  return 0;
}

bool Shows(const CallerScreen& screen, const std::string& text) {
  for (int row = 1; row <= 25; ++row) {
    if (screen.Row(row).find(text) != std::string::npos) return true;
  }
  return false;
}

std::string ViewerPrompt(const std::string& name, int index) {
  return "  File: " + name + "  (" + std::to_string(index) + " of 2)";
}

size_t Count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

TEST(CallerKeys, CursorAndFunctionKeysAreOneKeyThroughTheWholeSession) {
  KeysGallery gallery;
  ProgramRun run;
  ASSERT_TRUE(gallery.Start(run));
  ASSERT_TRUE(program_test::ReachMainMenu(run));
  program_test::Caller caller(run);

  // At the main menu no cursor or function key is a menu letter (Left ends
  // in D, PgDn's DOORWAY scan code is Q): T is the first key that does anything.
  size_t mark = run.output().size();
  ASSERT_TRUE(run.Send(kLeft + kDown + kPageDown + kF2 + kDoorwayPageDown + "t"));
  ASSERT_TRUE(run.WaitForBytesFrom(mark, kListingPrompt, kStepMs)) << Printable(run.output().substr(mark));
  EXPECT_EQ(caller.TextSince(mark).find("No files tagged"), std::string::npos);
  EXPECT_TRUE(run.StreamOpen(ProgramRun::kCaller));

  // In the listing Down and Up move the arrow as D and U do.
  ASSERT_TRUE(caller.WaitScreen([](const CallerScreen& s) { return ArrowRow(s) == 9; }));
  ASSERT_TRUE(run.Send(kDown + kDown));
  ASSERT_TRUE(caller.WaitScreen([](const CallerScreen& s) { return ArrowRow(s) == 11; }))
      << Dump(caller.Screen());
  ASSERT_TRUE(run.Send(kUp + std::string("\x1bOA")));
  ASSERT_TRUE(caller.WaitScreen([](const CallerScreen& s) { return ArrowRow(s) == 9; })) << Dump(caller.Screen());

  // Tag the first two, then edit the third's description with cursor keys,
  // DEL and a function key among the letters: only the text is stored.
  ASSERT_TRUE(run.Send("  "));
  ASSERT_TRUE(caller.WaitScreen([](const CallerScreen& s) { return ArrowRow(s) == 11; }));
  mark = run.output().size();
  ASSERT_TRUE(run.Send("e\r"));  // E, then an empty speed answer keeps the speed
  ASSERT_TRUE(caller.WaitScreen([](const CallerScreen& s) { return s.row == 11 && s.col == 39; }))
      << Dump(caller.Screen());
  ASSERT_TRUE(run.Send("Cool artz" + kDel + kLeft + kLeft + "x" + kRight + kF1 + kDoorwayPageDown + "!\r"));
  ASSERT_TRUE(caller.WaitScreen([](const CallerScreen& s) { return s.Text(11, 39, 11) == "Cool artx! "; }))
      << Dump(caller.Screen());
  mark = run.output().size();
  ASSERT_TRUE(run.Send("\r"));  // leaving the page writes the edit
  ASSERT_TRUE(run.WaitForBytesFrom(mark, kMainMenuMark, kStepMs));
  EXPECT_EQ(door_test::CatalogueDescription(gallery.Catalogue(), 2), "Cool artx!");

  // In the viewer Down, PgDn (both forms) and F2 close the SAUCE window and
  // leave the viewer on the same piece: no next piece, no replay.
  mark = run.output().size();
  const size_t viewStart = mark;
  ASSERT_TRUE(run.Send("v"));
  ASSERT_TRUE(run.WaitForBytesFrom(mark, ViewerPrompt("ONE.ANS", 1), kStepMs));
  for (const std::string& key : {kDown, kPageDown, kDoorwayPageDown, kF2}) {
    SCOPED_TRACE(Printable(key));
    mark = run.output().size();
    ASSERT_TRUE(run.Send("i"));
    ASSERT_TRUE(run.WaitForBytesFrom(mark, "No SAUCE record", kStepMs));
    mark = run.output().size();
    ASSERT_TRUE(run.Send(key));
    ASSERT_TRUE(caller.WaitScreen([](const CallerScreen& s) { return !Shows(s, "No SAUCE record"); }))
        << Dump(caller.Screen());
    EXPECT_TRUE(Shows(caller.Screen(), "This is piece ONE.ANS")) << Dump(caller.Screen());
  }
  // F2 at the prompt itself does nothing either; Space goes on to the second piece.
  ASSERT_TRUE(run.Send(kF2 + kLeft + " "));
  ASSERT_TRUE(run.WaitForBytesFrom(mark, ViewerPrompt("TWO.ANS", 2), kStepMs)) << Printable(run.output().substr(mark));
  const std::string viewing = caller.TextSince(viewStart);
  EXPECT_EQ(Count(viewing, ViewerPrompt("ONE.ANS", 1)), 1u) << "the first piece was shown once";
  EXPECT_EQ(viewing.find("2400"), std::string::npos) << "no replay was started: " << viewing;
  mark = run.output().size();
  ASSERT_TRUE(run.Send("q"));
  EXPECT_TRUE(program_test::QuitFromMainMenu(run, mark));
}

}  // namespace
