// The real clock and the tick conversion; the test clock is in door/testing.
#include "door/drivers/clock.h"

#include <ctime>

namespace door {

uint32_t MillisToTicks(int64_t ms) {
  // 1193180 / 65536 ticks a second.
  return static_cast<uint32_t>((ms * 1193180) / (65536LL * 1000));
}

uint32_t SystemClock::Ticks() { return MillisToTicks(Millis()); }

int64_t SystemClock::Millis() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

void SystemClock::ReadBoth(uint32_t* ticks, int64_t* millis) {
  *millis = Millis();
  *ticks = MillisToTicks(*millis);
}

LocalTime SystemClock::Now() {
  time_t now = time(nullptr);
  tm t{};
  localtime_r(&now, &t);
  return LocalTime{t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec};
}

int SystemClock::Wait(pollfd* fds, int nfds, int timeout_ms) {
  return poll(fds, static_cast<nfds_t>(nfds), timeout_ms);
}

}  // namespace door
