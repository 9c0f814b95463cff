/*
 * Runs do_exec and LaunchProgram on small shell scripts written into a temporary directory, then
 * compares the returned code, the files the scripts wrote and the bytes that reached the caller's
 * line or the console pipe. The fixture makes that directory current and puts its bin subdirectory
 * first in PATH, so programs are found by bare name. Each fixture test starts a session before its
 * first launch. One test swaps in a spawner that only records its arguments, and the last one
 * feeds ParseCommandTail directly, with no process at all.
 */
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "door/session/exec_launcher.h"
#include "support/console_pipe.h"
#include "support/door_fixture.h"

namespace {

using door_test::ConsolePipe;
using door_test::DoorTest;
using door_test::DrainWithoutWaiting;
using door_test::SavedVariable;
using door_test::TempDir;

class DoExec : public DoorTest {
 protected:
  void SetUp() override {
    DoorTest::SetUp();
    // A COMSPEC inherited from the tester's environment would choose the interpreter for batch
    // files; tests that want one set it themselves.
    unsetenv("COMSPEC");
    char buffer[PATH_MAX];
    // before_ stays empty when getcwd fails, and TearDown then does not try to go back.
    if (getcwd(buffer, sizeof buffer) != nullptr) before_ = buffer;
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    ASSERT_EQ(mkdir((dir / "bin").c_str(), 0755), 0);
    // bin comes first so that the scripts win over system programs of the same name; the system
    // directories stay because a script here calls tr.
    setenv("PATH", (dir / "bin" + ":/usr/bin:/bin").c_str(), 1);
  }
  void TearDown() override {
    // ADD_FAILURE records the problem without returning, so the base TearDown still runs. Going
    // back here also comes before dir is destroyed, since members outlive TearDown.
    if (!before_.empty() && chdir(before_.c_str()) != 0) ADD_FAILURE() << "cannot go back to " << before_;
    DoorTest::TearDown();
  }
  // Writes a shell script; executable unless told otherwise.
  void Script(const std::string& name, const std::string& body, mode_t mode = 0755) {
    dir.Write(name, "#!/bin/sh\n" + body + "\n");
    // chmod sets the mode exactly, whatever the umask did when the file was created.
    chmod((dir / name).c_str(), mode);
  }

  TempDir dir;
  SavedVariable comspec_{"COMSPEC"};
  SavedVariable path_{"PATH"};
  std::string before_;
};

// An exit status comes back unchanged, 0 to 255, while death by a signal gives 256 plus its
// number. So "exit 137", which a shell would also report for signal 9, stays distinct from a real
// kill -9, which gives 265.
TEST_F(DoExec, ResultsOfRunsAndFailures) {
  StartSession(38400);
  Script("bin/zero", "exit 0");
  Script("bin/one", "exit 1");
  Script("bin/top", "exit 255");
  Script("bin/like-a-signal", "exit 137");
  // $$ is the process id of the shell running the script, so the script kills itself.
  Script("bin/killed", "kill -9 $$");
  Script("bin/terminated", "kill -TERM $$");
  Script("bin/plain", "exit 0", 0644);
  // Executable but without a "#!" line: the kernel refuses it with ENOEXEC. A shell would go on to
  // read it as a script; here the expected result is kExecNotRunnable.
  dir.Write("bin/noscript", "no interpreter line");
  chmod((dir / "bin/noscript").c_str(), 0755);
  ASSERT_EQ(mkdir((dir / "bin/adir").c_str(), 0755), 0);
  Script("bin/name.with.dots", "exit 4");
  // Exists only without an extension, so the dotted.exe row shows that the extension is not
  // dropped to find a match.
  Script("bin/dotted", "exit 5");
  const std::string bin = dir / "bin";
  struct Case {
    std::string program;
    int want;
  } cases[] = {
      {"zero", 0},
      {"one", 1},
      {"top", 255},
      {"like-a-signal", 137},  // an exit status, however large, is no signal
      {"killed", 256 + 9},
      {"terminated", 256 + 15},
      {bin + "/one", 1},
      {" " + bin + "/zero ", 0},  // blanks around the name are no part of it
      {"name.with.dots", 4},
      {"dotted.exe", door::kExecNotFound},  // an extension must exist as written
      {"murantix-no-such-program", door::kExecNotFound},
      {bin + "/missing", door::kExecNotFound},
      {bin + "/adir", door::kExecNoFileName},
      {bin + "/", door::kExecNoFileName},
      {"plain", door::kExecNotRunnable},
      {bin + "/plain", door::kExecNotRunnable},
      {bin + "/noscript", door::kExecNotRunnable},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program);
    EXPECT_EQ(do_exec(c.program.c_str(), "", 0x17, 0xFFFF, nullptr), c.want);
  }
}

