// The activity log: path, session header in CR LF form, appending.
#include <cstring>
#include <string>

#include "support/mx_app_fixture.h"

namespace door_test {
namespace {

// Checks the activity log by its exact bytes: each test points the home directory somewhere, opens
// a session, and reads the file back. The home must be set before the session opens, because the
// log's path is built from it. The streams are closed before each read of the file.
class LogTest : public AppTest {
 protected:
  void OpenSession(const char* name, uint32_t bps, const door::LocalTime& when) {
    std::snprintf(od_control.caller_name, sizeof od_control.caller_name, "%s", name);
    od_control.caller_bps = bps;
    // Caller and clock are set before the log opens, since opening it writes the header from them.
    clock.SetLocalTime(when);
    OpenLog();
  }
};

TEST_F(LogTest, HeaderIsWrittenWithCrLfAndUnpaddedNumbers) {
  SetHome(dir.path());
  OpenSession("Jane Caller", 38400, {2024, 3, 7, 9, 5, 0});
  CloseAllStreams();
  // The day comes first and nothing is zero-padded: 7 March, 09:05 gives 7/3/2024 and 9:5.
  EXPECT_EQ(dir.Read("murantix.log"),
            "\r\n----------------------------------------"
            "\r\nJane Caller 38400 \r\n7/3/2024    9:5\r\n\r\n");
}

TEST_F(LogTest, TwoSessionsAppendTwoBlocks) {
  SetHome(dir.path());
  OpenSession("Jane Caller", 2400, {1994, 12, 21, 23, 59, 0});
  LogPrintf("\nError running %s\n", "/usr/bin/zip");
  CloseAllStreams();
  OpenSession("Sysop", 0, {1994, 12, 22, 0, 0, 0});
  CloseAllStreams();
  EXPECT_EQ(dir.Read("murantix.log"),
            "\r\n----------------------------------------\r\nJane Caller 2400 \r\n21/12/1994    23:59\r\n\r\n"
            "\r\nError running /usr/bin/zip\r\n"
            "\r\n----------------------------------------\r\nSysop 0 \r\n22/12/1994    0:0\r\n\r\n");
}

// Beside the catalogue, never in the root of the file system.
TEST_F(LogTest, PathIsInTheHomeDirectory) {
  char path[kLogPathSize];
  BuildLogPath(path, sizeof path);
  // With no home set, the bare name stands without a leading slash.
  EXPECT_STREQ(path, "murantix.log");
  SetHome("/srv/mx");
  BuildLogPath(path, sizeof path);
  EXPECT_STREQ(path, "/srv/mx/murantix.log");
}

TEST_F(LogTest, LongTextIsCutNotOverrun) {
  SetHome(dir.path());
  OpenSession("X", 0, {2000, 1, 1, 0, 0, 0});
  const std::string huge(5000, 'n');
  LogPrintf("\n%s\n", huge.c_str());
  LogPrintf("%s", "\nnext");
  CloseAllStreams();
  const std::string log = dir.Read("murantix.log");
  // The leading newline and the terminator take two of the kLogLineSize bytes, leaving size - 2
  // letters. The cut also drops the long line's closing newline, so the single CR LF before "next"
  // is that call's own.
  EXPECT_NE(log.find("\r\n" + std::string(kLogLineSize - 2, 'n') + "\r\nnext"), std::string::npos);
}

// The kit's texts: written as the program's own lines while the log is open,
// still appended after the orderly exits closed it (a drop file that could
// not be written back comes at the very end), nowhere before it was opened.
TEST_F(LogTest, TheKitsTextsReachTheLogThisSessionOpened) {
  SetHome(dir.path());
  LogDoorKitText("\nbefore the log\n");
  EXPECT_EQ(dir.Read("murantix.log"), "");
  OpenSession("X", 0, {2000, 1, 1, 0, 0, 0});
  LogDoorKitText("\nFile PIPE.ANS is a FIFO, not a plain file; passed over\n");
  CloseAllStreams();
  LogDoorKitText("\nCould not write back /bbs/DOOR.SYS: Not a directory\n");
  EXPECT_EQ(dir.Read("murantix.log"),
            "\r\n----------------------------------------\r\nX 0 \r\n1/1/2000    0:0\r\n\r\n"
            "\r\nFile PIPE.ANS is a FIFO, not a plain file; passed over\r\n"
            "\r\nCould not write back /bbs/DOOR.SYS: Not a directory\r\n");
}

TEST_F(LogTest, UnopenableLogIsFatal) {
  SetHome(dir / "no-such-home");
  ExpectFatal("Cannot open Logfile.  Murantix quits in confustion!", [this] { OpenSession("X", 38400, {}); });
}

}  // namespace
}  // namespace door_test
