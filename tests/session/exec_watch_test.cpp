// An archiver run under watch: asked about between timed waits, stopped with
// everything it started when the watch says so, SIGKILL after the grace time
// for what does not take SIGTERM. Real child processes; the door's waits go
// through the hand-driven clock, so no test waits for the grace time.
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <string>

#include "door/session/exec_launcher.h"
#include "door/session/exec_watch.h"
#include "support/console_pipe.h"
#include "support/door_fixture.h"

namespace {

using door_test::ConsolePipe;
using door_test::DoorTest;
using door_test::TempDir;

// Counts the questions. With a ready descriptor it says stop at the first
// question after the child wrote a line to it (waiting for that line at the
// question before, so the child is surely under way).
struct Watcher {
  int asked = 0;
  int ready_fd = -1;
  bool ready = false;
  static bool KeepGoing(void* context) {
    auto* w = static_cast<Watcher*>(context);
    ++w->asked;
    if (w->ready_fd < 0) return true;
    if (w->ready) return false;
    pollfd p{w->ready_fd, POLLIN, 0};
    char buffer[64];
    w->ready = poll(&p, 1, 5000) == 1 && read(w->ready_fd, buffer, sizeof buffer) > 0;
    return true;
  }
};

class ExecWatchTest : public DoorTest {
 protected:
  void SetUp() override {
    DoorTest::SetUp();
    StartSession(38400);
  }
  std::string Script(const std::string& name, const std::string& body) {
    dir.Write(name, "#!/bin/sh\n" + body + "\n");
    chmod((dir / name).c_str(), 0755);
    return dir / name;
  }
  int Run(const std::string& program, Watcher* watcher, ConsolePipe* console) {
    door::ExecWatch watch;
    watch.keep_going = Watcher::KeepGoing;
    watch.context = watcher;
    return door::LaunchProgram(program.c_str(), "", nullptr, door::ConsoleFds{-1, console->fds[1]}, &watch);
  }
  TempDir dir;
};

TEST_F(ExecWatchTest, AChildThatEndsByItselfGivesItsStatus) {
  Watcher watcher;
  ConsolePipe console;
  EXPECT_EQ(Run(Script("three", "exit 3"), &watcher, &console), 3);
  EXPECT_TRUE(console.AllWritersGone(5000));
}

// A child that starts another and waits: stopped by the watch, both end. One that ignores SIGTERM (and so does what it
// starts) ends by SIGKILL once the grace time has passed.
TEST_F(ExecWatchTest, StoppedChildEndsWithEverythingItStarted) {
  struct Case {
    const char* name;
    const char* body;
  } cases[] = {
      {"takes SIGTERM", "sleep 30 &\necho ready\nwait"},
      {"ignores SIGTERM", "trap '' TERM\nsleep 30 &\necho ready\nwait\nwait"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ConsolePipe console;
    Watcher watcher;
    watcher.ready_fd = console.fds[0];
    const int64_t before = clock.Millis();
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(Run(Script("tree", c.body), &watcher, &console), door::kExecStopped);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5)) << "the stop was not prompt";
    EXPECT_TRUE(watcher.ready);
    // The intervals of watching went by on the door's clock.
    EXPECT_GE(clock.Millis() - before, watcher.asked * 150);
    EXPECT_TRUE(console.AllWritersGone(5000)) << "a process of the group outlived the stop";
  }
}

}  // namespace
