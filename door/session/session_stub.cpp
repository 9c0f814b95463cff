// Placeholder session operations until they are written.
#include <cstdlib>

#include "door/drivers/drivers.h"
#include "door/session/kernel.h"
#include "door/session/od_session.h"

void od_init() {}
void od_exit(int errorlevel, bool) {
  if (door::drivers().process != nullptr) door::drivers().process->Exit(errorlevel);
  // Reached when no process driver is set or its Exit returns, so od_exit does not come back to
  // its caller.
  std::exit(errorlevel);
}
void od_kernel() {}
void od_set_statusline(int) {}
void od_chat() {}

namespace door {
void IdleWait() {}
bool SessionStarted() { return false; }
uint32_t LastKernelTicks() { return 0; }
void NoteActivity() {}
// Assigns a fresh value over all of od_control; the installed drivers stay as they are.
void ResetDoorForTest() { od_control = OdControl{}; }
}  // namespace door
