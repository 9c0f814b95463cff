#include "door/session/exec_watch.h"

#include <poll.h>

#include <csignal>
#include <cstdint>
#include <memory>

#include "door/drivers/drivers.h"
#include "door/session/exec_launcher.h"
#include "door/session/kernel.h"
#include "door/session/od_session.h"
#include "door/session/session_state.h"

namespace door {
namespace {

// How long a killed child is waited for here before the child object's own
// blocking wait takes over.
constexpr int64_t kReapWaitMs = 5000;

// Waits up to ms for the child to end, without reaping it (its pid and so
// its group's number stay taken); true when it has ended. A child without an
// end descriptor is simply waited for ms.
bool WaitForEnd(RunningChild& child, int64_t ms) {
  const int fd = child.EndFd();
  pollfd end{fd, POLLIN, 0};
  const int timeout = ms > 0 ? static_cast<int>(ms) : 0;
  return clock().Wait(fd >= 0 ? &end : nullptr, fd >= 0 ? 1 : 0, timeout) > 0 && (end.revents & POLLIN) != 0;
}

// SIGTERM to the group; SIGKILL to whatever of it is left once the child
// ended or the grace time is over.
void StopGroup(RunningChild& child) {
  child.Signal(SIGTERM);
  const int64_t until = clock().Millis() + kExecStopGraceMs;
  for (int64_t left = kExecStopGraceMs; left > 0; left = until - clock().Millis()) {
    if (WaitForEnd(child, left)) break;
  }
  child.Signal(SIGKILL);
}

}  // namespace

ChildEnd RunWatched(Spawner& spawner, const char* path, char* const argv[], char* const envp[],
                    const ChildStdio& stdio, const ExecWatch& watch, bool* stopped) {
  *stopped = false;
  const std::unique_ptr<RunningChild> child = spawner.StartGroup(path, argv, envp, stdio);
  ChildEnd end;
  for (;;) {
    if (child->Ended(&end)) return end;
    WaitForEnd(*child, watch.interval_ms);
    if (child->Ended(&end)) return end;
    if (watch.keep_going != nullptr && !watch.keep_going(watch.context)) break;
  }
  *stopped = true;
  StopGroup(*child);
  const int64_t until = clock().Millis() + kReapWaitMs;
  while (!child->Ended(&end) && clock().Millis() < until) WaitForEnd(*child, until - clock().Millis());
  return end;
}

}  // namespace door

int do_exec_watched(const char* program, const char* arguments, char* const environment[],
                    const door::ExecWatch& watch) {
  od_init();
  door::SuspendSysopConsole();
  const int result = door::LaunchProgram(program, arguments, environment, door::SysopConsoleFds(), &watch);
  door::ResumeSysopConsole();
  // The caller waited for the door all along: no idle time to count.
  door::NoteActivity();
  return result;
}
