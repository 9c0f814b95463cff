// The terminal layer's link up to the supervisor, set by the session layer.
#include "door/terminal/supervisor_link.h"

namespace door {

SupervisorLink& supervisor_link() {
  static SupervisorLink link;
  return link;
}

void EnsureStarted() {
  if (supervisor_link().ensure_started != nullptr) supervisor_link().ensure_started();
}

void Supervise() {
  if (supervisor_link().supervise != nullptr) supervisor_link().supervise();
}

void WaitForInput() {
  if (supervisor_link().wait_for_input != nullptr) supervisor_link().wait_for_input();
}

void WaitForInputUntil(int64_t deadline_ms) {
  if (supervisor_link().wait_until != nullptr) supervisor_link().wait_until(deadline_ms);
}

void NoteCallerActivity() {
  if (supervisor_link().note_activity != nullptr) supervisor_link().note_activity();
}

uint32_t LastSupervisorTicks() {
  return supervisor_link().last_pass_ticks != nullptr ? supervisor_link().last_pass_ticks() : 0;
}

}  // namespace door
