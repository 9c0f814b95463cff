// A caller who stops reading fills the line, and the door keeps writing into
// it: the supervisor still ends the call when its time is up or the caller
// has been idle too long, its texts go only with the room the line has, and
// the end of the call waits for the line no longer than it may.
#include <string>

#include "door/session/session_state.h"
#include "door/session/supervisor_state.h"
#include "support/door_fixture.h"

namespace {

using door_test::DoorTest;
using door_test::Printable;

const std::string kTimeUp = "\n\rSorry, you have used up of your time for this session.\n\r\n\r";
const std::string kIdleLimit = "\n\rMaximum user inactivity time has elapsed, please call again.\n\r\n\r";
const std::string kTimeWarningZero = "\n\rWARNING: You only have 0 minute(s) remaining for this session.\n\r\n\r";

int drop_file_writes = 0;

class FullLine : public DoorTest {
 protected:
  void SetUp() override {
    DoorTest::SetUp();
    drop_file_writes = 0;
    door::door_info_file_routines().write = [] { ++drop_file_writes; };
    clock.on_wait_context = this;
    clock.on_wait = [](void* context, int) { return static_cast<FullLine*>(context)->Waits(); };
  }
  void TearDown() override {
    clock.on_wait = nullptr;
    DoorTest::TearDown();
  }

  // Every wait lasts as long as it asks. From reading_after_ms on (since the
  // start) the caller reads again; at event_ms the event happens. After
  // kGiveUpMs the caller reads and hangs up, so that a door that waits for
  // the line fails the test rather than hanging it.
  bool Waits() {
    const int64_t since = clock.Millis() - start_ms;
    if ((reading_after_ms >= 0 && since >= reading_after_ms) || since >= kGiveUpMs) line.set_refusing(false);
    if (since >= kGiveUpMs) line.set_carrier(false);
    if (event != nullptr && since >= event_ms) {
      event(this);
      event = nullptr;
      event_at_ms = since;
    }
    return true;
  }

  // Output far larger than the transmit queue, sent to a caller who takes
  // none of it; the exit code the door ended with, or -1.
  int SendMoreThanTheLineTakes() {
    line.set_refusing(true);
    start_ms = clock.Millis();
    const std::string art(3 * door::Line::kTransmitSize, 'A');
    return ExitCode([&] {
      for (;;) od_disp(art.data(), static_cast<int>(art.size()), false);
    });
  }

  static constexpr int64_t kGiveUpMs = 3600 * 1000;
  int64_t start_ms = 0;
  int64_t reading_after_ms = -1;
  void (*event)(FullLine*) = nullptr;
  int64_t event_ms = 0;
  int64_t event_at_ms = 0;  // when it happened, since the start

 public:
  // What the events do.
  void EndSignal() { process.end_signal = 15; }
  void DropCarrier() { line.set_carrier(false); }
  void SysopHangsUp() { keyboard.Push(door::kKeyAltH); }
};

TEST_F(FullLine, TheCallEndsWhileTheCallerReadsNothing) {
  struct Case {
    const char* name;
    int time_left;
    void (*event)(FullLine*);  // at the first wait from 30 s on, when set
    int exit_code;
    int64_t due_ms;   // when the call is due to end; 0: when the event came
    int64_t end_ms;   // the end's own waits for the line: 192 ticks to empty
                      // it (36 after an end signal), and after DTR drops 5
                      // seconds for the carrier to go
    int drops;        // DTR drops
  } cases[] = {
      {"time used up", 1, nullptr, door::kExitTimeUp, 60000, 11000, 0},
      {"inactivity", 60, nullptr, door::kExitInactivity, 201000, 16000, 1},
      {"end signal", 60, [](FullLine* t) { t->EndSignal(); }, door::kExitCarrierLost, 0, 2000, 0},
      {"sysop hangs up", 60, [](FullLine* t) { t->SysopHangsUp(); }, door::kExitHangup, 0, 16000, 1},
      // Last: the line stays lost.
      {"carrier lost", 60, [](FullLine* t) { t->DropCarrier(); }, door::kExitCarrierLost, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Install();  // the kit as at program load
    door::door_info_file_routines().write = [] { ++drop_file_writes; };
    drop_file_writes = 0;
    process.end_signal = 0;
    StartSession(38400);
    od_control.time_left = static_cast<int16_t>(c.time_left);
    line.dtr_drops = 0;
    line.set_carrier(true);
    event = c.event;
    event_ms = 30000;

    EXPECT_EQ(SendMoreThanTheLineTakes(), c.exit_code);
    const int64_t took = clock.Millis() - start_ms;
    const int64_t due = c.event != nullptr ? event_at_ms : c.due_ms;
    EXPECT_GE(took, due);
    // The wait the event came in lasts its whole time here (up to the next
    // status refresh, 3 s): nothing wakes a test clock's wait early.
    EXPECT_LE(took, due + 3000 + c.end_ms);
    EXPECT_EQ(drop_file_writes, 1);
    EXPECT_EQ(line.dtr_drops, c.drops);
    EXPECT_TRUE(line.sent().empty()) << "the line took nothing";
  }
}

// The caller starts reading again while the door ends the call: what the
// queue held goes first, then the last texts, each whole.
TEST_F(FullLine, TheLastTextsFollowTheQueuedOutputWhole) {
  StartSession(38400);
  od_control.time_left = 1;
  reading_after_ms = 60000;  // from the time limit on: during the end's wait
  EXPECT_EQ(SendMoreThanTheLineTakes(), door::kExitTimeUp);
  EXPECT_EQ(line.Pending(), 0u);
  const std::string& sent = line.sent();
  const std::string texts = kTimeWarningZero + kTimeUp;
  ASSERT_GE(sent.size(), texts.size());
  EXPECT_EQ(Printable(sent.substr(sent.size() - texts.size())), Printable(texts));
  EXPECT_EQ(sent.find_first_not_of('A'), sent.size() - texts.size()) << "the texts came after the art, not inside it";
  EXPECT_EQ(drop_file_writes, 1);
}

// A text the line had no room for is dropped once it is of no use; the next
// pass does not wait for it either.
TEST_F(FullLine, AHeldTextIsDroppedAtItsDeadline) {
  StartSession(38400);
  od_control.inactivity_timeout = 0;
  line.set_refusing(true);
  const std::string art(door::Line::kTransmitSize, 'A');
  od_disp(art.data(), static_cast<int>(art.size()), false);
  ASSERT_EQ(line.Room(), 0u);
  od_control.time_left = 4;
  clock.Advance(60000);
  od_kernel();  // the minute tick: 3 minutes left, warned
  EXPECT_TRUE(door::TextsHeld());
  clock.Advance(60001);  // the next tick: the warning for 3 minutes is stale
  line.set_refusing(false);
  od_kernel();
  const std::string sent = Sent();
  EXPECT_EQ(sent.find("3 minute(s)"), std::string::npos) << Printable(sent.substr(art.size()));
  EXPECT_NE(sent.find("2 minute(s)"), std::string::npos);
  EXPECT_FALSE(door::TextsHeld());
}

}  // namespace
