// The sysop's shell key: the command interpreter on the console, between the
// program's break-in hooks, at no cost to the caller's time.
#include <cerrno>
#include <cstdlib>
#include <initializer_list>

#include "door/session/od_session.h"
#include "door/session/spawn_internal.h"
#include "door/session/supervisor_state.h"

namespace door {
namespace {

int RunInterpreter(const char* interpreter) {
  char* argv[] = {const_cast<char*>(interpreter), nullptr};
  return RunChild(ChildKind::kSysopShell, interpreter, argv, nullptr);
}

}  // namespace

void RunSysopShell() {
  SupervisorState& s = supervisor();
  s.shell_running = true;
  RunBreakInHook(od_control.before_shell_hook);
  ShowSupervisorText(od_control.od_before_shell);
  // COMSPEC, else the sysop's login shell, else the POSIX shell: the first
  // that can be found.
  int result = -1;
  errno = ENOENT;
  for (const char* variable : {"COMSPEC", "SHELL"}) {
    const char* interpreter = std::getenv(variable);
    if (result == -1 && errno == ENOENT && interpreter != nullptr && interpreter[0] != '\0') {
      result = RunInterpreter(interpreter);
    }
  }
  if (result == -1 && errno == ENOENT) RunInterpreter(kPosixShell);
  ShowSupervisorText(od_control.od_after_shell);
  RunBreakInHook(od_control.after_shell_hook);
  s.shell_running = false;
}

}  // namespace door