TEST_F(DoExec, PathIsSearchedInOrder) {
  StartSession(38400);
  ASSERT_EQ(mkdir((dir / "first").c_str(), 0755), 0);
  ASSERT_EQ(mkdir((dir / "second").c_str(), 0755), 0);
  Script("second/tool", "exit 22");
  Script("first/other", "exit 11");
  Script("second/other", "exit 12");
  Script("tool", "exit 99");  // the current directory is not searched
  // tool is missing from first, so the search goes on to second and gives 22; other is in both,
  // and first wins with 11. The slash ending the second entry must do no harm.
  setenv("PATH", (dir / "first" + ":" + dir / "second/").c_str(), 1);
  EXPECT_EQ(do_exec("tool", "", 0, 0, nullptr), 22);
  EXPECT_EQ(do_exec("other", "", 0, 0, nullptr), 11);
  // A name with a slash is taken as a path, so PATH plays no part.
  EXPECT_EQ(do_exec("./tool", "", 0, 0, nullptr), 99);
}

TEST_F(DoExec, BatchFilesRunThroughTheInterpreter) {
  StartSession(38400);
  // Not executable: a batch file is read by the interpreter.
  Script("bin/job.BAT", "echo \"$# $1 $2\" > job.out; exit 6", 0644);
  Script("bin/other.bat", "echo other > other.out; exit 7", 0644);
  Script("mixed.Bat", "exit 8", 0644);
  // Plain sh passes over the failing false and exits 0; sh -e stops there with 1. The result thus
  // tells whether COMSPEC's options reached the interpreter.
  Script("strict.bat", "false\nexit 0", 0644);
  struct Case {
    const char* program;
    const char* comspec;  // nullptr: unset
    int want;
  } cases[] = {
      {"job.BAT", nullptr, 6},
      {"job", nullptr, 6},    // without extension .BAT is tried
      {"other", nullptr, 7},  // and .bat
      {"./mixed.Bat", nullptr, 8},
      {"./strict.bat", nullptr, 0},
      {"./strict.bat", "/bin/sh -e", 1},      // COMSPEC's options come first
      {"./strict.bat", "C:\\COMMAND.COM", 0},  // naming nothing: /bin/sh
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.program) + " " + (c.comspec ? c.comspec : "(no COMSPEC)"));
    // The variable outlives a row, so each row sets it or clears it anew.
    if (c.comspec) {
      setenv("COMSPEC", c.comspec, 1);
    } else {
      unsetenv("COMSPEC");
    }
    EXPECT_EQ(do_exec(c.program, " first  second ", 0x17, 0xFFFF, nullptr), c.want);
  }
  // Both job rows write this file with ">", so it holds one line, not two. The tail " first
  // second " became exactly two arguments, its extra blanks dropped.
  EXPECT_EQ(dir.Read("job.out"), "2 first second\n");
  EXPECT_EQ(dir.Read("other.out"), "other\n");
}

TEST_F(DoExec, EmptyNameRunsTheInterpreter) {
  StartSession(38400);
  Script("inner.sh", "exit 9", 0644);
  // The tail becomes the interpreter's arguments, as in "sh inner.sh". The script needs no execute
  // permission because the shell only reads it.
  EXPECT_EQ(do_exec("", "inner.sh", 0, 0, nullptr), 9);
}

