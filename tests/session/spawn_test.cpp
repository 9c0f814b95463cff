/*
 * Checks what od_spawn, od_spawnvpe and the sysop's shell key do around a child: time charged,
 * screen, keys, line and directory. Most tests use FakeSpawner, which notes the call, runs a test
 * function in place of the child and moves the clock on by the child's running time. That function
 * sees the session as the child would, and the checks after the call see what was put back. The
 * last tests run real shells, one of them talking over a socket pair. FindProgram, the search
 * through PATH, is tested directly.
 */
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "door/session/spawn_internal.h"
#include "door/session/supervisor_state.h"
#include "door/terminal/key_queue.h"
#include "support/door_fixture.h"

namespace {

using door_test::DoorTest;
using door_test::SavedVariable;
using door_test::Printable;
using door_test::TempDir;

// Plays a child: notes how it was started, lets the test look at the
// session meanwhile, and takes the time the test chose.
class FakeSpawner final : public door::Spawner {
 public:
  // The arguments are copied into strings, because the caller's argv need not outlive Run.
  struct Call {
    std::string path;
    std::vector<std::string> argv;
    door::ChildStdio stdio;
  };
  // The call is noted first, then the test function looks at the session, and only then does the
  // clock move. errno is set last so that nothing in between can change what the caller finds. The
  // environment passed in is not noted.
  int Run(const char* path, char* const argv[], char* const[], const door::ChildStdio& stdio) override {
    Call call{path, {}, stdio};
    for (char* const* a = argv; *a != nullptr; ++a) call.argv.emplace_back(*a);
    calls.push_back(call);
    if (during) during();
    if (clock != nullptr) clock->Advance(millis);
    errno = run_errno;
    return result;
  }
  std::vector<Call> calls;
  std::function<void()> during;
  door::TestClock* clock = nullptr;
  int64_t millis = 0;
  int result = 0;
  int run_errno = 0;
};

// Gives an empty string on failure, which matches no real directory.
std::string CurrentDirectory() {
  char buffer[PATH_MAX];
  return getcwd(buffer, sizeof buffer) != nullptr ? buffer : "";
}

class Spawn : public DoorTest {
 protected:
  void SetUp() override {
    DoorTest::SetUp();
    // The saved variables are members, built before SetUp runs, so they see the environment as it
    // was before this. Tests then start with /bin/sh as the interpreter.
    unsetenv("COMSPEC");
    unsetenv("SHELL");  // the sysop's shell falls back to it
    fake.clock = &clock;
  }
  // Call this before spawning; a test that leaves it out starts real processes.
  void UseFake() { door::drivers().spawner = &fake; }

