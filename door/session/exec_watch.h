// Running an archiver under watch: the launcher of do_exec, asking the
// program between timed waits whether the child may go on, and stopping the
// child with everything it started when it may not.
#pragma once

#include "door/drivers/spawner.h"

namespace door {

// The do_exec_watched result for a child that the watch stopped.
inline constexpr int kExecStopped = 518;

// Asked every interval while the child runs (the waits are the clock
// driver's, so a test clock moves them on). When keep_going answers false the
// child is stopped with its process group as for the end of the call
// (SIGTERM, then SIGKILL once it has ended or the grace time has passed).
struct ExecWatch {
  int interval_ms = 150;                       // time between two questions
  bool (*keep_going)(void* context) = nullptr;  // false: stop the child
  void* context = nullptr;
};

}  // namespace door

// do_exec under watch (methods and needed of do_exec do not apply); the time
// it took counts as the caller's activity, not as idle time. The child's
// exit status 0..255, kExecStopped when the watch stopped it, the
// other results of do_exec above 255 when it could not be run or a signal
// ended it.
int do_exec_watched(const char* program, const char* arguments, char* const environment[],
                    const door::ExecWatch& watch);
