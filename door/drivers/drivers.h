// The drivers the door kit uses for every external effect. The program and
// od_init install the real ones; tests install doubles before the first call.
#pragma once

#include "door/drivers/clock.h"
#include "door/drivers/console.h"
#include "door/drivers/file_system.h"
#include "door/drivers/keyboard.h"
#include "door/drivers/line.h"
#include "door/drivers/local_screen.h"
#include "door/drivers/process.h"
#include "door/drivers/spawner.h"

namespace door {

struct Drivers {
  Line* line = nullptr;              // the caller's line; a NullLine in a local session
  LocalScreen* screen = nullptr;     // always present
  Keyboard* keyboard = nullptr;      // the sysop's keys; NoKeyboard without a console
  ConsoleMirror* mirror = nullptr;   // null without a console
  Clock* clock = nullptr;
  Process* process = nullptr;
  Spawner* spawner = nullptr;        // child programs; the real one when null
  FileSystem* files = nullptr;       // the files that must survive a crash; the real one when null
  // Set by tests: od_init keeps the installed drivers and opens nothing.
  bool injected = false;
};

// The drivers in force. Missing ones are filled with the real drivers by od_init.
// Defined here, so that the many looks at it on every supervisor pass and
// every piece of output cost a load rather than a call.
inline Drivers& drivers() {
  static Drivers d;
  return d;
}

// Short-hands for the drivers in force.
inline LocalScreen& screen() { return *drivers().screen; }
inline Line& line() { return *drivers().line; }
inline Clock& clock() { return *drivers().clock; }
// The spawner installed, else the real one (one for the whole process).
Spawner& spawner();

}  // namespace door
