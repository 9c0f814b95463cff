// The hand-driven clock.
#include "door/testing/test_clock.h"

namespace door {

// The offset is in milliseconds and shifts Ticks() alone, not Millis().
uint32_t TestClock::Ticks() { return MillisToTicks(millis_ + tick_offset_); }

LocalTime TestClock::Now() { return local_; }

int TestClock::Wait(pollfd* fds, int nfds, int timeout_ms) {
  ++waits;
  for (int i = 0; i < nfds; ++i) fds[i].revents = 0;
  bool advance = true;
  if (on_wait != nullptr) advance = on_wait(on_wait_context, timeout_ms);
  // A negative timeout, which poll takes as endless, counts as 1000 ms; zero moves nothing.
  if (advance) millis_ += timeout_ms < 0 ? 1000 : timeout_ms;
  return 0;
}

}  // namespace door