TEST_F(DoExec, RedirectionBothWays) {
  StartSession(38400);
  Script("bin/upper", "tr a-z A-Z");
  dir.Write("in.txt", "hello\n");
  // The rows depend on their order, since out.txt carries over: the third appends to what the
  // second left, and the two failing rows must leave it untouched. A missing input therefore has
  // to be noticed before the output is truncated.
  struct Case {
    const char* tail;
    int want;
    const char* out;  // what out.txt holds afterwards
  } cases[] = {
      {"<in.txt >out.txt", 0, "HELLO\n"},
      {" < in.txt  >  out.txt ", 0, "HELLO\n"},
      {"<in.txt >>out.txt", 0, "HELLO\nHELLO\n"},
      {"<missing.txt >out.txt", door::kExecRedirection, "HELLO\nHELLO\n"},
      {"<in.txt >", door::kExecRedirection, "HELLO\nHELLO\n"},
      {">out.txt", 0, ""},  // no input: /dev/null
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tail);
    EXPECT_EQ(do_exec("upper", c.tail, 0, 0, nullptr), c.want);
    EXPECT_EQ(dir.Read("out.txt"), c.out);
  }
  // Arguments stay apart from the redirections and are passed as written.
  Script("bin/args", "for a in \"$@\"; do echo \"[$a]\"; done");
  // No shell expands the tail: *.* and $HOME;x must arrive literally, and the redirection between
  // them is taken out.
  EXPECT_EQ(do_exec("args", " -a -ex ansi_dl.zip *.* >list.txt $HOME;x", 0, 0, nullptr), 0);
  EXPECT_EQ(dir.Read("list.txt"), "[-a]\n[-ex]\n[ansi_dl.zip]\n[*.*]\n[$HOME;x]\n");
}

TEST_F(DoExec, OutputGoesToTheConsoleNeverToTheCaller) {
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  // pair[0] is the door's end and pair[1] plays the caller, so anything the door sends can be read
  // from pair[1].
  std::unique_ptr<door::Line> caller = door::MakeStdioLine(pair[0], pair[0]);
  door::drivers().line = caller.get();
  StartSession(38400);
  const char kTyped[] = "typed by the caller\n";
  ASSERT_EQ(write(pair[1], kTyped, sizeof kTyped - 1), static_cast<ssize_t>(sizeof kTyped - 1));
  // The child reads its input and writes both of its outputs.
  Script("bin/noisy", "read x && echo \"read:$x\"; echo to-out; echo to-err >&2; exit 3");
  ConsolePipe console;
  EXPECT_EQ(door::LaunchProgram("noisy", "", nullptr, console.Fds()), 3);
  // Had the child got the caller's input, this would start with "read:typed by the caller". Its
  // read fails instead, and && skips the echo.
  EXPECT_EQ(console.Read(), "to-out\nto-err\n");
  EXPECT_EQ(DrainWithoutWaiting(pair[1]), "");
  // Without a console the output goes nowhere; the typed bytes are still the door's.
  EXPECT_EQ(do_exec("noisy", "", 0x17, 0xFFFF, nullptr), 3);
  EXPECT_EQ(DrainWithoutWaiting(pair[1]), "");
  // The first typed byte is still waiting, so neither run consumed it.
  EXPECT_EQ(od_get_key(false), 't');
  // The drivers hold a plain pointer, so the fixture's line goes back in before the caller's line
  // is freed.
  door::drivers().line = &line;
  caller.reset();
  close(pair[0]);
  close(pair[1]);
}

TEST_F(DoExec, LoopbackCallerReceivesNothing) {
  StartSession(38400);
  Script("bin/noisy", "echo to-out; echo to-err >&2");
  ConsolePipe console;
  EXPECT_EQ(door::LaunchProgram("noisy", "", nullptr, console.Fds()), 0);
  EXPECT_EQ(console.Read(), "to-out\nto-err\n");
  EXPECT_EQ(Sent(), "");
}

