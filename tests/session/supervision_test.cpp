/*
 * Drives od_kernel with a test clock, a loopback line and a scripted keyboard, and checks how a
 * pass keeps the time limit, the inactivity limit and the sysop's keys. Time moves only when a
 * test advances the clock, so the second at which a warning or an ending falls due can be tested
 * exactly. An ending shows up as an exit code caught around the pass, and -1 means that the pass
 * returned. The limits come from od_control, while the deadlines and warning flags are kept in
 * door::supervisor(). Cases that follow an ended session reset the door before they start another.
 */
#include <functional>
#include <string>
#include <vector>

#include "door/session/session_state.h"
#include "door/session/supervisor_state.h"
#include "door/terminal/key_queue.h"
#include "session/dropfile_support.h"
#include "support/door_fixture.h"
#include "door/testing/reset_door.h"

namespace {

using door_test::DoorTest;
using door_test::Printable;

const std::string kTimeUp = "\n\rSorry, you have used up of your time for this session.\n\r\n\r";
const std::string kIdleWarning =
    "\n\rWARNING: Inactivity timeout in 5 seconds, press a key now to remain online.\n\r\n\r";
const std::string kIdleLimit = "\n\rMaximum user inactivity time has elapsed, please call again.\n\r\n\r";

std::string TimeWarning(int minutes) {
  return "\n\rWARNING: You only have " + std::to_string(minutes) + " minute(s) remaining for this session.\n\r\n\r";
}

class Supervision : public DoorTest {
 protected:
  // Moves the clock on by seconds and runs one pass; the exit code it ended
  // the program with, or -1.
  int After(int seconds) {
    // The long long factor keeps the product in milliseconds out of int arithmetic. A pass sees
    // the whole jump at once, not second by second.
    clock.Advance(seconds * 1000LL);
    return ExitCode([] { od_kernel(); });
  }
  int Press(uint16_t key) {
    keyboard.Push(key);
    return ExitCode([] { od_kernel(); });
  }
};

TEST_F(Supervision, NoTimeLeftAtTheStartEndsTheFirstPass) {
  StartSession(38400);
  od_control.time_left = 0;
  // The time limit is tested on the pass itself, without waiting for a minute tick. The line is
  // not hung up: DTR stays as it was.
  EXPECT_EQ(ExitCode([] { od_kernel(); }), door::kExitTimeUp);
  EXPECT_EQ(Printable(Sent()), Printable(kTimeUp));
  EXPECT_EQ(line.dtr_drops, 0);
}

TEST_F(Supervision, LastMinutesAreCountedDownWithWarnings) {
  StartSession(38400);
  od_control.time_left = 5;
  // Zero switches the inactivity limit off. The steps add up to 300 seconds without a key, and the
  // 200-second limit would otherwise end the call first.
  od_control.inactivity_timeout = 0;
  struct Step {
    int seconds;
    int time_left;
    std::string text;
    int exit;
  } steps[] = {
      {59, 5, "", -1},
      {1, 4, "", -1},
      {60, 3, TimeWarning(3), -1},
      {30, 3, "", -1},
      {30, 2, TimeWarning(2), -1},
      {60, 1, TimeWarning(1), -1},
      {60, 0, TimeWarning(0) + kTimeUp, door::kExitTimeUp},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.time_left);
    EXPECT_EQ(After(step.seconds), step.exit);
    EXPECT_EQ(od_control.time_left, step.time_left);
    EXPECT_EQ(Printable(Sent()), Printable(step.text));
  }
}

TEST_F(Supervision, AtMostOneMinuteTickAPass) {
  StartSession(0);
  od_control.inactivity_timeout = 0;
  const int64_t first_tick = door::supervisor().next_minute;
  // Ticks were due at 60, 120 and 180 seconds, but the pass takes one, giving 59. The deadline
  // moves 60 seconds on from its old value, not from the present, so the next two passes catch up
  // to 57 and a further one finds nothing due.
  EXPECT_EQ(After(180), -1);
  EXPECT_EQ(od_control.time_left, 59);
  EXPECT_EQ(door::supervisor().next_minute, first_tick + 60);
  od_kernel();
  od_kernel();
  EXPECT_EQ(od_control.time_left, 57);
  od_kernel();
  EXPECT_EQ(od_control.time_left, 57);
}

