/*
 * Checks how long door::IdleWait sleeps and which descriptors it watches. A test puts its own
 * drivers into door::drivers() before StartSession, sets deadlines in the supervisor state or
 * od_control, calls the wait and looks at what the clock recorded. That clock moves on by the full
 * timeout when nothing is ready and not at all otherwise, so minutes pass without real sleep. The
 * last test goes through od_get_key and the fixture's own clock instead.
 */
#include <poll.h>

#include <string>
#include <vector>

#include "door/session/supervisor_state.h"
#include "door/terminal/key_queue.h"
#include "support/door_fixture.h"

namespace {

using door_test::DoorTest;

// A hand-driven clock that also records the descriptors of every wait and can
// report some of them as ready.
class RecordingClock final : public door::Clock {
 public:
  struct WaitCall {
    std::vector<pollfd> fds;
    int timeout;
  };
  uint32_t Ticks() override { return door::MillisToTicks(millis); }
  int64_t Millis() override { return millis; }
  door::LocalTime Now() override { return {1994, 12, 21, 14, 5, 0}; }
  int Wait(pollfd* fds, int nfds, int timeout_ms) override {
    // Copied before revents is filled in, as the array belongs to the caller and the tests want
    // the request.
    calls.push_back({std::vector<pollfd>(fds, fds + nfds), timeout_ms});
    int ready = 0;
    for (int i = 0; i < nfds; ++i) {
      fds[i].revents = fds[i].fd == hung_up_fd ? POLLHUP : (fds[i].fd == readable_fd ? POLLIN : 0);
      if (fds[i].revents != 0) ++ready;
    }
    if (ready == 0) millis += timeout_ms;
    return ready;
  }
  int64_t millis = 1000000;
  int hung_up_fd = -1;
  int readable_fd = -1;
  std::vector<WaitCall> calls;
};

// A line that offers descriptors without being a real one.
class FdLine final : public door::Line {
 public:
  int InputFd() const override { return 5; }
  int OutputFd() const override { return 6; }

 protected:
  // Takes no bytes, so whatever is sent stays queued and the wait has to ask for room.
  ssize_t RawWrite(const uint8_t*, size_t) override { return 0; }
  ssize_t RawRead(uint8_t*, size_t) override { return 0; }
};

class FdKeyboard final : public door::Keyboard {
 public:
  bool KeyWaiting() override { return false; }
  uint16_t ReadKey() override { return 0; }
  int PollFd() const override { return 7; }
  int64_t DeadlineMillis() const override { return deadline; }
  int64_t deadline = -1;
};

class IdleWait : public DoorTest {
 protected:
  void UseRecordingDrivers() {
    door::drivers().clock = &recording;
    door::drivers().line = &fd_line;
    door::drivers().keyboard = &fd_keyboard;
  }
  int LastTimeout() const { return recording.calls.back().timeout; }

