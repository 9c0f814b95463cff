// The main menu and the sysop menu: status words, dispatch, quitting.
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <string>

#include "support/gallery_fixture.h"

namespace door_test {
namespace {

class MenuTest : public GalleryTest {
 protected:
  void SetUp() override {
    GalleryTest::SetUp();
    dir.Write("Murantix.ANS", "MENU\r\n");
    dir.Write("mxend.ANS", "BYE");
  }
  // Runs the main menu until it ends the door; returns the exit code.
  int RunMenu() {
    return ExitCode([] { ProcessMenu(); });
  }
};

TEST_F(MenuTest, LocalModeStandsOnTheBottomMenuRow) {
  struct Case {
    bool rip;
    bool local;
    int row;
  } cases[] = {{false, true, 24}, {true, true, 23}, {false, false, 24}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "rip " << c.rip << " local " << c.local);
    Start(0, c.rip);
    if (!c.local) od_control.drop_file_kind = kDropDoorSys;
    keys.Type("q");
    EXPECT_EQ(RunMenu(), 0);
    ASSERT_EQ(keys.shots.size(), 1u);
    const door::LocalScreen& shown = keys.shots[0];
    EXPECT_EQ(Cells(shown, c.row, 69, 10), c.local ? "Local Mode" : std::string(10, ' '));
    if (c.local) {
      EXPECT_EQ(shown.At(c.row, 69).attr, 0x0E);
    }
    if (c.row == 23) {
      EXPECT_EQ(Cells(shown, 24, 69, 10), std::string(10, ' '));
    }
    Restart();
  }
}

TEST_F(MenuTest, SysopHintOnlyForASysopWithoutRip) {
  struct Case {
    int16_t sysop;
    bool rip;
    bool hint;
  } cases[] = {{1, false, true}, {1, true, false}, {0, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "sysop " << c.sysop << " rip " << c.rip);
    Start(38400, c.rip);
    nSysop = c.sysop;
    keys.Type("q");
    EXPECT_EQ(RunMenu(), 0);
    ASSERT_EQ(keys.shots.size(), 1u);
    const door::LocalScreen& shown = keys.shots[0];
    if (c.hint) {
      EXPECT_EQ(Cells(shown, 8, 60, 15), "Sysop Functions");
      EXPECT_EQ(shown.At(8, 60).attr, 0x0E);
      EXPECT_EQ(shown.At(8, 64).attr, 0x0E);
      EXPECT_EQ(shown.At(8, 65).attr, 0x07);
      EXPECT_EQ(shown.At(8, 74).attr, 0x07);
      EXPECT_NE(AllSent().find("\x1b[8;60H\x1b[0;1;33;40mSysop\x1b[0;37;40m Functions"), std::string::npos)
          << Printable(sent);
    } else {
      EXPECT_EQ(Cells(shown, 8, 60, 15), std::string(15, ' '));
      EXPECT_EQ(AllSent().find("Sysop"), std::string::npos) << Printable(sent);
    }
    Restart();
  }
}

TEST_F(MenuTest, QuitShowsTheClosingScreenOverTheMenuClosesTheLogAndReturns) {
  const std::string start = dir / "start";
  ASSERT_EQ(mkdir(start.c_str(), 0755), 0);
  std::snprintf(szCurrentDir, sizeof szCurrentDir, "%s", start.c_str());
  Start();
  OpenLog();
  ASSERT_NE(LOGFILE, nullptr);
  keys.Type("Q");
  EXPECT_EQ(RunMenu(), 0);
  EXPECT_EQ(LOGFILE, nullptr);
  char cwd[PATH_MAX];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  EXPECT_EQ(std::string(cwd), start);
  const std::string& out = AllSent();
  const size_t menu = out.find("MENU");
  const size_t bye = out.find("BYE");
  ASSERT_NE(menu, std::string::npos);
  ASSERT_NE(bye, std::string::npos);
  EXPECT_LT(out.rfind('\f'), menu);
  EXPECT_LT(menu, bye);
  EXPECT_EQ(out.substr(menu), "MENU\r\nBYE") << Printable(out);
}

TEST_F(MenuTest, EveryCommandReturnsToTheMenuDrawnAfresh) {
  dir.Write("instruct.ANS", "HELP");
  dir.Write("ansiinfo.ANS", "HEADER");
  dir.Write("mxansisy.ANS", "SYSMENU");
  dir.Write("Murantix.dat", "");
  struct Case {
    const char* keys;
    int16_t sysop;
    int menus;
    const char* shown;  // a text the command shows, or null
    int sysopMenus;
  } cases[] = {
      {"x1!q", 0, 1, nullptr, 0},                  // keys outside the list are ignored
      {"sQ", 0, 2, nullptr, 0},                    // S without sysop rights: drawn again
      {"sqq", 1, 2, nullptr, 1},                   // the sysop menu and back
      {"iZq", 0, 2, "HELP", 0},                    // instructions, then any key
      {"t\rq", 0, 2, "HEADER", 0},                 // the listing of an empty catalogue
      {"v q", 0, 2, "  No files tagged  (hit any key)  ", 0},
      {"U\rxDxq", 0, 3, "     No files tagged.    Hit any key", 0},  // upload and download come back
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    Start();
    nSysop = c.sysop;
    keys.Type(c.keys);
    EXPECT_EQ(RunMenu(), 0);
    EXPECT_EQ(keys.left(), 0u);
    const std::string& out = AllSent();
    EXPECT_EQ(Count(out, "MENU") - Count(out, "SYSMENU"), c.menus) << Printable(out);
    EXPECT_EQ(Count(out, "SYSMENU"), c.sysopMenus);
    if (c.shown != nullptr) {
      EXPECT_EQ(Count(out, c.shown), 1) << Printable(out);
    }
    Restart();
    dir.Write("instruct.ANS", "HELP");
    dir.Write("ansiinfo.ANS", "HEADER");
    dir.Write("mxansisy.ANS", "SYSMENU");
    dir.Write("Murantix.dat", "");
  }
}

TEST_F(MenuTest, SysopMenuTakesItsKeyWhileTheFileIsStillBeingSent) {
  // Longer than a piece of the display between its first line and the rest.
  dir.Write("mxansisy.ANS", "SYS1\r\n" + std::string(600, '.') + "\r\nSYS2\r\nSYS3\r\n");
  dir.Write("Murantix.dat", "");
  Start();
  nSysop = 1;
  keys.Type("s");
  keys.TypeAfter("SYS1", 1, "d");  // delete, while the menu is being sent
  keys.Type(" \r");                // past its explanation and its listing
  keys.TypeAfter("SYS1", 2, "q");  // back to the main menu, during the redraw
  keys.Type("q");
  EXPECT_EQ(RunMenu(), 0);
  const std::string& out = AllSent();
  EXPECT_EQ(Count(out, "SYS1"), 2) << Printable(out);
  EXPECT_EQ(Count(out, "SYS2"), 0) << Printable(out);
  EXPECT_EQ(Count(out, "MENU\r\n") - Count(out, "SYSMENU"), 2);
}

TEST_F(MenuTest, SysopMenuWithoutItsFileWaitsForOneOfItsKeys) {
  dir.Write("systruct.ANS", "SYSHELP");
  dir.Write("Murantix.dat", "");
  Start();
  nSysop = 1;
  // The import ends on a path it cannot enter; the deletion takes a key and leaves its listing.
  keys.Type("sxi a1\r d \rqq");
  EXPECT_EQ(RunMenu(), 0);
  EXPECT_EQ(keys.left(), 0u);
  const std::string& out = AllSent();
  EXPECT_EQ(Count(out, "SYSHELP"), 1);
  EXPECT_EQ(Count(out, "MENU"), 2);
  // The sysop instructions come on a cleared screen.
  EXPECT_LT(out.rfind('\f', out.find("SYSHELP")), out.find("SYSHELP"));
  EXPECT_GT(out.rfind('\f', out.find("SYSHELP")), out.find("MENU"));
}

}  // namespace
}  // namespace door_test
