// The terminal layer's one way up: the few calls it needs of the session's
// supervisor, installed by the session layer when the program loads. Until
// they are installed they do nothing, so this layer can also run alone.
#pragma once

#include <cstdint>

namespace door {

struct SupervisorLink {
  void (*ensure_started)() = nullptr;        // starts the session, once
  void (*supervise)() = nullptr;             // one supervisor pass
  void (*wait_for_input)() = nullptr;        // blocks until input, room to send or a deadline
  void (*note_activity)() = nullptr;         // the caller has just done something
  uint32_t (*last_pass_ticks)() = nullptr;   // clock ticks at the end of the last pass
  void (*wait_until)(int64_t) = nullptr;     // as wait_for_input, waking at that clock millisecond at the latest
  void (*watching)(bool) = nullptr;          // a paced display the caller watches starts (true) or ends
};

// The link in force.
inline SupervisorLink& supervisor_link() {
  static SupervisorLink link;
  return link;
}

void EnsureStarted();
// One pass; defined here, as the display runs one for every piece.
inline void Supervise() {
  if (supervisor_link().supervise != nullptr) supervisor_link().supervise();
}
void WaitForInput();
// Blocks until input, room to send, a supervisor deadline or the clock's
// millisecond deadline_ms, whichever comes first; at once when it has passed.
void WaitForInputUntil(int64_t deadline_ms);
void NoteCallerActivity();
// The caller starts or stops watching a paced display: to the supervisor that
// is activity, and no time for its texts.
void NoteCallerWatching(bool on);
uint32_t LastSupervisorTicks();

}  // namespace door