TEST_F(Supervision, InactivityWarnsOnceRearmsAndEndsTheCall) {
  StartSession(38400);
  // The limit is 200 seconds. At 190 exactly 10 are left and nothing is sent; at 191 there are 9
  // and the warning goes out.
  EXPECT_EQ(After(190), -1);
  EXPECT_EQ(Sent(), "");
  EXPECT_EQ(After(1), -1);  // fewer than 10 seconds left
  EXPECT_EQ(Printable(Sent()), Printable(kIdleWarning));
  EXPECT_EQ(After(4), -1);
  EXPECT_EQ(Sent(), "");  // given once per lapse

  line.Inject("x");  // a key during the warning
  // The first pass reads the key and the second clears inactivity_warned. Without that the next
  // lapse would end the call with no warning.
  EXPECT_EQ(After(0), -1);
  EXPECT_EQ(After(0), -1);  // the next pass sees the time left grow again
  EXPECT_FALSE(door::supervisor().inactivity_warned);
  EXPECT_EQ(Sent(), "");
  EXPECT_EQ(After(190), -1);
  EXPECT_EQ(Sent(), "");
  EXPECT_EQ(After(1), -1);
  EXPECT_EQ(Printable(Sent()), Printable(kIdleWarning));  // the next lapse warns again

  EXPECT_EQ(After(9), -1);  // 200 seconds: not more than the limit yet
  // The call ends at 201 seconds, when the idle time is more than the limit. Unlike the end of the
  // time limit, this one drops DTR.
  EXPECT_EQ(After(1), door::kExitInactivity);
  EXPECT_EQ(Printable(Sent()), Printable(kIdleLimit));
  EXPECT_EQ(line.dtr_drops, 1);
}

TEST_F(Supervision, SysopKeyCountsAsActivity) {
  StartSession(0);
  // One jump to 195 seconds lands past the warning point but short of the limit, so the flag is
  // set and the call goes on.
  EXPECT_EQ(After(195), -1);
  EXPECT_TRUE(door::supervisor().inactivity_warned);
  keyboard.Type("k");
  EXPECT_EQ(After(0), -1);
  EXPECT_EQ(After(199), -1);  // a local key is activity, even in a local session
  // 199 + 2 = 201 seconds since the key. Had the key not counted, the 199-second step would
  // already have ended the call.
  EXPECT_EQ(After(2), door::kExitInactivity);
}

TEST_F(Supervision, InactivityLimitSwitchedOnCountsFromThen) {
  StartSession(38400);
  od_control.inactivity_timeout = 0;
  EXPECT_EQ(After(500), -1);
  od_control.inactivity_timeout = 200;
  // This pass finds the limit newly on after 500 idle seconds. Counting from the last key would
  // end the call here; counting from now puts the warning 191 seconds later.
  EXPECT_EQ(After(0), -1);
  EXPECT_EQ(Sent(), "");
  EXPECT_EQ(After(191), -1);
  EXPECT_EQ(Printable(Sent()), Printable(kIdleWarning));
}

TEST_F(Supervision, DeadlinesActedOnMoveOn) {
  StartSession(0);
  // The loop covers at most 300 x 3 = 900 seconds, or 15 minutes, so the time limit is not
  // reached.
  od_control.time_left = 1440;
  const int64_t start = clock.Seconds();
  for (int i = 0; i < 300; ++i) {
    keyboard.Type("k");  // activity now and then keeps the call
    const int64_t now_ms = clock.Millis();
    ASSERT_EQ(ExitCode([] { od_kernel(); }), -1);
    const int64_t next = door::NextSupervisorDeadline(now_ms);
    // A deadline that was acted on but not moved would be returned again, and a caller sleeping
    // until it would spin without time passing. The upper bound is the three-second status
    // refresh.
    ASSERT_GT(next, now_ms);
    ASSERT_LE(next - now_ms, 3000);
    clock.Advance(next - now_ms);
    // The typed keys are not read by a program here, so they are dropped to keep the queue from
    // filling.
    door::key_queue().Clear();
  }
  // The last jump may have landed on a minute tick that no pass has handled yet. This pass takes
  // it before the minutes are compared.
  od_kernel();
  EXPECT_GT(clock.Seconds() - start, 600);
  EXPECT_EQ(od_control.time_left, 1440 - (clock.Seconds() - start) / 60);
}

