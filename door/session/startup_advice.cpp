// Problems told on standard error, one line each, most of them at the start:
// what could not be used (a path, a device, a host) and what to do about it.
// The caller's screen and the exit code stay as they are; this line is for
// the sysop and the BBS's log of the door's errors.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "door/drivers/whole_io.h"
#include "door/record/od_control.h"
#include "door/session/session_state.h"

namespace door {

namespace {

const char* Reason(int error) { return error != 0 ? std::strerror(error) : "unknown reason"; }

}  // namespace

void PrintStartupAdvice(const char* format, ...) {
  va_list args;
  va_start(args, format);
  WriteStderrLine("Door kit: ", format, args);
  va_end(args);
}

void PrintSessionProblem(const char* format, ...) {
  va_list args;
  va_start(args, format);
  WriteStderrLine("Door kit: ", format, args);
  va_end(args);
}

void AdviseOnLineFailure(LineOpenResult result, int error) {
  switch (od_control.line_kind) {
    case OdLineKind::kTcp:
      PrintStartupAdvice("cannot connect to %s (%s); check that the BBS listens on that host and port for the door",
                         od_control.line_device, Reason(error));
      return;
    case OdLineKind::kSocket:
      PrintStartupAdvice("descriptor %d is not an open stream socket; give --socket the handle of the caller's "
                         "socket that the BBS passes on, or use --stdio",
                         od_control.line_handle);
      return;
    case OdLineKind::kTty:
      if (result == LineOpenResult::kNotATerminal) {
        PrintStartupAdvice("%s is not a terminal; give --tty the caller's serial line device", od_control.line_device);
      } else {
        PrintStartupAdvice("cannot open the serial line %s (%s); check the device name and that the door's user "
                           "may open it",
                           od_control.line_device, Reason(error));
      }
      return;
    case OdLineKind::kAuto:
    case OdLineKind::kStdio:
      PrintStartupAdvice("the caller's line named by the drop file cannot be opened; give --stdio, --socket=FD, "
                         "--connect=HOST:PORT or --tty=DEVICE");
      return;
  }
}

}  // namespace door
