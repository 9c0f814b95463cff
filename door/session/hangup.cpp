// Emptying the transmit queue and dropping the caller at the end of a session.
#include <algorithm>

#include "door/drivers/drivers.h"
#include "door/session/session_state.h"
#include "door/session/supervisor_state.h"

namespace door {
namespace {

constexpr int64_t kCarrierWaitMillis = 5000;
// How often the carrier is looked at while waiting for it to go (a modem's
// carrier-detect line raises no event on the descriptor).
constexpr int64_t kCarrierPollMillis = 250;

int64_t TicksToMillis(uint32_t ticks) { return static_cast<int64_t>(ticks) * 65536 * 1000 / 1193180; }

// One round of line work while the session ends: what the caller sends now
// is of no use and must not keep the wait from sleeping.
void PumpDiscardingInput() {
  line().Pump();
  line().DiscardInput();
}

}  // namespace

void DrainOutput(uint32_t max_ticks) {
  const int64_t deadline = clock().Millis() + TicksToMillis(max_ticks);
  for (;;) {
    // The last texts of the call (time used up, the inactivity limit) go
    // once the line has room for them.
    SendHeldTexts();
    PumpDiscardingInput();
    if ((line().Pending() == 0 && !TextsHeld()) || clock().Millis() >= deadline) return;
    WaitUntil(deadline);
  }
}

void HangUpLine() {
  DrainOutput(192);
  line().SetDtr(false);
  const int64_t deadline = clock().Millis() + kCarrierWaitMillis;
  for (;;) {
    PumpDiscardingInput();
    const int64_t now = clock().Millis();
    if (!line().Carrier() || now >= deadline) break;
    WaitUntil(std::min(deadline, now + kCarrierPollMillis));
  }
  line().SetDtr(true);
}

}  // namespace door
