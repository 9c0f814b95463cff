// do_exec_watched: do_exec with the caller's watch asked while the child runs.
#include "door/session/exec_watch.h"

#include "door/session/child_wait.h"
#include "door/session/exec_launcher.h"
#include "door/session/kernel.h"
#include "door/session/od_session.h"
#include "door/session/session_state.h"

int do_exec_watched(const char* program, const char* arguments, char* const environment[],
                    const door::ExecWatch& watch) {
  od_init();
  door::SuspendSysopConsole();
  bool call_ended = false;
  const int result =
      door::LaunchProgram(program, arguments, environment, door::SysopConsoleFds(), &watch, &call_ended);
  door::ResumeSysopConsole();
  if (call_ended) door::EndCallAfterChild();
  // The caller waited for the door all along: no idle time to count.
  door::NoteActivity();
  return result;
}