// Keys that end the call.
TEST_F(Supervision, EndingKeys) {
  struct Case {
    const char* name;
    uint16_t key;
    int exit;
    int dtr_drops;
    uint16_t security_written;
  } cases[] = {
      {"Alt-H hangs up", door::kKeyAltH, door::kExitHangup, 1, 100},
      {"Alt-L locks out", door::kKeyAltL, door::kExitHangup, 1, 0},
      {"Alt-D drops to the BBS", door::kKeyAltD, door::kExitDropToBbs, 0, 100},
  };
  // Static, so that the write routine can reach it without a capture.
  static uint16_t written = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    door::ResetDoorForTest();
    // The counter belongs to the test's line, so it is cleared by hand for each case.
    line.dtr_drops = 0;
    // A value that no case expects, so an ending that skips the write fails the comparison.
    written = 9999;
    StartSession(38400);
    door::door_info_file_routines().write = [] { written = od_control.caller_security; };
    od_control.caller_security = 100;
    EXPECT_EQ(Press(c.key), c.exit);
    EXPECT_EQ(line.dtr_drops, c.dtr_drops);
    // Alt-L has to clear the security level before the write, since the routine copies what the
    // record holds at that moment: 0 there, and still 100 for the other two keys.
    EXPECT_EQ(written, c.security_written);
    EXPECT_EQ(Sent(), "");
  }
}

