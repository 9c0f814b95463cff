/*
 * Checks how ParseCommandLine turns arguments into door settings, a result code and an error text.
 * Each case goes through Parse, which resets the door, puts a program name in front and returns
 * the result with the message. The settings themselves land in the global od_control, so a case
 * has to be checked before the next Parse clears them. Each test resets the door once more at its
 * end, so that no settings reach the next one.
 */
#include <string>
#include <vector>

#include "app/command_line.h"
#include "door/record/od_control.h"
#include "door/session/kernel.h"
#include "door/testing/reset_door.h"
#include "support/door_fixture.h"

namespace {

struct ParseRun {
  int result;
  std::string message;
};

// Takes the arguments by value because argv points into these strings, which must be writable and
// live until the call returns.
ParseRun Parse(std::vector<std::string> args) {
  door::ResetDoorForTest();
  // Done before any pointer is taken, since inserting moves the strings and would leave earlier
  // pointers dangling.
  args.insert(args.begin(), "murantix");
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  // As for main, the array ends with a null pointer that the count leaves out.
  argv.push_back(nullptr);
  char message[400];
  int result = ParseCommandLine(static_cast<int>(args.size()), argv.data(), message, sizeof message);
  return {result, message};
}

// The first argument that is no option becomes the path and later ones are dropped. After "--"
// even "-h" is a plain argument.
TEST(CommandLine, OptionsAnywhereAndTheFirstOtherArgument) {
  struct Case {
    std::vector<std::string> args;
    const char* path;
    OdLineKind kind;
    int handle;
    const char* device;
    const char* console;
  } cases[] = {
      {{}, "", OdLineKind::kAuto, 0, "", ""},
      {{"/bbs/node1"}, "/bbs/node1", OdLineKind::kAuto, 0, "", ""},
      {{"--stdio", "/bbs/node1", "ignored"}, "/bbs/node1", OdLineKind::kStdio, 0, "", ""},
      {{"/bbs/node1", "--socket=7"}, "/bbs/node1", OdLineKind::kSocket, 7, "", ""},
      {{"--connect=localhost:2323", "DOOR.SYS"}, "DOOR.SYS", OdLineKind::kTcp, 0, "localhost:2323", ""},
      {{"--tty=/dev/ttyS1", "--console=/dev/pts/3"}, "", OdLineKind::kTty, 0, "/dev/ttyS1", "/dev/pts/3"},
      {{"--", "--socket=abc"}, "--socket=abc", OdLineKind::kAuto, 0, "", ""},
      {{"--", "-h"}, "-h", OdLineKind::kAuto, 0, "", ""},
  };
  for (const Case& c : cases) {
    std::string trace;
    for (const std::string& a : c.args) trace += a + " ";
    SCOPED_TRACE(trace);
    ParseRun run = Parse(c.args);
    EXPECT_EQ(run.result, kCommandLineRun);
    EXPECT_STREQ(od_control.drop_file_path, c.path);
    EXPECT_EQ(od_control.line_kind, c.kind);
    EXPECT_EQ(od_control.line_handle, c.handle);
    EXPECT_STREQ(od_control.line_device, c.device);
    EXPECT_STREQ(od_control.console_device, c.console);
  }
  door::ResetDoorForTest();
}

// The flag combines with any line option but takes no value, and after "--" it is a path.
TEST(CommandLine, Utf8OptionMarksTheCallersTerminal) {
  struct Case {
    std::vector<std::string> args;
    uint8_t utf8;
    const char* path;
  } cases[] = {
      {{"/bbs/node1", "--stdio"}, 0, "/bbs/node1"},
      {{"--utf8", "/bbs/node1", "--stdio"}, 1, "/bbs/node1"},
      {{"/bbs/node1", "--socket=3", "--utf8"}, 1, "/bbs/node1"},
      {{"--", "--utf8"}, 0, "--utf8"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.back());
    ParseRun run = Parse(c.args);
    EXPECT_EQ(run.result, kCommandLineRun);
    EXPECT_EQ(od_control.caller_utf8, c.utf8);
    EXPECT_STREQ(od_control.drop_file_path, c.path);
  }
  EXPECT_EQ(Parse({"--utf8=yes"}).result, kCommandLineError);
  door::ResetDoorForTest();
}

TEST(CommandLine, FirstArgumentIsCutTo59Characters) {
  // One below the limit, the limit itself, one above and far above: 58 and 59 characters stay
  // whole, 60 and 10000 keep the first 59.
  for (size_t length : {58u, 59u, 60u, 10000u}) {
    SCOPED_TRACE(length);
    std::string arg(length, 'd');
    Parse({arg});
    EXPECT_EQ(std::string(od_control.drop_file_path), arg.substr(0, 59));
  }
  door::ResetDoorForTest();
}

TEST(CommandLine, HelpVersionAndMalformedOptions) {
  // Ports must lie between 1 and 65535, so 0 and 70000 are refused, and 99999999999 does not fit a
  // 32-bit handle. In each refused case the faulty argument stands last, which the message check
  // relies on.
  struct Case {
    std::vector<std::string> args;
    int result;
  } cases[] = {
      {{"--help"}, kCommandLineHelp},
      {{"path", "--version"}, kCommandLineVersion},
      {{"-h"}, kCommandLineHelp},
      {{"path", "-V"}, kCommandLineVersion},
      // One line option only: the second is refused.
      {{"--socket=3", "--stdio"}, kCommandLineError},
      {{"--stdio", "--stdio"}, kCommandLineError},
      {{"--tty=/dev/ttyS0", "node1", "--connect=host:23"}, kCommandLineError},
      {{"--socket=abc"}, kCommandLineError},
      {{"--socket="}, kCommandLineError},
      {{"--socket=-1"}, kCommandLineError},
      {{"--socket=99999999999"}, kCommandLineError},
      {{"--connect=nohost"}, kCommandLineError},
      {{"--connect=:23"}, kCommandLineError},
      {{"--connect=host:0"}, kCommandLineError},
      {{"--connect=host:70000"}, kCommandLineError},
      {{"--tty="}, kCommandLineError},
      {{"--tty=" + std::string(300, 't')}, kCommandLineError},
      {{"--console="}, kCommandLineError},
      {{"--stdio=1"}, kCommandLineError},
      {{"--sokcet=3"}, kCommandLineError},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.back().substr(0, 40));
    ParseRun run = Parse(c.args);
    EXPECT_EQ(run.result, c.result);
    if (c.result == kCommandLineError) {
      // The message has to name the refused argument. Its first 40 characters are enough, as the
      // 300-character device need not be quoted in full.
      EXPECT_NE(run.message.find(c.args.back().substr(0, 40)), std::string::npos) << run.message;
    }
  }
  door::ResetDoorForTest();
}

}  // namespace
