// The processes of the system as /proc lists them, for tests that check
// what a program left running.
#pragma once

#include <sys/types.h>

#include <vector>

namespace door_test {

// Processes of process group pgid that are still alive (zombies left out:
// an orphan that was killed may wait a while for its reaper).
std::vector<pid_t> LiveProcessesOfGroup(pid_t pgid);
// The same after giving each of them up to ms to end: a process sent
// SIGKILL is still listed until the kernel has finished with it.
std::vector<pid_t> ProcessesOfGroupLeftAfter(pid_t pgid, int ms);
// The process group of a live child of parent, or -1 when it has none.
pid_t ChildGroupOf(pid_t parent);

}  // namespace door_test
