#include <csignal>
#include <string>
#include <vector>

#include "door/session/session_state.h"
#include "door/session/supervisor_state.h"
#include "door/terminal/key_queue.h"
#include "support/door_fixture.h"

namespace {

using door_test::DoorTest;

struct QueuedKey {
  int key;
  bool local;
  bool operator==(const QueuedKey&) const = default;
};

std::vector<QueuedKey> DrainKeyQueue() {
  std::vector<QueuedKey> keys;
  uint8_t key = 0;
  bool local = false;
  while (door::key_queue().Pop(&key, &local)) keys.push_back({key, local});
  return keys;
}

void PrintTo(const QueuedKey& k, std::ostream* os) { *os << k.key << (k.local ? "L" : "R"); }

class Kernel : public DoorTest {};

TEST_F(Kernel, OneLocalKeyAPassBeforeEveryCallerByte) {
  StartSession(38400);
  line.Inject("ab");
  keyboard.Type("xy");
  keyboard.Push(door::kKeyLeft);
  od_kernel();
  std::vector<QueuedKey> want = {{'x', true}, {'a', false}, {'b', false}};
  EXPECT_EQ(DrainKeyQueue(), want);
  od_kernel();
  od_kernel();
  want = {{'y', true}, {0, true}, {75, true}};
  EXPECT_EQ(DrainKeyQueue(), want);
}

TEST_F(Kernel, KeysStillWaitingDoNotLetTheWaitSleep) {
  StartSession(0);
  keyboard.Push(door::kKeyAltN);  // taken and acted on, nothing queued
  keyboard.Type("q");
  const int64_t before = clock.Millis();
  EXPECT_EQ(od_get_key(true), 'q');
  EXPECT_EQ(clock.Millis(), before);
  EXPECT_EQ(clock.waits, 0);
}

TEST_F(Kernel, LocalKeyCodes) {
  struct Case {
    uint16_t code;
    std::vector<int> keys;
    bool pause;
  } cases[] = {
      {door::kKeyLeft, {0, 75}, false},
      {0x5300, {0, 83}, false},  // Delete: scan code 83 is 'S' but no stop request
      {0x3C00, {0, 60}, false},  // F2, not a sysop key
      {0x1C0D, {13}, false},  // Enter: the character, not the scan code
      {'P', {'P'}, true},
  };
  StartSession(0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    door::flow_requests() = door::FlowRequests{};
    keyboard.Push(c.code);
    od_kernel();
    std::vector<int> got;
    for (const QueuedKey& k : DrainKeyQueue()) {
      EXPECT_TRUE(k.local);
      got.push_back(k.key);
    }
    EXPECT_EQ(got, c.keys);
    EXPECT_EQ(door::flow_requests().pause, c.pause);
    EXPECT_FALSE(door::flow_requests().stop);
  }
}

TEST_F(Kernel, CallerKeyboardOffDiscardsBytesButNotesActivity) {
  StartSession(38400);
  od_control.remote_keyboard = 0;
  clock.Advance(30000);
  line.Inject("hello");
  keyboard.Type("k");
  od_kernel();
  std::vector<QueuedKey> want = {{'k', true}};
  EXPECT_EQ(DrainKeyQueue(), want);
  EXPECT_EQ(line.Available(), 0u);
  EXPECT_EQ(door::supervisor().last_activity, clock.Seconds());
}

TEST_F(Kernel, CallerBytesNoteActivityAndFlowControl) {
  StartSession(38400);
  const int64_t start = door::supervisor().last_activity;
  clock.Advance(12000);
  line.Inject("s");
  od_kernel();
  EXPECT_EQ(door::supervisor().last_activity, start + 12);
  EXPECT_TRUE(door::flow_requests().stop);
  std::vector<QueuedKey> want = {{'s', false}};
  EXPECT_EQ(DrainKeyQueue(), want);
}

TEST_F(Kernel, CarrierLostInRemoteSessionEndsWithLevelOne) {
  StartSession(38400);
  line.set_carrier(false);
  EXPECT_EQ(ExitCode([] { od_kernel(); }), door::kExitCarrierLost);
  EXPECT_FALSE(door::SessionStarted());
}

// SIGTERM, SIGHUP or SIGINT noted: the pass ends the call as on carrier
// loss, in a local session too.
TEST_F(Kernel, EndSignalEndsTheCallWithLevelOne) {
  for (uint32_t bps : {38400u, 0u}) {
    SCOPED_TRACE(bps);
    StartSession(bps);
    EXPECT_EQ(ExitCode([] { od_kernel(); }), -1);
    process.end_signal = SIGTERM;
    EXPECT_EQ(ExitCode([] { od_kernel(); }), door::kExitCarrierLost);
    EXPECT_FALSE(door::SessionStarted());
    process.end_signal = 0;
  }
}

TEST_F(Kernel, CarrierIgnoredInLocalSession) {
  StartSession(0);
  line.set_carrier(false);
  line.Inject("z");
  EXPECT_EQ(ExitCode([] { od_kernel(); }), -1);
  EXPECT_TRUE(DrainKeyQueue().empty());  // no caller in a local session
}

// A keyboard that runs a supervisor pass from inside the pass.
class NestingKeyboard final : public door::Keyboard {
 public:
  int asked = 0;
  bool KeyWaiting() override {
    if (++asked == 1) od_kernel();
    return false;
  }
  uint16_t ReadKey() override { return 0; }
};

TEST_F(Kernel, PassStartedInsideAPassReturnsAtOnce) {
  NestingKeyboard nesting;
  door::drivers().keyboard = &nesting;
  StartSession(0);
  nesting.asked = 0;
  od_kernel();
  EXPECT_EQ(nesting.asked, 1);
  od_kernel();  // the guard was released
  EXPECT_EQ(nesting.asked, 2);
}

TEST_F(Kernel, StartsTheSessionAndNotesTheTicks) {
  od_control.local_login = 1;
  clock.Advance(5000);
  od_kernel();
  EXPECT_TRUE(door::SessionStarted());
  EXPECT_EQ(door::LastKernelTicks(), clock.Ticks());
  clock.Advance(1000);
  door::NoteActivity();
  EXPECT_EQ(door::supervisor().last_activity, clock.Seconds());
}

TEST_F(Kernel, StatusLineEightGivesTheDoorTheWholeScreen) {
  StartSession(0);
  for (int row = 20; row <= 25; ++row) screen.Set(row, 1, door::Cell{'X', 0x70});
  screen.SetCursor(5, 10);
  od_set_statusline(8);
  EXPECT_EQ(screen.Window().bottom, 25);
  EXPECT_EQ(screen.At(24, 1), (door::Cell{' ', 0x07}));
  EXPECT_EQ(screen.At(25, 1), (door::Cell{' ', 0x07}));
  EXPECT_EQ(screen.At(23, 1).ch, 'X');
  EXPECT_EQ(screen.ScreenRow(), 5);
  EXPECT_EQ(screen.ScreenColumn(), 10);

  // Back to a status line with the cursor on row 25: the text moves up.
  screen.Set(25, 1, door::Cell{'L', 0x07});
  screen.SetCursor(25, 2);
  od_set_statusline(0);
  EXPECT_EQ(screen.Window().bottom, 23);
  EXPECT_EQ(screen.At(23, 1).ch, 'L');
  EXPECT_EQ(screen.ScreenRow(), 23);
  EXPECT_EQ(screen.ScreenColumn(), 2);
}

TEST_F(Kernel, StatusLineChoiceNeedsTheFacilityAndANewLine) {
  StartSession(0);
  od_control.status_line_enabled = 0;
  od_set_statusline(8);
  EXPECT_EQ(screen.Window().bottom, 23);
  od_control.status_line_enabled = 1;
  od_set_statusline(8);
  EXPECT_EQ(door::supervisor().status_line, 8);
  od_set_statusline(42);  // counts as line 0
  EXPECT_EQ(door::supervisor().status_line, 0);
  EXPECT_EQ(screen.Window().bottom, 23);
}

}  // namespace

