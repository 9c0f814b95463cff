// The clock double: time moved on by hand, and a wait that never blocks.
// Tests, fuzzers and benchmarks link it; the door itself never does.
#pragma once

#include "door/drivers/clock.h"

namespace door {

// A clock driven by hand. Wait() never blocks: it moves time on by the timeout
// (or by on_wait's choice) and reports no ready descriptor.
class TestClock final : public Clock {
 public:
  uint32_t Ticks() override;
  int64_t Millis() override { return millis_; }
  LocalTime Now() override;
  int Wait(pollfd* fds, int nfds, int timeout_ms) override;

  void Advance(int64_t ms) { millis_ += ms; }
  void SetLocalTime(const LocalTime& t) { local_ = t; }
  // Makes Ticks() jump back, as at midnight on a PC.
  void SetTickOffset(int64_t offset) { tick_offset_ = offset; }
  // Called at the start of every Wait with the timeout; the test may queue input
  // there. Return false to stop time from moving on for this wait.
  bool (*on_wait)(void* context, int timeout_ms) = nullptr;
  void* on_wait_context = nullptr;
  int waits = 0;

 private:
  int64_t millis_ = 1000000;
  int64_t tick_offset_ = 0;
  LocalTime local_{1994, 12, 21, 14, 5, 0};
};

}  // namespace door
