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

namespace {
// The coarse clock's step, or 0 when it steps more coarsely than a PC tick
// (or is missing): then the precise clock is read instead.
int64_t CoarseStepNanos() {
  static const int64_t step = [] {
    timespec res{};
    if (clock_getres(CLOCK_MONOTONIC_COARSE, &res) != 0) return int64_t{0};
    const int64_t ns = static_cast<int64_t>(res.tv_sec) * 1000000000 + res.tv_nsec;
    return ns <= 10000000 ? ns : int64_t{0};
  }();
  return step;
}
}  // namespace

void SystemClock::ReadCoarse(uint32_t* ticks, int64_t* millis) {
  if (CoarseStepNanos() == 0) {
    ReadBoth(ticks, millis);
    return;
  }
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
  *millis = static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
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
