// File display's helpers for the rest of the terminal layer.
#pragma once

#include <cstddef>

#include "door/terminal/emulator.h"

namespace door {

// The one local terminal emulator, drawing on the local screen in force.
Emulator& LocalEmulator();

// Applies bytes to the local screen through the local emulator (nothing is
// sent) and lets current_attribute follow the colours they set. od_emulate
// sends, then calls this.
void EmulateLocal(const char* data, size_t n);

// Follows what a display nobody watches kept for later, so that
// current_attribute holds the colours it left: whoever reads that first.
void SettleLocalDisplay();

// Forgets the emulator's state (tests: between sessions).
void ResetLocalEmulator();

}  // namespace door
