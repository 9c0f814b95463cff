// The session's own state inside the door kit, shared by the start, the end,
// the supervisor and the door information files.
#pragma once

#include <cstdint>

#include "door/drivers/console.h"
#include "door/drivers/line.h"

namespace door {

struct SessionState {
  bool started = false;             // od_init has begun
  bool ready = false;               // the start is finished: the supervisor may run
  bool ending = false;              // the od_exit steps are running
  bool local = false;               // local session (no door information file)
  bool cleanup_registered = false;  // the exit-time clean-up is registered
  uint32_t bps_at_start = 0;        // caller_bps as read, restored at exit
  int16_t time_left_at_start = 0;   // time_left when the session began
};

// Defined here: the supervisor looks at it on every pass.
inline SessionState& session_state() {
  static SessionState s;
  return s;
}

// The door information file routines od_init and od_exit call; tests may
// replace them to see the calls.
struct DoorInfoFileRoutines {
  bool (*read)();
  void (*write)();
};
DoorInfoFileRoutines& door_info_file_routines();

// --- Drivers (session_drivers.cpp) ---

// Fills the clock, process and screen drivers that are missing.
void InstallBaseDrivers();
// Opens the caller's line for the session (a NullLine when caller_bps is 0).
// On failure prints the critical error and ends the program with error level 0.
void OpenCallerLine();
// Opens the sysop's console when there is one, with its keyboard and mirror.
void OpenSysopConsole();
// The sysop's console descriptors; both -1 when the door has no console of
// its own (none, or drivers installed by others).
ConsoleFds SysopConsoleFds();
// Gives the console back in the mode it had before the door, for a child
// program, and takes it again afterwards (raw mode, picture redrawn).
void SuspendSysopConsole();
void ResumeSysopConsole();
// Closes the line and the console and gives back what od_init opened.
void CloseSessionDrivers();
// Gives back what od_init opened without touching drivers installed by others.
void ReleaseOwnedDrivers();

// Ends the program through the process driver with code.
[[noreturn]] void EndProgram(int code);

// Writes one "Critical Error [Door Kit]: ..." line to standard output.
void PrintCriticalError(const char* text);

// --- Problems on standard error (startup_advice.cpp) ---

// One "Door kit: ..." line, cut to fit a line buffer.
void PrintStartupAdvice(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The same line for a problem met later in the session (at its end, say).
void PrintSessionProblem(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The line for a caller's line that could not be opened: the host, the
// descriptor or the device, the reason (error, an errno value) and what to give.
void AdviseOnLineFailure(LineOpenResult result, int error);

// --- End of the session (hangup.cpp) ---

// Waits, pumping the line, until the transmit queue is empty or max_ticks
// clock ticks have passed.
void DrainOutput(uint32_t max_ticks);
// Drops the caller: drain, DTR down, wait for the carrier to go, DTR up.
void HangUpLine();

}  // namespace door
