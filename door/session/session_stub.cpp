// Placeholder session operations until they are written.
#include <cstdlib>

#include "door/session/kernel.h"
#include "door/session/od_session.h"

void od_init() {}
void od_exit(int errorlevel, bool) { std::exit(errorlevel); }
void od_kernel() {}
void od_set_statusline(int) {}
void od_chat() {}

namespace door {
void IdleWait() {}
bool SessionStarted() { return false; }
uint32_t LastKernelTicks() { return 0; }
void NoteActivity() {}
void ResetDoorForTest() {}
}  // namespace door
