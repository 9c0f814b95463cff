// The terminal layer's link up to the supervisor, set by the session layer.
#include "door/terminal/supervisor_link.h"

#include <algorithm>
#include <climits>

#include "door/drivers/drivers.h"

namespace door {

void EnsureStarted() {
  if (supervisor_link().ensure_started != nullptr) supervisor_link().ensure_started();
}

void WaitForInput() {
  if (supervisor_link().wait_for_input != nullptr) supervisor_link().wait_for_input();
}

void WaitForInputUntil(int64_t deadline_ms) {
  if (supervisor_link().wait_until != nullptr) {
    supervisor_link().wait_until(deadline_ms);
    return;
  }
  // No supervisor: nothing else can end the wait than the clock.
  if (drivers().clock == nullptr) return;
  const int64_t left = deadline_ms - clock().Millis();
  if (left > 0) clock().Wait(nullptr, 0, static_cast<int>(std::min<int64_t>(left, INT_MAX)));
}

void NoteCallerActivity() {
  if (supervisor_link().note_activity != nullptr) supervisor_link().note_activity();
}

void NoteCallerWatching(bool on) {
  if (supervisor_link().watching != nullptr) supervisor_link().watching(on);
}

uint32_t LastSupervisorTicks() {
  return supervisor_link().last_pass_ticks != nullptr ? supervisor_link().last_pass_ticks() : 0;
}

}  // namespace door
