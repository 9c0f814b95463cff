// Runs build/murantix as a BBS or a sysop would, in a temporary directory.
#include <sys/wait.h>

#include <string>
#include <vector>

#include "support/program_runner.h"
#include "support/door_fixture.h"

namespace {

using door_test::TempDir;
using program_test::DirectoryEntries;
using program_test::PipeResult;
using program_test::PtyRun;
using program_test::RunWithPipes;

// Starts the built door in fresh temporary directories and judges it by exit level, printed text
// and the files left behind. The quit test drives a pseudo-terminal: it waits for these texts,
// then sends keys. The other tests run the door on pipes to its end and read both output streams.
// Exit status is decoded only after the run is known to have ended by itself, not by timeout or
// signal.
const std::vector<std::string> kBanner = {"Murantix version 1.02",
                                          "You must have either Rip or Ansi enabled to use this program"};

TEST(Program, QuitAtTheTerminalQuestionEndsWithLevelOne) {
  for (const char* quit : {"Q", "q"}) {
    SCOPED_TRACE(quit);
    TempDir dir;
    PtyRun run(dir.path(), {});
    ASSERT_TRUE(run.started());
    if (!run.WaitForTexts(kBanner, 10000)) {
      FAIL() << "no banner:\n" << door_test::Printable(run.text());
    }
    // Neither byte is an answer, so the door must still be running when the 500 ms wait expires;
    // only then is the real quit key sent.
    run.Send("x1");
    EXPECT_FALSE(run.WaitForExit(500)) << "a key other than R, A or Q ended the program";
    run.Send(quit);
    ASSERT_TRUE(run.WaitForExit(5000));
    ASSERT_TRUE(WIFEXITED(run.status()));
    EXPECT_EQ(WEXITSTATUS(run.status()), 1);
    EXPECT_TRUE(DirectoryEntries(dir.path()).empty());
    EXPECT_TRUE(run.TermiosUnchanged());
  }
}

TEST(Program, HelpVersionAndBadOptions) {
  struct Case {
    std::vector<std::string> args;
    int code;
    const char* out;
    const char* err;
  } cases[] = {
      {{"--help"}, 0, "Usage: murantix", ""},
      {{"somewhere", "--version"}, 0, "Murantix version 1.02\n", ""},
      {{"--socket=abc"}, 1, "", "murantix: socket must be a descriptor number: --socket=abc"},
      {{"--connect=nohost"}, 1, "", "--connect=nohost"},
  };
  // Each row gets its own directory, so the empty listing at the end shows that this run left no
  // file.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.back());
    TempDir dir;
    PipeResult r = RunWithPipes(dir.path(), c.args, 10000);
    ASSERT_FALSE(r.timed_out);
    ASSERT_TRUE(WIFEXITED(r.status));
    EXPECT_EQ(WEXITSTATUS(r.status), c.code);
    // A substring search: the help row needs "Usage: murantix" somewhere in the output, not the
    // whole text.
    EXPECT_NE(r.out.find(c.out), std::string::npos) << r.out;
    EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
    EXPECT_TRUE(DirectoryEntries(dir.path()).empty());
  }
}

// Without a terminal nobody can answer a local session: a clear message and
// the door layer's start-up error level instead of a wait for keys.
TEST(Program, LocalSessionWithoutTerminalSaysSo) {
  TempDir dir;
  PipeResult r = RunWithPipes(dir.path(), {}, 10000);
  ASSERT_FALSE(r.timed_out);
  ASSERT_TRUE(WIFEXITED(r.status)) << "ended by signal " << WTERMSIG(r.status);
  // Level 0 alone would look like success, so the exact message below is what identifies the
  // start-up error.
  EXPECT_EQ(WEXITSTATUS(r.status), 0);
  EXPECT_EQ(r.out, "Critical Error [Door Kit]: No terminal for a local session.\n");
}

// A remote session needs a door information file.
TEST(Program, SocketThatIsNotOpenIsNoUart) {
  TempDir dir;
  dir.Write("DORINFO1.DEF",
            "Gallery BBS\r\nJo\r\nSysop\r\nCOM1\r\n38400 BAUD,N,8,1\r\n0\r\nAnn\r\nCaller\r\n"
            "Springfield\r\n1\r\n10\r\n60\r\n-1\r\n");
  // Unlike "abc" above, 99 is a well-formed number, so the run gets past option parsing and fails
  // in the door layer: level 0 and a message on standard output.
  PipeResult r = RunWithPipes(dir.path(), {"--socket=99", dir.path()}, 10000);
  ASSERT_FALSE(r.timed_out);
  ASSERT_TRUE(WIFEXITED(r.status));
  EXPECT_EQ(WEXITSTATUS(r.status), 0);
  EXPECT_EQ(r.out, "Critical Error [Door Kit]: No UART at specified port address.\n");
}

}  // namespace
