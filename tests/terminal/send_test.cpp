#include <string>

#include "door/terminal/send.h"
#include "terminal/terminal_fixture.h"

namespace {

using door_test::TerminalTest;

// A caller whose line now and then takes nothing for two writes in a row, so
// some pumps free no room at all; it can also be made to drop instead.
class StallingLine final : public door::Line {
 public:
  std::string sent;
  bool drop_after_first_stall = false;
  int writes = 0;

 protected:
  ssize_t RawWrite(const uint8_t* data, size_t n) override {
    ++writes;
    if (writes % 4 >= 2) {
      if (drop_after_first_stall) return -1;
      return 0;
    }
    if (n > 100) n = 100;
    sent.append(reinterpret_cast<const char*>(data), n);
    return static_cast<ssize_t>(n);
  }
  ssize_t RawRead(uint8_t*, size_t) override { return 0; }
};

std::string Pattern(size_t n) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>('A' + (i * 7) % 26);
  return s;
}

class SendTest : public TerminalTest {};

TEST_F(SendTest, SlowCallerLosesNothing) {
  Start(2400, true);
  line.set_write_limit(7);
  const std::string text = Pattern(3 * door::Line::kTransmitSize + 123);
  od_disp(text.data(), static_cast<int>(text.size()), false);
  EXPECT_EQ(Sent(), text);
}

TEST_F(SendTest, StalledCallerIsWaitedForWithoutLoss) {
  StallingLine slow;
  door::drivers().line = &slow;
  Start(2400, true);
  // Every stalled write waits a whole supervisor deadline on the test clock,
  // far longer than a real line stalls: keep the inactivity and time limits
  // out of it.
  od_control.inactivity_timeout = 0;
  od_control.time_left = 32767;
  const std::string text = Pattern(2 * door::Line::kTransmitSize + 5);
  door::SendToCaller(text.data(), text.size());
  slow.Pump();
  while (slow.Pending() > 0) slow.Pump();
  EXPECT_EQ(slow.sent, text);
  door::drivers().line = &line;
}

TEST_F(SendTest, CallerGoneWhileFullEndsTheSend) {
  StallingLine gone;
  gone.drop_after_first_stall = true;
  door::drivers().line = &gone;
  Start(2400, true);
  const std::string text = Pattern(2 * door::Line::kTransmitSize);
  door::SendToCaller(text.data(), text.size());
  EXPECT_FALSE(gone.Carrier());
  EXPECT_LT(gone.sent.size(), text.size());
  door::drivers().line = &line;
}

TEST_F(SendTest, LocalSessionSendsNothing) {
  Start(0, true);
  door::SendToCaller("abc", 3);
  EXPECT_EQ(line.Pending(), 0u);
  EXPECT_EQ(Sent(), "");
}

// The supervisor's way of sending: all of the text or none of it, and never a
// wait, however full the line.
TEST_F(SendTest, WithoutRoomForAllOfATextNothingIsQueuedAndNothingWaited) {
  Start(2400, true);
  line.set_refusing(true);
  const std::string fill(door::Line::kTransmitSize - 5, 'F');
  door::SendToCaller(fill.data(), fill.size());
  const int waits = clock.waits;
  EXPECT_FALSE(door::SendToCallerIfRoom("WARNING", 7));
  EXPECT_EQ(line.Pending(), fill.size());
  EXPECT_TRUE(door::SendToCallerIfRoom("WARN", 4));
  EXPECT_EQ(line.Pending(), door::Line::kTransmitSize - 1);
  EXPECT_EQ(clock.waits, waits);
  line.set_refusing(false);
  EXPECT_EQ(Sent(), fill + "WARN");
}

// A text sent that way to a caller on UTF-8 is translated on its own.
TEST_F(SendTest, ATextSentWithTheRoomThereIsIsTranslatedForAUtf8Caller) {
  Start(2400, true);
  od_control.caller_utf8 = 1;
  EXPECT_TRUE(door::SendToCallerIfRoom("\xB0 hot \x10", 7));
  EXPECT_EQ(Sent(), "\xE2\x96\x91 hot \x10");
}

}  // namespace
