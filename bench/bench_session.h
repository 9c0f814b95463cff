// Starts an in-process door session for the benchmarks: a remote ANSI caller
// at 38400 bps on the given line, with the given screen, keyboard, clock and
// process drivers installed.
#pragma once

#include "door/drivers/drivers.h"
#include "door/session/kernel.h"
#include "door/session/od_control.h"
#include "door/session/od_session.h"

inline void StartBenchSession(door::Line* line, door::LocalScreen* screen, door::Keyboard* keyboard,
                              door::Clock* clock, door::Process* process) {
  door::ResetDoorForTest();
  door::Drivers& d = door::drivers();
  d = door::Drivers{};
  d.line = line;
  d.screen = screen;
  d.keyboard = keyboard;
  d.clock = clock;
  d.process = process;
  d.injected = true;
  od_control.local_login = 1;
  od_init();
  od_control.caller_bps = 38400;
  od_control.caller_ansi = 1;
}
