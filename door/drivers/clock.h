// The clock driver: BIOS-style ticks, monotonic time, local wall-clock time, and
// the one blocking wait of the door kit.
#pragma once

#include <poll.h>

#include <cstdint>

namespace door {

struct LocalTime {
  int year;    // four digits
  int month;   // 1..12
  int day;     // 1..31
  int hour;    // 0..23
  int minute;  // 0..59
  int second;  // 0..59
};

class Clock {
 public:
  virtual ~Clock() = default;
  // Monotonic count at 18.2065 ticks a second, as the PC clock counted.
  virtual uint32_t Ticks() = 0;
  // Monotonic milliseconds and seconds since an arbitrary start.
  virtual int64_t Millis() = 0;
  int64_t Seconds() { return Millis() / 1000; }
  // Ticks and milliseconds of one moment. A clock that can take both from one
  // reading does so: the supervisor asks on every pass.
  virtual void ReadBoth(uint32_t* ticks, int64_t* millis) {
    *millis = Millis();
    *ticks = Ticks();
  }
  // The same from a clock that is cheaper to read but may lag by a few
  // milliseconds (never more than one PC tick); the supervisor's passes run
  // between every two pieces of output and need no more.
  virtual void ReadCoarse(uint32_t* ticks, int64_t* millis) { ReadBoth(ticks, millis); }
  virtual LocalTime Now() = 0;
  // Waits until one of fds is ready or timeout_ms passes (-1: no timeout).
  // Returns poll()'s result. The test clock advances time instead of sleeping.
  virtual int Wait(pollfd* fds, int nfds, int timeout_ms) = 0;
};

// The real clock: CLOCK_MONOTONIC, localtime_r and poll().
class SystemClock final : public Clock {
 public:
  uint32_t Ticks() override;
  int64_t Millis() override;
  void ReadBoth(uint32_t* ticks, int64_t* millis) override;
  // CLOCK_MONOTONIC_COARSE, when it steps finely enough.
  void ReadCoarse(uint32_t* ticks, int64_t* millis) override;
  LocalTime Now() override;
  int Wait(pollfd* fds, int nfds, int timeout_ms) override;
};

// Converts milliseconds to PC clock ticks (18.2065 a second).
uint32_t MillisToTicks(int64_t ms);

}  // namespace door
