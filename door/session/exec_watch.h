// Running an archiver under watch: the launcher of do_exec, asking the
// program between timed waits whether the child may go on, and stopping the
// child with everything it started when it may not.
#pragma once

#include "door/drivers/spawner.h"

namespace door {

// The do_exec_watched result for a child that the watch stopped.
inline constexpr int kExecStopped = 518;

// How long a stopped child's process group has between SIGTERM and SIGKILL.
inline constexpr int kExecStopGraceMs = 2000;

struct ExecWatch {
  int interval_ms = 150;                       // time between two questions
  bool (*keep_going)(void* context) = nullptr;  // false: stop the child
  void* context = nullptr;
};

// Starts the program in a process group of its own and waits for it, asking
// watch.keep_going every interval (the waits are the clock driver's, so a
// test clock moves them on). When it answers false the group gets SIGTERM,
// and SIGKILL once the child has ended or kExecStopGraceMs have passed;
// *stopped is then true. Returns how the child ended.
ChildEnd RunWatched(Spawner& spawner, const char* path, char* const argv[], char* const envp[],
                    const ChildStdio& stdio, const ExecWatch& watch, bool* stopped);

}  // namespace door

// do_exec under watch (methods and needed of do_exec do not apply); the time
// it took counts as the caller's activity, not as idle time. The child's
// exit status 0..255, kExecStopped when the watch stopped it, the
// other results of do_exec above 255 when it could not be run or a signal
// ended it.
int do_exec_watched(const char* program, const char* arguments, char* const environment[],
                    const door::ExecWatch& watch);
