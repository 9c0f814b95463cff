// The exit status of what od_spawn ran, beside its own result.
#include <cerrno>
#include <cstdlib>
#include <string>

#include "support/door_fixture.h"

namespace {

using door_test::DoorTest;

// Plays a child that never started: -1 with errno set, as opposed to a status the child itself
// returned.
class CannotStart final : public door::Spawner {
 public:
  int Run(const char*, char* const[], char* const[], const door::ChildStdio&) override {
    errno = ENOEXEC;
    return -1;
  }
};

class SpawnStatus : public DoorTest {
 protected:
  void SetUp() override {
    DoorTest::SetUp();
    const char* comspec = std::getenv("COMSPEC");
    if (comspec != nullptr) {
      saved_ = comspec;
      had_ = true;
    }
    // Without COMSPEC the commands go to /bin/sh, so the statuses below do not depend on the
    // tester's environment.
    unsetenv("COMSPEC");
    StartSession(0);
  }
  void TearDown() override {
    if (had_) setenv("COMSPEC", saved_.c_str(), 1);
    DoorTest::TearDown();
  }
  std::string saved_;
  bool had_ = false;
};

TEST_F(SpawnStatus, ExitStatusOfTheCommandLine) {
  // Death by a signal is reported as 128 plus its number, so signal 9 gives 137. The 127 is the
  // shell's own status for a command it cannot find.
  struct Case {
    const char* line;
    int status;
  } cases[] = {{"true", 0}, {"exit 3", 3}, {"exit 255", 255}, {"kill -9 $$", 128 + 9}, {"/no/such/program", 127}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(od_spawn(c.line), 1);  // the interpreter ran, whatever the line did
    EXPECT_EQ(od_spawn_exit_status(), c.status);
  }
}

TEST_F(SpawnStatus, NothingRunIsMinusOne) {
  // Leaves a status of 4 behind, so the -1 below proves that a failed start replaces the old
  // result.
  EXPECT_EQ(od_spawn("exit 4"), 1);
  CannotStart cannot;
  door::drivers().spawner = &cannot;
  EXPECT_EQ(od_spawn("exit 0"), 0);
  EXPECT_EQ(od_spawn_exit_status(), -1);
}

}  // namespace