  SavedVariable comspec_{"COMSPEC"};
  SavedVariable shell_{"SHELL"};
  SavedVariable path_{"PATH"};
  FakeSpawner fake;
};

TEST_F(Spawn, ProgramIsChargedItsWholeMinutesOnce) {
  UseFake();
  StartSession(38400);
  // 340 seconds hold 5 whole minutes, so 60 minutes become 55. The 40 seconds left over are not
  // charged at the return.
  fake.millis = (5 * 60 + 40) * 1000;
  const int64_t tick = door::supervisor().next_minute;
  EXPECT_EQ(od_spawn("sz -b file.zip"), 1);
  ASSERT_EQ(fake.calls.size(), 1u);
  EXPECT_EQ(fake.calls[0].path, "/bin/sh");
  EXPECT_EQ(fake.calls[0].argv, (std::vector<std::string>{"/bin/sh", "-c", "sz -b file.zip"}));
  EXPECT_EQ(od_control.time_left, 55);
  EXPECT_EQ(door::supervisor().last_activity, clock.Seconds());

  // The countdown goes on from the return: the next tick comes as far after
  // it as it would have come after the start.
  EXPECT_EQ(door::supervisor().next_minute, tick + 340);
  od_kernel();
  EXPECT_EQ(od_control.time_left, 55);
  // Stops one second short of the moved tick, where nothing may be charged yet. The next second
  // reaches it and takes the time from 55 to 54.
  clock.Advance((tick + 340 - clock.Seconds()) * 1000 - 1000);
  od_kernel();
  EXPECT_EQ(od_control.time_left, 55);
  clock.Advance(1000);
  od_kernel();
  EXPECT_EQ(od_control.time_left, 54);
}

TEST_F(Spawn, SysopShellCostsTheCallerNothing) {
  UseFake();
  StartSession(38400);
  // Static so that the hooks, lambdas without captures, can reach it. It is cleared because it
  // would keep its entries if the test ran again in the same process.
  static std::vector<std::string> events;
  events.clear();
  od_control.before_shell_hook = [] { events.push_back(door::supervisor().hook_running ? "before (hook)" : "before"); };
  od_control.after_shell_hook = [] { events.push_back(door::supervisor().hook_running ? "after (hook)" : "after"); };
  fake.millis = 10 * 60 * 1000;
  std::string sent_before_child;
  // Takes what was sent before the child started. The later call to Sent returns only what
  // followed, so the two messages can be checked apart.
  fake.during = [&] { sent_before_child = Sent(); };
  const int64_t tick = door::supervisor().next_minute;
  keyboard.Push(door::kKeyAltJ);
  // -1 means that od_kernel returned without ending the program.
  EXPECT_EQ(ExitCode([] { od_kernel(); }), -1);

  EXPECT_EQ(events, (std::vector<std::string>{"before (hook)", "after (hook)"}));
  EXPECT_EQ(Printable(sent_before_child), Printable("\n\rPlease wait a moment...\n\r"));
  EXPECT_EQ(Printable(Sent()), Printable("\n\r...Thanks for waiting\n\r\n\r"));
  ASSERT_EQ(fake.calls.size(), 1u);
  EXPECT_EQ(fake.calls[0].argv, (std::vector<std::string>{"/bin/sh"}));
  // Without a console of its own the shell gets nothing: never the caller's line.
  EXPECT_EQ(fake.calls[0].stdio.in, door::kChildNull);
  EXPECT_EQ(fake.calls[0].stdio.out, door::kChildNull);
  EXPECT_EQ(fake.calls[0].stdio.err, door::kChildNull);
  EXPECT_EQ(od_control.time_left, 60);
  // The tick moves by the full 600 seconds away, so none of the ten minutes is charged later
  // either.
  EXPECT_EQ(door::supervisor().next_minute, tick + 600);
  EXPECT_FALSE(door::supervisor().shell_running);
  EXPECT_EQ(ExitCode([] { od_kernel(); }), -1);  // no inactivity after ten minutes away
}

TEST_F(Spawn, ShellTakesComspecWhenItNamesAProgram) {
  UseFake();
  TempDir dir;
  dir.Write("myshell", "#!/bin/sh\n");
  chmod((dir / "myshell").c_str(), 0755);
  StartSession(0);
  // The second value is a DOS path that names nothing here, so the shell falls back to /bin/sh.
  struct Case {
    std::string comspec;
    std::string run;
  } cases[] = {{dir / "myshell", dir / "myshell"}, {"C:\\COMMAND.COM", "/bin/sh"}};
  for (const Case& c : cases) {
    // Each pass must start exactly one child, so the record of the pass before is dropped.
    fake.calls.clear();
    setenv("COMSPEC", c.comspec.c_str(), 1);
    keyboard.Push(door::kKeyAltJ);
    od_kernel();
    ASSERT_EQ(fake.calls.size(), 1u) << c.comspec;
    EXPECT_EQ(fake.calls[0].path, c.run);
  }
}

TEST_F(Spawn, LocalScreenIsGivenToTheChildAndPutBack) {
  UseFake();
  StartSession(38400);
  screen.SetCursor(5, 3);
  screen.SetAttribute(0x1E);
  screen.WriteString("before");
  const std::string row24 = ScreenRow(24);
  // Starts as false so that the test fails if the child never runs. The function sets it to true
  // and lets any cell out of place clear it.
  bool blank = false;
  door::Rect window{};
  uint8_t attribute = 0;
  fake.during = [&] {
    blank = true;
    for (int row = 1; row <= 25; ++row) blank = blank && ScreenRow(row) == std::string(80, ' ') && screen.At(row, 80).attr == 7;
    window = screen.Window();
    attribute = screen.Attribute();
  };
  EXPECT_EQ(od_spawn("true"), 1);
  EXPECT_TRUE(blank);
  EXPECT_EQ(window.bottom, 25);
  EXPECT_EQ(attribute, 0x07);
  // ScreenRow gives a string counted from 0, so column 3 of the screen is index 2.
  EXPECT_EQ(ScreenRow(5).substr(2, 6), "before");
  EXPECT_EQ(screen.At(5, 3).attr, 0x1E);
  EXPECT_EQ(ScreenRow(24), row24);
  EXPECT_EQ(screen.Window().bottom, 23);
  EXPECT_EQ(screen.ScreenRow(), 5);
  // The cursor was set to column 3 and "before" has six characters: 3 + 6 = 9.
  EXPECT_EQ(screen.ScreenColumn(), 9);
  EXPECT_EQ(screen.Attribute(), 0x1E);
}

TEST_F(Spawn, KeysTypedDuringTheChildAreDiscarded) {
  UseFake();
  StartSession(38400);
  // One key is waiting before the child starts and others come in during it, on the local keyboard
  // and from the caller. All of them must go.
  door::QueueKey('q', false);
  fake.during = [&] {
    keyboard.Type("abc");
    line.Inject("xyz");
  };
  EXPECT_EQ(od_spawn("rz"), 1);
  EXPECT_TRUE(door::key_queue().Empty());
  // Gives the door a chance to fetch input still held by the keyboard or the line. The check just
  // before looked only at the queue.
  od_kernel();
  EXPECT_TRUE(door::key_queue().Empty());
  EXPECT_EQ(keyboard.size(), 0u);
}

// A line that notes being lent to the child.
class LendingLine final : public door::Line {
 public:
  bool released = false;
  int releases = 0, reacquires = 0;
  void Release() override {
    released = true;
    ++releases;
  }
  void Reacquire() override {
    released = false;
    ++reacquires;
  }
  std::string sent;
  // Writes that take nothing keep the text pending until od_spawn, which has to repeat its
  // attempts before it lends the line.
  int stalls = 2;  // a slow caller: the first writes take nothing