// Plays a child and notes what it was given.
class RecordingSpawner final : public door::Spawner {
 public:
  int Run(const char* path, char* const argv[], char* const[], const door::ChildStdio& given) override {
    this->path = path;
    // The list ends at a null pointer. Words are appended to the member without clearing it, so a
    // second Run adds to the first; the test compares argv after one run only.
    for (char* const* a = argv; *a != nullptr; ++a) this->argv.emplace_back(*a);
    stdio = given;
    // Time passes while the child runs, so a time_left that followed the clock would show.
    if (clock != nullptr) clock->Advance(5 * 60 * 1000);
    // Set last, so that no earlier call in Run can overwrite it before the launcher looks.
    errno = run_errno;
    return result;
  }
  std::string path;
  std::vector<std::string> argv;
  door::ChildStdio stdio;
  door::TestClock* clock = nullptr;
  int result = 0;
  int run_errno = 0;
};

TEST_F(DoExec, SessionIsLeftAsItIs) {
  RecordingSpawner fake;
  fake.clock = &clock;
  door::drivers().spawner = &fake;
  StartSession(38400);
  screen.WriteString("kept on screen");
  const int16_t time_left = od_control.time_left;
  Script("bin/pkzip", "exit 0");
  fake.result = 12;
  EXPECT_EQ(do_exec("pkzip", " -a -ex ansi_dl.zip *.*", 0x17, 0xFFFF, nullptr), 12);
  EXPECT_EQ(fake.path, dir / "bin/pkzip");
  EXPECT_EQ(fake.argv, (std::vector<std::string>{dir / "bin/pkzip", "-a", "-ex", "ansi_dl.zip", "*.*"}));
  EXPECT_EQ(fake.stdio.in, door::kChildNull);
  EXPECT_EQ(fake.stdio.out, door::kChildNull);
  EXPECT_EQ(fake.stdio.err, door::kChildNull);
  EXPECT_EQ(od_control.time_left, time_left);
  EXPECT_EQ(ScreenRow(1).substr(0, 14), "kept on screen");
  // A spawner that only knows Run: a failed start keeps its reason.
  fake.result = -1;
  // With a result of -1 errno decides: ENOEXEC means the file cannot be run, ENOMEM that the start
  // failed.
  fake.run_errno = ENOEXEC;
  EXPECT_EQ(do_exec("pkzip", "", 0, 0, nullptr), door::kExecNotRunnable);
  fake.run_errno = ENOMEM;
  EXPECT_EQ(do_exec("pkzip", "", 0, 0, nullptr), door::kExecStartFailed);
  // fake is local to this test, so the pointer to it is cleared before it goes.
  door::drivers().spawner = nullptr;
}

// A redirection may stand between words and its file name may touch the sign or follow it: "x <in
// >out y" leaves the words x and y. A sign with no name after it, as in "x <", makes the parse
// fail.
TEST(CommandTail, WordsAndRedirections) {
  struct Case {
    const char* tail;
    bool ok;
    std::vector<std::string> words;
    const char* input;
    const char* output;
  } cases[] = {
      {"", true, {}, "", ""},
      {" e  UPLOAD.ZIP ", true, {"e", "UPLOAD.ZIP"}, "", ""},
      {"\ta\tb", true, {"a", "b"}, "", ""},
      {"x <in >out y", true, {"x", "y"}, "in", "out"},
      {"x < in > out", true, {"x"}, "in", "out"},
      {"<a <b", true, {}, "b", ""},  // the last one counts
      {"x <", false, {}, "", ""},
      {"a>b", true, {"a>b"}, "", ""},  // only at the start of a word
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tail);
    door::CommandTail parsed;
    EXPECT_EQ(door::ParseCommandTail(c.tail, &parsed), c.ok);
    // After a failed parse only the return value is checked; the contents of parsed are left open.
    if (!c.ok) continue;
    EXPECT_EQ(parsed.words, c.words);
    EXPECT_EQ(parsed.input, c.input);
    EXPECT_EQ(parsed.output, c.output);
  }
}

}  // namespace
