/*
 * Runs sessions to their end through od_exit, or through the clean-up function held in
 * process.at_exit, and checks what is left behind. A test usually puts its line in place, starts
 * the session, queues output and ends it inside ExitCode, which hands back the error level.
 * RecordingLine then holds the closes, DTR drops and bytes sent, while g_writes counts calls of
 * the door information write routine. Waits are measured as differences on the fixture's clock,
 * which RecordingLine also reads.
 */
#include <string>

#include "door/session/session_state.h"
#include "support/door_fixture.h"
#include "door/testing/reset_door.h"

namespace {

using door_test::DoorTest;

int g_writes = 0;
void CountWrite() { ++g_writes; }

// A line whose writes can be held back, whose carrier follows DTR when asked,
// and which records what od_exit does to it.
class RecordingLine final : public door::Line {
 public:
  bool stuck = false;            // takes no bytes
  bool carrier_follows_dtr = false;
  bool carrier = true;
  int closes = 0;
  int dtr_drops = 0;
  bool dtr = true;
  int64_t dtr_drop_millis = -1;  // clock time of the first DTR drop
  std::string screen_at_drop;    // the local screen's text then
  door::Clock* clock = nullptr;
  door::LocalScreen* screen = nullptr;
  std::string sent;

  // Only a change from on to off counts as a drop, so lowering DTR twice in a row adds one. The
  // time is kept for the first drop alone, with -1 meaning none yet.
  void SetDtr(bool on) override {
    if (!on && dtr) {
      ++dtr_drops;
      if (dtr_drop_millis < 0 && clock != nullptr) dtr_drop_millis = clock->Millis();
      if (screen != nullptr) {
        // Rows and columns count from 1. The cells are joined without line breaks, 80 to a row, so
        // a plain find works for text within one row.
        for (int row = 1; row <= door::LocalScreen::kRows; ++row) {
          for (int col = 1; col <= door::LocalScreen::kColumns; ++col) screen_at_drop += static_cast<char>(screen->At(row, col).ch);
        }
      }
    }
    dtr = on;
    // The loss is one way: raising DTR again does not bring the carrier back.
    if (carrier_follows_dtr && !on) carrier = false;
  }
  void Close() override { ++closes; }

