// The supervisor's interface inside the door kit.
#pragma once

#include <cstdint>

namespace door {

// Exit reasons and their error levels.
inline constexpr int kExitCarrierLost = 1;
inline constexpr int kExitHangup = 2;
inline constexpr int kExitTimeUp = 3;
inline constexpr int kExitInactivity = 4;
inline constexpr int kExitDropToBbs = 5;
inline constexpr int kExitNoOdExit = 6;

// Blocks until the line or the local keyboard has input, the transmit queue can
// take more, or the next supervisor deadline is due. Never spins.
void IdleWait();
// The same, waking at the clock's millisecond deadline_ms at the latest.
void IdleWaitUntil(int64_t deadline_ms);

// True between od_init() and od_exit().
bool SessionStarted();

// Ticks noted at the end of the last supervisor pass (for od_putch's 4-tick rule).
uint32_t LastKernelTicks();

// Sets the time of the caller's last activity to now.
void NoteActivity();

}  // namespace door