  RecordingClock recording;
  FdLine fd_line;
  FdKeyboard fd_keyboard;
};

TEST_F(IdleWait, TimeoutIsTheNearestSupervisorDeadline) {
  UseRecordingDrivers();
  StartSession(38400);
  door::SupervisorState& s = door::supervisor();
  door::IdleWait();
  EXPECT_EQ(LastTimeout(), 3000);  // status refresh
  // The clock starts on a whole second and the 3000 ms wait keeps it there, so the division loses
  // nothing and the expected timeouts come out exact.
  const int64_t now_s = recording.millis / 1000;

  struct Case {
    const char* what;
    int64_t next_refresh, next_minute;
    uint16_t inactivity;
    int64_t key_deadline_ms;  // relative to now, -1 none
    int want;
  } cases[] = {
      {"minute tick", 3, 1, 200, -1, 1000},
      {"inactivity warning", 3, 60, 12, -1, 3000},
      {"inactivity limit after the warning", 30, 60, 12, -1, 13000},
      {"keyboard escape delay", 3, 60, 200, 50, 50},
      {"deadlines already passed are not waited for", -5, -1, 0, -1, 60000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    s.last_activity = now_s;
    // The flag is taken from the wording of the case, so renaming that case changes what it tests.
    s.inactivity_warned = std::string(c.what).find("after the warning") != std::string::npos;
    s.next_status_refresh = now_s + c.next_refresh;
    s.next_minute = now_s + c.next_minute;
    od_control.inactivity_timeout = c.inactivity;
    fd_keyboard.deadline = c.key_deadline_ms < 0 ? -1 : recording.millis + c.key_deadline_ms;
    const int64_t before = recording.millis;
    door::IdleWait();
    // The nearest deadline still ahead wins. With the refresh in 30 s, the minute in 60 s and a
    // limit of 12 s the wait is 13000 ms, as the limit counts as passed one second later. With
    // nothing ahead it is 60000 ms.
    EXPECT_EQ(LastTimeout(), c.want);
    // now_s must stay right for the next case, so the time slept is taken back.
    recording.millis = before;
  }
}

TEST_F(IdleWait, PollsTheLineAndTheKeyboard) {
  UseRecordingDrivers();
  StartSession(38400);
  door::IdleWait();
  std::vector<pollfd> fds = recording.calls.back().fds;
  ASSERT_EQ(fds.size(), 2u);
  EXPECT_EQ(fds[0].fd, 5);
  EXPECT_EQ(fds[0].events, POLLIN);
  EXPECT_EQ(fds[1].fd, 7);

  // Bytes waiting to go out: the output descriptor is polled for room.
  const uint8_t byte = 'x';
  fd_line.Send(&byte, 1);
  door::IdleWait();
  fds = recording.calls.back().fds;
  // The output descriptor goes between line input and keyboard, which moves 7 from index 1 to 2.
  ASSERT_EQ(fds.size(), 3u);
  EXPECT_EQ(fds[1].fd, 6);
  EXPECT_EQ(fds[1].events, POLLOUT);
}

TEST_F(IdleWait, DescriptorThatHungUpIsLeftOutOfLaterWaits) {
  UseRecordingDrivers();
  StartSession(0);
  recording.hung_up_fd = 7;
  // The first wait gets POLLHUP and drops descriptor 7; kept, it would end every later wait at
  // once and make the loop spin.
  door::IdleWait();
  door::IdleWait();
  std::vector<pollfd> fds = recording.calls.back().fds;
  ASSERT_EQ(fds.size(), 1u);
  EXPECT_EQ(fds[0].fd, 5);
}

// The descriptor of the end signals is waited on with the others; once it
// woke a wait it is emptied, so the waits of the session's end still sleep.
TEST_F(IdleWait, EndSignalWakesTheWaitAndIsEmptied) {
  UseRecordingDrivers();
  process.end_signal_fd = 9;
  StartSession(0);
  door::IdleWait();
  std::vector<pollfd> fds = recording.calls.back().fds;
  ASSERT_EQ(fds.size(), 3u);
  EXPECT_EQ(fds[2].fd, 9);
  EXPECT_EQ(fds[2].events, POLLIN);
  EXPECT_EQ(process.end_signal_clears, 0);
  // Stays readable in the third wait too, so after that one only the set is checked, not the count
  // of clears.
  recording.readable_fd = 9;
  door::IdleWait();
  EXPECT_EQ(process.end_signal_clears, 1);
  door::IdleWait();
  EXPECT_EQ(recording.calls.back().fds.size(), 3u) << "the descriptor stays in the waits";
}

TEST_F(IdleWait, EmptyDescriptorSetStillWaitsForTheTimeout) {
  door::drivers().clock = &recording;
  StartSession(0);  // no line, scripted keyboard without descriptor
  const int64_t before = recording.millis;
  door::IdleWait();
  ASSERT_EQ(recording.calls.size(), 1u);
  EXPECT_TRUE(recording.calls[0].fds.empty());
  EXPECT_EQ(recording.millis - before, 3000);
}

// Ten simulated minutes of waiting with nothing happening: a handful of
// wake-ups (every status refresh), never a wait of zero.
TEST_F(IdleWait, SupervisorLoopDoesNotSpin) {
  door::drivers().clock = &recording;
  StartSession(0);
  od_control.inactivity_timeout = 0;
  // 1440 minutes and no inactivity limit keep the session from ending within the ten minutes.
  od_control.time_left = 1440;
  const int64_t end = recording.millis + 600000;
  int passes = 0;
  // The pass limit ends the loop if waits of zero kept the clock still.
  while (recording.millis < end && passes < 10000) {
    od_kernel();
    door::IdleWait();
    ++passes;
  }
  // 600 s with a refresh every 3 s make 200 wake-ups, and ten minute ticks bring that to 210 at
  // most, so 250 leaves some room.
  EXPECT_LE(passes, 250);
  for (const auto& call : recording.calls) EXPECT_GT(call.timeout, 0);
}

struct KeyAfterWaits {
  door::ScriptedKeyboard* keyboard;
  int waits;
};

bool TypeOnThirdWait(void* context, int /*timeout_ms*/) {
  auto* k = static_cast<KeyAfterWaits*>(context);
  if (++k->waits == 3) k->keyboard->Type("z");
  return true;
}

TEST_F(IdleWait, WaitingForAKeyMovesOnInSimulatedTime) {
  StartSession(0);
  KeyAfterWaits context{&keyboard, 0};
  clock.on_wait = TypeOnThirdWait;
  clock.on_wait_context = &context;
  const int64_t before = clock.Millis();
  const int key = od_get_key(true);
  EXPECT_EQ(key, 'z');
  EXPECT_EQ(clock.waits, 3);
  // Two waits of 3000 ms have passed in full before the key comes in the third.
  EXPECT_GE(clock.Millis() - before, 6000);
}

}  // namespace