 protected:
  ssize_t RawWrite(const uint8_t* data, size_t n) override {
    if (stalls > 0) {
      --stalls;
      return 0;
    }
    sent.append(reinterpret_cast<const char*>(data), n);
    return static_cast<ssize_t>(n);
  }
  ssize_t RawRead(uint8_t*, size_t) override { return 0; }
};

TEST_F(Spawn, LineIsDrainedAndLentToTheChild) {
  UseFake();
  LendingLine lending;
  door::drivers().line = &lending;
  StartSession(38400);
  od_disp_str("some output still on its way to the caller");
  bool released = false;
  size_t pending = 99;
  fake.during = [&] {
    released = lending.released;
    pending = lending.Pending();
  };
  // Without pending output here the test would pass even if od_spawn drained nothing.
  ASSERT_GT(lending.Pending(), 0u);
  EXPECT_EQ(od_spawn("sz x"), 1);
  EXPECT_TRUE(released);
  // The queue must be empty while the child has the line, or the door's own text would reach the
  // caller after the child's output.
  EXPECT_EQ(pending, 0u);
  EXPECT_EQ(lending.sent, "some output still on its way to the caller");
  EXPECT_EQ(lending.releases, 1);
  EXPECT_EQ(lending.reacquires, 1);
  EXPECT_FALSE(lending.released);
  // The driver only points at the local object, so it must be turned back before that object is
  // destroyed.
  door::drivers().line = &line;
}

TEST_F(Spawn, DirectoryIsPutBack) {
  UseFake();
  StartSession(0);
  TempDir dir;
  const std::string before = CurrentDirectory();
  ASSERT_EQ(chdir(dir.path().c_str()), 0);
  // Changes the door's own directory, which a separate process could not do, and so tests that
  // od_spawn puts it back.
  fake.during = [] { EXPECT_EQ(chdir("/"), 0); };
  EXPECT_EQ(od_spawn("cd /"), 1);
  EXPECT_EQ(CurrentDirectory(), dir.path());
  // The directory belongs to the whole process: later tests should not inherit it, nor should it
  // stay inside the temporary one.
  ASSERT_EQ(chdir(before.c_str()), 0);
}

TEST_F(Spawn, WhatCannotBeRunRunsNothing) {
  UseFake();
  StartSession(38400);
  char name[] = "murantix-no-such-program";
  char* argv[] = {name, nullptr};
  screen.WriteString("kept");
  door::QueueKey('k', false);
  // Cleared so that the value checked below must come from this call.
  errno = 0;
  EXPECT_EQ(od_spawnvpe(0, name, argv, nullptr), -1);
  EXPECT_EQ(errno, ENOENT);
  char sh[] = "/bin/sh";
  char* sh_argv[] = {sh, nullptr};
  // The program exists this time, so the refusal comes from the mode argument, and errno tells the
  // two cases apart.
  EXPECT_EQ(od_spawnvpe(1, sh, sh_argv, nullptr), -1);
  EXPECT_EQ(errno, EINVAL);
  EXPECT_TRUE(fake.calls.empty());
  // The waiting key and the screen text survive: the checks come before anything is discarded or
  // cleared for a child.
  EXPECT_FALSE(door::key_queue().Empty());
  EXPECT_EQ(ScreenRow(1).substr(0, 4), "kept");
}

TEST_F(Spawn, InterpreterChoiceAndResult) {
  UseFake();
  TempDir dir;
  dir.Write("plain", "not a program");
  dir.Write("interp", "#!/bin/sh\n");
  chmod((dir / "interp").c_str(), 0755);
  StartSession(0);
  // The result tells whether the interpreter started, not how the commands fared: a child result
  // of 7 still gives 1, and -1 gives 0. An empty run means that no child may be started. A COMSPEC
  // naming a missing file falls back to /bin/sh, but one naming a file that cannot be run gives 0
  // without trying another.
  struct Case {
    const char* name;
    std::optional<std::string> comspec;
    int child_result;
    int child_errno;
    int want;
    std::optional<std::string> run;
  } cases[] = {
      {"no COMSPEC", std::nullopt, 0, 0, 1, "/bin/sh"},
      {"COMSPEC names a program", dir / "interp", 0, 0, 1, dir / "interp"},
      {"COMSPEC names nothing", dir / "missing", 0, 0, 1, "/bin/sh"},
      {"COMSPEC cannot be run", dir / "plain", 0, 0, 0, std::nullopt},
      {"the commands failed", std::nullopt, 7, 0, 1, "/bin/sh"},
      {"the interpreter did not start", std::nullopt, -1, ENOEXEC, 0, "/bin/sh"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fake.calls.clear();
    fake.result = c.child_result;
    fake.run_errno = c.child_errno;
    if (c.comspec) {
      setenv("COMSPEC", c.comspec->c_str(), 1);
    } else {
      unsetenv("COMSPEC");
    }
    EXPECT_EQ(od_spawn("x"), c.want);
    if (c.run) {
      ASSERT_EQ(fake.calls.size(), 1u);
      EXPECT_EQ(fake.calls.back().path, *c.run);
    } else {
      EXPECT_TRUE(fake.calls.empty());
    }
  }
}

TEST_F(Spawn, ProgramLookup) {
  TempDir dir;
  ASSERT_EQ(mkdir((dir / "a").c_str(), 0755), 0);
  ASSERT_EQ(mkdir((dir / "b").c_str(), 0755), 0);
  ASSERT_EQ(mkdir((dir / "a/tool").c_str(), 0755), 0);  // a directory is no program
  // Left without execute permission, unlike the three files given mode 0755 below. It stands
  // earlier in PATH than the runnable file of the same name.
  dir.Write("a/prog", "not runnable");
  dir.Write("b/prog", "#!/bin/sh\n");
  dir.Write("b/tool", "#!/bin/sh\n");
  dir.Write("here", "#!/bin/sh\n");
  chmod((dir / "b/prog").c_str(), 0755);
  chmod((dir / "b/tool").c_str(), 0755);
  chmod((dir / "here").c_str(), 0755);
  const std::string before = CurrentDirectory();
  // The empty PATH entry is looked up relative to here, which gives "./here".
  ASSERT_EQ(chdir(dir.path().c_str()), 0);
  const std::string a = dir / "a", b = dir / "b";
  // A file that exists but cannot be run gives EACCES if nothing better follows, and everything
  // else not found gives ENOENT. An entry that already ends in a slash gets no second one. A name
  // containing a slash skips the search: b/prog is found although PATH holds only a.
  struct Case {
    const char* name;
    std::string path_variable;
    std::string program;
    std::string found;  // empty: not found
    int error;
  } cases[] = {
      {"first runnable file in PATH", a + ":" + b, "prog", b + "/prog", 0},
      {"directory entry with a slash", a + "/:" + b + "/", "tool", b + "/tool", 0},
      {"a directory on PATH is passed over", a, "tool", "", ENOENT},
      {"only files that cannot be run", a, "prog", "", EACCES},
      {"nothing of that name", a + ":" + b, "nothing", "", ENOENT},
      {"an empty entry is the current directory", a + "::" + b, "here", "./here", 0},
      {"a name with a slash is taken as given", a, b + "/prog", b + "/prog", 0},
      {"a path that cannot be run", b, a + "/prog", "", EACCES},
      {"an entry too long to join is passed over", std::string(5000, 'd') + ":" + b, "prog", b + "/prog", 0},
      {"an empty name", b, "", "", ENOENT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    setenv("PATH", c.path_variable.c_str(), 1);
    char out[PATH_MAX];
    // errno is compared only when the search fails; clearing it keeps the value of an earlier case
    // from passing for this one.
    errno = 0;
    const bool found = door::FindProgram(c.program.c_str(), out, sizeof out);
    EXPECT_EQ(found, !c.found.empty());
    if (found) {
      EXPECT_EQ(std::string(out), c.found);
    } else {
      EXPECT_EQ(errno, c.error);
    }
  }
  ASSERT_EQ(chdir(before.c_str()), 0);
}

// The real spawner.
TEST_F(Spawn, RealChildExitCodes) {
  StartSession(0);
  // Writable arrays, because argv takes pointers to non-const characters.
  char sh[] = "/bin/sh", c[] = "-c", exit3[] = "exit 3", killed[] = "kill -9 $$";
  char* argv[] = {sh, c, exit3, nullptr};
  // od_spawnvpe hands back the child's own status, whereas od_spawn at the end of this test gives
  // 1 for the same command.
  EXPECT_EQ(od_spawnvpe(0, "/bin/sh", argv, nullptr), 3);
  argv[2] = killed;
  // A child killed by signal 9 counts as 128 + 9 = 137, so it cannot be mistaken for the -1 of a
  // failed start.
  EXPECT_EQ(od_spawnvpe(0, "/bin/sh", argv, nullptr), 128 + 9);
  char env_a[] = "MURANTIX_CHILD=seen";
  // The variable is handed over only through this list and is not set in the door's own
  // environment, so the child can see it only if the list reaches it.
  char* envp[] = {env_a, nullptr};
  char check[] = "test \"$MURANTIX_CHILD\" = seen";
  argv[2] = check;
  EXPECT_EQ(od_spawnvpe(0, "/bin/sh", argv, envp), 0);
  EXPECT_EQ(od_spawn("exit 3"), 1);  // the interpreter ran
}

TEST_F(Spawn, RealChildTalksToTheCallerOnTheLine) {
  // pair[0] is the door's end, used for both reading and writing, and pair[1] is the remote
  // caller's.
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  {
    std::unique_ptr<door::Line> caller = door::MakeStdioLine(pair[0], pair[0]);
    door::drivers().line = caller.get();
    StartSession(38400);
    // The caller answers once the child asks.
    std::thread remote([&] {
      // Exactly the six bytes of "ready" and its newline. A stream may deliver them in pieces,
      // hence the loop. Answering only after them keeps the reply for the child, since input that
      // came earlier could be taken or discarded by the door.
      char ready[6];
      size_t got = 0;
      while (got < sizeof ready) {
        const ssize_t n = recv(pair[1], ready + got, sizeof ready - got, 0);
        if (n <= 0) return;
        got += static_cast<size_t>(n);
      }
      const std::string typed = "hello\n";
      if (write(pair[1], typed.data(), typed.size()) < 0) return;
    });
    // The child reads the caller's line, answers on it, and reports whether
    // SIGPIPE (ignored by the door) is back to its default.
    EXPECT_EQ(od_spawn("echo ready; read x; echo \"got $x\"; grep '^SigIgn' /proc/$$/status"), 1);
    // Once the thread has ended, this thread is the only reader of pair[1] and the rest of the
    // answer is all its own.
    remote.join();
    char buffer[256] = {};
    ssize_t n = 0, got = 0;
    while ((n = recv(pair[1], buffer + got, sizeof buffer - 1 - static_cast<size_t>(got), MSG_DONTWAIT)) > 0) got += n;
    const std::string answer(buffer, static_cast<size_t>(got));
    EXPECT_EQ(answer.substr(0, 10), "got hello\n") << answer;
    const size_t mask_at = answer.find("SigIgn:");
    ASSERT_NE(mask_at, std::string::npos) << answer;
    // Skips the seven characters of "SigIgn:"; strtoull passes over the blank space after them and
    // reads the mask as hexadecimal.
    const unsigned long long ignored = std::strtoull(answer.c_str() + mask_at + 7, nullptr, 16);
    // Signal n has bit n - 1 in the mask. With SIGPIPE as 13 on Linux that is bit 12, or 0x1000.
    EXPECT_EQ(ignored & (1ull << (SIGPIPE - 1)), 0u) << answer;
    // The unique_ptr destroys the line at the end of this block, so the driver must stop pointing
    // at it first.
    door::drivers().line = &line;
  }
  close(pair[0]);
  close(pair[1]);
}

}  // namespace
