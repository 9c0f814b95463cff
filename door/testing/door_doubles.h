// A door session in the test's own process: the kit reset, a set of drivers
// installed in place of the real ones, and a session started on them. The
// doubles (loopback line, screen model, scripted keyboard, hand-driven clock
// and a process whose exit throws) serve tests and fuzzers; benchmarks may
// install real drivers the same way.
#pragma once

#include <cstdint>

#include "door/drivers/drivers.h"
#include "door/drivers/local_screen.h"
#include "door/drivers/process.h"
#include "door/testing/loopback_line.h"
#include "door/testing/scripted_keyboard.h"
#include "door/testing/test_clock.h"

namespace door {

// Thrown by TestProcess::Exit, so the caller sees the exit code.
struct ExitCalled {
  int code;
};

class TestProcess final : public Process {
 public:
  [[noreturn]] void Exit(int code) override { throw ExitCalled{code}; }
  void AtExit(void (*fn)()) override {
    at_exit = fn;
    ++at_exit_registrations;
  }
  // An end signal as the test plays it: the number noted and the descriptor
  // that wakes a wait.
  int EndSignal() const override { return end_signal; }
  int EndSignalFd() const override { return end_signal_fd; }
  void ClearEndSignalFd() override { ++end_signal_clears; }
  void (*at_exit)() = nullptr;
  int at_exit_registrations = 0;
  int end_signal = 0;
  int end_signal_fd = -1;
  int end_signal_clears = 0;
};

// The drivers a session runs on; each must outlive the session.
struct SessionDrivers {
  Line* line = nullptr;
  LocalScreen* screen = nullptr;
  Keyboard* keyboard = nullptr;
  Clock* clock = nullptr;
  Process* process = nullptr;
};

// Puts the kit back as at program load and installs the drivers (no console
// mirror).
void InstallSessionDrivers(const SessionDrivers& given);
// Puts the kit back again and forgets the drivers.
void RemoveSessionDrivers();
// Starts a local session: od_init with local_login set.
void StartLocalSessionOnDrivers();
// A local session made to look like a remote caller at bps (0 stays local) with the given terminal.
void StartSessionOnDrivers(uint32_t bps = 38400, bool ansi = true, bool avatar = false, bool rip = false);

// One double for every driver.
struct DoorDoubles {
  LoopbackLine line;
  LocalScreen screen;
  ScriptedKeyboard keyboard;
  TestClock clock;
  TestProcess process;

  void Install() { InstallSessionDrivers({&line, &screen, &keyboard, &clock, &process}); }
};

}  // namespace door