namespace {

// A clock whose cheap reading lags the precise one by 3 ms, as the coarse
// system clock may.
class LaggingClock final : public door::Clock {
 public:
  explicit LaggingClock(door::TestClock& inner) : inner_(inner) {}
  uint32_t Ticks() override { return inner_.Ticks(); }
  int64_t Millis() override { return inner_.Millis(); }
  void ReadCoarse(uint32_t* ticks, int64_t* millis) override {
    *millis = inner_.Millis() - 3;
    *ticks = door::MillisToTicks(*millis);
  }
  door::LocalTime Now() override { return inner_.Now(); }
  int Wait(pollfd* fds, int nfds, int timeout_ms) override { return inner_.Wait(fds, nfds, timeout_ms); }

 private:
  door::TestClock& inner_;
};

class CoarseKernel : public DoorTest {
 protected:
  // At the first wait from the minute on: the minutes left then, and a key to end the wait.
  static bool AtWait(void* context, int) {
    auto* self = static_cast<CoarseKernel*>(context);
    if (self->minutes_at_the_minute_ < 0 && self->clock.Millis() >= self->minute_ms_) {
      self->minutes_at_the_minute_ = od_control.time_left;
      self->keyboard.Type("k");
    }
    return true;
  }
  int64_t minute_ms_ = 0;
  int minutes_at_the_minute_ = -1;
};

// The supervisor reads the cheap clock, which lags: a deadline the wait
// slept until is acted on by the pass right after it, not a deadline later.
TEST_F(CoarseKernel, ADeadlineTheWaitReachedIsActedOnAtOnce) {
  StartSession(0);
  LaggingClock lagging(clock);
  door::drivers().clock = &lagging;
  od_control.inactivity_timeout = 0;
  od_control.time_left = 10;
  minute_ms_ = door::supervisor().next_minute * 1000;
  clock.on_wait_context = this;
  clock.on_wait = AtWait;
  EXPECT_EQ(od_get_key(true), 'k');
  EXPECT_EQ(minutes_at_the_minute_, 9) << "the minute was taken when the wait for it ended";
  clock.on_wait = nullptr;
  door::drivers().clock = &clock;
}

}  // namespace
