// A caller who answers the door's output at once is heard at once: the bytes
// read while the last output goes out before a wait end the wait.
#include <poll.h>

#include <string>

#include "door/session/kernel.h"
#include "door/terminal/od_terminal.h"
#include "support/door_fixture.h"

namespace {

// A clock that lets time pass only by sleeping in Wait, for the whole timeout.
class SleepingClock final : public door::Clock {
 public:
  uint32_t Ticks() override { return door::MillisToTicks(millis); }
  int64_t Millis() override { return millis; }
  door::LocalTime Now() override { return {1994, 12, 21, 14, 5, 0}; }
  int Wait(pollfd* fds, int nfds, int timeout_ms) override {
    for (int i = 0; i < nfds; ++i) fds[i].revents = 0;
    millis += timeout_ms;
    return 0;
  }
  int64_t millis = 1000000;
};

// A real line's habits (short output left for the wait to send) and a caller
// whose key comes in as soon as the output has gone out.
class AnsweringLine final : public door::Line {
 public:
  int InputFd() const override { return 5; }
  int OutputFd() const override { return 6; }
  bool BatchesWrites() const override { return true; }
  std::string sent;
  bool armed = false;  // the caller answers the next output

 protected:
  ssize_t RawWrite(const uint8_t* data, size_t n) override {
    sent.append(reinterpret_cast<const char*>(data), n);
    wrote_ = armed;
    return static_cast<ssize_t>(n);
  }
  ssize_t RawRead(uint8_t* data, size_t n) override {
    if (!wrote_ || answered_ || n == 0) return 0;
    answered_ = true;
    data[0] = 'k';
    return 1;
  }

 private:
  bool wrote_ = false;
  bool answered_ = false;
};

class IdleWaitAnswer : public door_test::DoorTest {};

TEST_F(IdleWaitAnswer, KeyReadWhileTheOutputWentOutEndsTheWait) {
  SleepingClock clock;
  AnsweringLine answering;
  door::drivers().clock = &clock;
  door::drivers().line = &answering;
  StartSession(38400);
  answering.sent.clear();
  answering.armed = true;
  const int64_t before = clock.millis;
  od_disp_str("?");
  EXPECT_EQ(od_get_key(true), 'k');
  EXPECT_NE(answering.sent.find('?'), std::string::npos);
  EXPECT_EQ(clock.millis - before, 0) << "the key waited for the next deadline";
}

}  // namespace