// Keys that change the session and go nowhere else.
TEST_F(Supervision, SessionKeys) {
  // Each case sets up one field after the session starts, presses the key and checks the result.
  // Afterwards the loop checks that the key was used up and that nothing went to the caller.
  struct Case {
    const char* name;
    uint16_t key;
    std::function<void()> before;
    std::function<void()> check;
  } cases[] = {
      {"Up adds a minute", door::kKeyUp, [] { od_control.time_left = 60; },
       [] { EXPECT_EQ(od_control.time_left, 61); }},
      {"Up stops at 1440", door::kKeyUp, [] { od_control.time_left = 1440; },
       [] { EXPECT_EQ(od_control.time_left, 1440); }},
      {"Down takes a minute", door::kKeyDown, [] { od_control.time_left = 60; },
       [] { EXPECT_EQ(od_control.time_left, 59); }},
      {"Alt-N switches sysop next on", door::kKeyAltN, [] { od_control.sysop_next = 0; },
       [] { EXPECT_EQ(od_control.sysop_next, 1); }},
      {"Alt-N switches it off", door::kKeyAltN, [] { od_control.sysop_next = 1; },
       [] { EXPECT_EQ(od_control.sysop_next, 0); }},
      {"Alt-J while a hook runs is ignored", door::kKeyAltJ, [] { door::supervisor().hook_running = true; },
       [] { EXPECT_FALSE(door::supervisor().shell_running); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    door::ResetDoorForTest();
    StartSession(38400);
    c.before();
    EXPECT_EQ(Press(c.key), -1);
    c.check();
    EXPECT_TRUE(door::key_queue().Empty());
    EXPECT_EQ(Sent(), "");
  }
}

TEST_F(Supervision, DownAtZeroLeavesNothingToTake) {
  StartSession(38400);
  od_control.time_left = 0;
  EXPECT_EQ(Press(door::kKeyDown), door::kExitTimeUp);
  EXPECT_EQ(od_control.time_left, 0);
  door::ResetDoorForTest();
  StartSession(38400);
  od_control.time_left = 1;
  // Down takes 1 to 0 and the same pass ends the call. From 0, above, the count stays at 0 and
  // does not go negative.
  EXPECT_EQ(Press(door::kKeyDown), door::kExitTimeUp);  // the time limit is tested on every pass
  EXPECT_EQ(od_control.time_left, 0);
}

TEST_F(Supervision, CallerKeyboardOffDiscardsTheCallersKeys) {
  StartSession(38400);
  EXPECT_EQ(Press(door::kKeyAltK), -1);
  EXPECT_EQ(od_control.remote_keyboard, 0);
  // The clock has not moved, so the mark is drawn by the key's own pass and not by the periodic
  // refresh.
  EXPECT_EQ(ScreenRow(24).substr(57, 10), "[Keyboard]");
  EXPECT_EQ(screen.At(24, 58).attr, 0xF0);
  line.Inject("abc");
  keyboard.Type("s");
  od_kernel();
  uint8_t key = 0;
  bool local = false;
  ASSERT_TRUE(door::key_queue().Pop(&key, &local));
  EXPECT_EQ(key, 's');
  EXPECT_TRUE(local);
  EXPECT_TRUE(door::key_queue().Empty());

  EXPECT_EQ(Press(door::kKeyAltK), -1);
  EXPECT_EQ(od_control.remote_keyboard, 1);
  EXPECT_NE(ScreenRow(24).substr(57, 10), "[Keyboard]");
  line.Inject("d");
  od_kernel();
  ASSERT_TRUE(door::key_queue().Pop(&key, &local));
  // Getting d first shows that abc was thrown away and not held back until the keyboard came on
  // again.
  EXPECT_EQ(key, 'd');
}

TEST_F(Supervision, SysopKeysAreTheCodesInTheRecord) {
  StartSession(38400);
  od_control.key_hangup = 0x2368;  // Alt-H with a character: a different code
  EXPECT_EQ(Press(door::kKeyAltH), -1);
  EXPECT_FALSE(door::key_queue().Empty());  // an ordinary key now
  // The whole 16-bit code is compared with the record's field, so a new value there moves the
  // function to another key and frees the old one.
  EXPECT_EQ(Press(0x2368), door::kExitHangup);
}

TEST_F(Supervision, EscapeOutsideAChatIsAnOrdinaryKey) {
  StartSession(0);
  keyboard.Push(0x011B);
  od_kernel();
  uint8_t key = 0;
  // The low byte of 0x011B is 0x1B, or 27, and that is what the program reads.
  bool local = false;
  ASSERT_TRUE(door::key_queue().Pop(&key, &local));
  EXPECT_EQ(key, 27);
}

TEST_F(Supervision, CursorKeysOfALocalSessionAreTheCallersKeys) {
  StartSession(0);
  od_control.time_left = 60;
  keyboard.Push(door::kKeyUp);
  od_kernel();
  keyboard.Push(door::kKeyDown);
  od_kernel();
  EXPECT_EQ(od_control.time_left, 60);
  std::string queued;
  uint8_t key = 0;
  bool local = false;
  while (door::key_queue().Pop(&key, &local)) queued += static_cast<char>(key);
  // A cursor key reaches the program as a zero byte and then a letter, H for Up and P for Down.
  // The length 4 is given because the string would otherwise end at its first zero byte.
  EXPECT_EQ(queued, std::string("\0H\0P", 4));
}

TEST_F(Supervision, ErrorLevelsOfTheOtherEndings) {
  StartSession(38400);
  line.set_carrier(false);
  EXPECT_EQ(ExitCode([] { od_kernel(); }), door::kExitCarrierLost);
  // Carrier is already gone, so the ending leaves DTR alone.
  EXPECT_EQ(line.dtr_drops, 0);
  door::ResetDoorForTest();
  StartSession(0);
  EXPECT_EQ(ExitCode([] { od_exit(0, false); }), 0);
}

// Alt-L in a session from DOOR.SYS: the file is written back with security 0.
class LockOut : public dropfile_test::DropFileTest {};

// This fixture supplies the drop file directory but not the drivers, so the test installs its own.
// The file has to exist before od_init, which takes the security level 50 from it.
TEST_F(LockOut, DoorSysIsWrittenBackWithSecurityZero) {
  door::LoopbackLine caller;
  door::LocalScreen screen;
  door::ScriptedKeyboard keyboard;
  door::TestClock clock;
  door_test::TestProcess process;
  door::ResetDoorForTest();
  door::Drivers& d = door::drivers();
  // Starts from empty drivers, so nothing set by an earlier test stays behind.
  d = door::Drivers{};
  d.line = &caller;
  d.screen = &screen;
  d.keyboard = &keyboard;
  d.clock = &clock;
  d.process = &process;
  d.injected = true;

  cwd_dir.Write("DOOR.SYS", dropfile_test::Join(dropfile_test::kDoorSys));
  od_init();
  ASSERT_EQ(od_control.drop_file_kind, kDropDoorSys);
  ASSERT_EQ(od_control.caller_security, 50);
  keyboard.Push(door::kKeyAltL);
  int code = -1;
  // The exit arrives as an exception, which keeps the test process running. If the pass returned
  // normally, code would stay -1 and the check below would fail.
  try {
    od_kernel();
  } catch (const door_test::ExitCalled& e) {
    code = e.code;
  }
  EXPECT_EQ(code, door::kExitHangup);
  EXPECT_EQ(caller.dtr_drops, 1);
  // Index 14 is the fifteenth line of the file. Comparing it with its CR LF shows that the line
  // end is kept as well.
  EXPECT_EQ(dropfile_test::SplitKeepingEnds(cwd_dir.Read("DOOR.SYS")).at(14), "0\r\n");
  door::ResetDoorForTest();
  door::drivers() = door::Drivers{};
}

}  // namespace
