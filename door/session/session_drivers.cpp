// The drivers a session opens for itself: the caller's line and the sysop's
// console, and the real clock, process and screen when nobody installed them.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "door/drivers/drivers.h"
#include "door/drivers/whole_io.h"
#include "door/record/od_control.h"
#include "door/session/session_state.h"

namespace door {
namespace {

// Defaults with static storage: the driver table holds plain pointers to them, so they are never
// deleted.
SystemClock g_system_clock;
SystemProcess g_system_process;
// Stand in for the line and the keyboard outside a session.
NullLine g_no_line;
NoKeyboard g_no_keyboard;

// Holds what the session opened itself, while drivers() only borrows raw pointers. Comparing the
// two tells ReleaseOwnedDrivers which table entries are its own.
struct OwnedDrivers {
  std::unique_ptr<LocalScreen> screen;
  std::unique_ptr<Line> line;
  std::unique_ptr<Keyboard> keyboard;
  std::unique_ptr<ConsoleMirror> mirror;
  ConsoleFds console;
  bool raw_mode = false;
};

OwnedDrivers& owned() {
  static OwnedDrivers o;
  return o;
}

// Returns null on failure with the reason in result. kAuto and kStdio leave the switch and use
// standard input and output.
std::unique_ptr<Line> OpenLineOfKind(LineOpenResult* result) {
  *result = LineOpenResult::kOk;
  switch (od_control.line_kind) {
    case OdLineKind::kSocket:
      return MakeSocketLine(od_control.line_handle, result);
    case OdLineKind::kTcp:
      return MakeTcpLine(od_control.line_device, result);
    case OdLineKind::kTty:
      return MakeTtyLine(od_control.line_device, od_control.caller_bps, result);
    case OdLineKind::kAuto:
    case OdLineKind::kStdio:
      break;
  }
  return MakeStdioLine(STDIN_FILENO, STDOUT_FILENO);
}

// Leaves descriptors 0 to 2 and the unset value -1 alone. When both fields hold the same number,
// say 5, it is closed once.
void CloseConsoleFds(const ConsoleFds& fds) {
  if (fds.in_fd > STDERR_FILENO) close(fds.in_fd);
  if (fds.out_fd > STDERR_FILENO && fds.out_fd != fds.in_fd) close(fds.out_fd);
}

}  // namespace

void EndProgram(int code) {
  drivers().process->Exit(code);
  // A process driver that returns from Exit breaks its contract.
  std::abort();
}

// Flushes stdio first, because the message goes straight to the descriptor and would otherwise
// overtake buffered text.
void PrintCriticalError(const char* text) {
  std::fflush(stdout);
  WriteToStream(STDOUT_FILENO, text, std::strlen(text));
}

// Fills only null entries, so drivers installed beforehand stay. An owned screen is kept by
// ReleaseOwnedDrivers and reused by a later session.
void InstallBaseDrivers() {
  Drivers& d = drivers();
  if (d.clock == nullptr) d.clock = &g_system_clock;
  if (d.process == nullptr) d.process = &g_system_process;
  if (d.screen == nullptr) {
    if (!owned().screen) owned().screen = std::make_unique<LocalScreen>();
    d.screen = owned().screen.get();
  }
  if (d.line == nullptr) d.line = &g_no_line;
  if (d.keyboard == nullptr) d.keyboard = &g_no_keyboard;
}

// Needs caller_bps settled first, since 0 selects a line without a caller. Injected drivers are
// left as they are.
void OpenCallerLine() {
  Drivers& d = drivers();
  if (d.injected) return;
  if (od_control.caller_bps == 0) {
    owned().line = std::make_unique<NullLine>();
  } else {
    LineOpenResult result = LineOpenResult::kOk;
    // Cleared so that the advice below cannot report an error left by some earlier call.
    errno = 0;
    std::unique_ptr<Line> line = OpenLineOfKind(&result);
    if (!line) {
      AdviseOnLineFailure(result, errno);
      PrintCriticalError(result == LineOpenResult::kNotATerminal
                             ? "Critical Error [Door Kit]: No UART at specified port address.\n"
                             : "Critical Error [Door Kit]: Serial port address unknown.\n");
      // With started false, the exit-time clean-up returns at once and does not run EndSession on
      // a half-begun session.
      session_state().started = false;
      EndProgram(0);
    }
    owned().line = std::move(line);
  }
  d.line = owned().line.get();
}

void OpenSysopConsole() {
  Drivers& d = drivers();
  if (d.injected) return;
  // A remote caller on standard input and output leaves no terminal for the
  // sysop unless one is named.
  const bool wanted = od_control.console_device[0] != '\0' || od_control.caller_bps == 0;
  ConsoleFds fds;
  errno = 0;
  if (!wanted || !OpenConsole(od_control.console_device, &fds)) {
    if (wanted && od_control.console_device[0] != '\0') {
      PrintStartupAdvice("cannot open the console %s (%s); the session goes on without the sysop's screen; give "
                         "--console a terminal device the door's user may open",
                         od_control.console_device, errno != 0 ? std::strerror(errno) : "not a terminal");
    }
    if (od_control.caller_bps == 0) {
      // Nobody could ever answer a local session without a terminal: say so
      // instead of waiting for keys that cannot come.
      PrintCriticalError("Critical Error [Door Kit]: No terminal for a local session.\n");
      session_state().started = false;
      EndProgram(0);
    }
    d.keyboard = &g_no_keyboard;
    d.mirror = nullptr;
    return;
  }
  OwnedDrivers& o = owned();
  o.console = fds;
  // Remembers whether raw mode was really entered, since the terminal is restored only in that
  // case.
  o.raw_mode = EnterRawMode(fds.in_fd);
  o.mirror = std::make_unique<ConsoleMirror>(fds.out_fd);
  o.keyboard = std::make_unique<TerminalKeyboard>(fds.in_fd, d.clock);
  d.mirror = o.mirror.get();
  d.keyboard = o.keyboard.get();
}

ConsoleFds SysopConsoleFds() { return owned().console; }

// Does nothing when the session opened no console. raw_mode stays true after the restore, which is
// how ResumeSysopConsole knows to enter raw mode again.
void SuspendSysopConsole() {
  OwnedDrivers& o = owned();
  if (o.mirror) {
    o.mirror->Finish();
    // The child starts on an empty terminal, as on the empty local screen.
    static constexpr char kClearTerminal[] = "\x1b[H\x1b[2J";
    // The size less one leaves out the terminating NUL, so 7 bytes are written. A failed write
    // only costs the clearing.
    ssize_t ignored = write(o.console.out_fd, kClearTerminal, sizeof kClearTerminal - 1);
    (void)ignored;
  }
  if (o.raw_mode) RestoreTerminalMode();
}

void ResumeSysopConsole() {
  OwnedDrivers& o = owned();
  // If raw mode cannot be entered again, the flag drops to false and later releases skip the
  // restore.
  if (o.raw_mode) o.raw_mode = EnterRawMode(o.console.in_fd);
  if (o.mirror) o.mirror->Invalidate();
}

// The order matters: the terminal mode is restored while its descriptor is open, each table entry
// is redirected before its object is destroyed, and the descriptors close last. Emptied fields
// make a repeated call harmless.
void ReleaseOwnedDrivers() {
  Drivers& d = drivers();
  OwnedDrivers& o = owned();
  if (o.raw_mode) {
    RestoreTerminalMode();
    o.raw_mode = false;
  }
  if (o.mirror) {
    // An entry that points elsewhere was installed by others and is kept.
    if (d.mirror == o.mirror.get()) d.mirror = nullptr;
    o.mirror.reset();
  }
  if (o.keyboard) {
    if (d.keyboard == o.keyboard.get()) d.keyboard = &g_no_keyboard;
    o.keyboard.reset();
  }
  if (o.line) {
    if (d.line == o.line.get()) d.line = &g_no_line;
    o.line.reset();
  }
  CloseConsoleFds(o.console);
  o.console = ConsoleFds{};
}

// Close and Finish also reach installed drivers, and must come before the release, which destroys
// the session's own line and mirror.
void CloseSessionDrivers() {
  Drivers& d = drivers();
  if (d.line != nullptr) d.line->Close();
  if (d.mirror != nullptr) d.mirror->Finish();
  ReleaseOwnedDrivers();
}

}  // namespace door