 protected:
  ssize_t RawWrite(const uint8_t* data, size_t n) override {
    // Zero rather than -1 plays a caller who takes nothing for now, not a failed line.
    if (stuck) return 0;
    sent.append(reinterpret_cast<const char*>(data), n);
    return static_cast<ssize_t>(n);
  }
  ssize_t RawRead(uint8_t*, size_t) override { return 0; }
  bool RawCarrier() override { return carrier; }
};

class SessionExit : public DoorTest {
 protected:
  void SetUp() override {
    DoorTest::SetUp();
    // The counter is a global because the routine is a plain function, so it outlives each test
    // and must be cleared here.
    g_writes = 0;
    door::door_info_file_routines().write = CountWrite;
    recording.clock = &clock;
    recording.screen = &screen;
  }
  void UseRecordingLine() { door::drivers().line = &recording; }
  void Queue(const std::string& bytes) {
    door::line().Send(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  }

  RecordingLine recording;
};

TEST_F(SessionExit, EndsWithTheErrorLevelAfterTheExitSteps) {
  UseRecordingLine();
  StartSession(0);
  screen.WriteString("some text");
  od_control.caller_bps = 2400;  // changed during the session, restored at exit

  EXPECT_EQ(ExitCode([] { od_exit(3, false); }), 3);
  EXPECT_EQ(g_writes, 1);
  EXPECT_EQ(recording.closes, 1);
  EXPECT_EQ(recording.dtr_drops, 0);
  EXPECT_FALSE(door::SessionStarted());
  EXPECT_EQ(od_control.caller_bps, 0u);
  door::Rect w = screen.Window();
  EXPECT_EQ(w.top, 1);
  // All 25 rows again; during a session the window ends at row 23, above the status rows.
  EXPECT_EQ(w.bottom, 25);
  EXPECT_EQ(screen.Attribute(), 0x07);
  EXPECT_EQ(ScreenRow(1), std::string(80, ' '));
}

TEST_F(SessionExit, StartsTheSessionFirstWhenNotStarted) {
  // Lets the start that od_exit makes by itself succeed without a door information file.
  od_control.local_login = 1;
  EXPECT_EQ(ExitCode([] { od_exit(0, false); }), 0);
  EXPECT_EQ(g_writes, 1);
  EXPECT_EQ(process.at_exit_registrations, 1);
}

TEST_F(SessionExit, QueuedOutputReachesTheCallerBeforeTheLineCloses) {
  StartSession(38400);
  Queue("Goodbye!\r\n");
  EXPECT_EQ(ExitCode([] { od_exit(0, false); }), 0);
  EXPECT_EQ(line.sent(), "Goodbye!\r\n");
}

TEST_F(SessionExit, HangUpDrainsAtMost192TicksThenDropsDtr) {
  UseRecordingLine();
  StartSession(38400);
  // Set only after the start, so that just the queued bytes are held back. They never leave, and
  // the drain has to run to its time limit.
  recording.stuck = true;
  Queue(std::string(500, 'x'));
  const int64_t start = clock.Millis();

  EXPECT_EQ(ExitCode([] { od_exit(2, true); }), 2);
  ASSERT_EQ(recording.dtr_drops, 1);
  const int64_t drained = recording.dtr_drop_millis - start;
  // The two bounds together fit only a tick of about 52 ms or longer, as 10000 / 192 is 52.08.
  EXPECT_GT(drained, 10000);
  EXPECT_LE(door::MillisToTicks(drained), 192u);
  // Carrier stays: the wait for its loss ends after 5 seconds, DTR comes back.
  EXPECT_GE(clock.Millis() - recording.dtr_drop_millis, 5000);
  EXPECT_LE(clock.Millis() - recording.dtr_drop_millis, 5300);
  EXPECT_TRUE(recording.dtr);
  EXPECT_EQ(recording.closes, 1);
  EXPECT_NE(recording.screen_at_drop.find("Terminating Call"), std::string::npos);
}

TEST_F(SessionExit, HangUpEndsAsSoonAsTheCarrierGoes) {
  UseRecordingLine();
  StartSession(38400);
  recording.carrier_follows_dtr = true;
  Queue("bye");
  const int64_t start = clock.Millis();
  EXPECT_EQ(ExitCode([] { od_exit(4, true); }), 4);
  EXPECT_EQ(recording.sent, "bye");
  EXPECT_EQ(recording.dtr_drops, 1);
  // Far below the ten-second drain and the five-second carrier wait of the previous test, so
  // neither may run to its limit here.
  EXPECT_LT(clock.Millis() - start, 300);
  EXPECT_TRUE(recording.dtr);
}

TEST_F(SessionExit, HangUpDropsDtrOnlyInARemoteSession) {
  for (uint32_t bps : {38400u, 0u}) {
    SCOPED_TRACE(bps);
    // Each pass needs a fresh door. The fixture's line stays the same object, so its drop count is
    // cleared by hand below.
    door::ResetDoorForTest();
    door::door_info_file_routines().write = CountWrite;
    line.dtr_drops = 0;
    StartSession(bps);
    EXPECT_EQ(ExitCode([] { od_exit(2, true); }), 2);
    EXPECT_EQ(line.dtr_drops, bps != 0 ? 1 : 0);
    EXPECT_TRUE(line.dtr());
  }
}

TEST_F(SessionExit, ExitTimeCleanUpDoesTheStepsButNotTheExit) {
  UseRecordingLine();
  StartSession(38400);
  screen.WriteString("left over");
  ASSERT_NE(process.at_exit, nullptr);
  process.at_exit();  // would throw ExitCalled if it ended the program itself
  EXPECT_FALSE(door::SessionStarted());
  EXPECT_EQ(g_writes, 1);
  EXPECT_EQ(recording.closes, 1);
  EXPECT_EQ(recording.dtr_drops, 0);
  EXPECT_EQ(ScreenRow(1), std::string(80, ' '));
  process.at_exit();  // nothing left to do
  EXPECT_EQ(g_writes, 1);
}

TEST_F(SessionExit, ExitTimeCleanUpAfterOdExitDoesNothing) {
  StartSession(0);
  EXPECT_EQ(ExitCode([] { od_exit(0, false); }), 0);
  process.at_exit();
  // The one write came from od_exit; a second would mean the clean-up ran again on an ended
  // session.
  EXPECT_EQ(g_writes, 1);
}

}  // namespace
