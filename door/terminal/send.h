// The one path by which terminal output reaches the caller's line.
#pragma once

#include <cstddef>
#include <cstdint>

#include "door/terminal/utf8_output.h"

namespace door {

// Queues the bytes on the caller's line. While the transmit queue is full it
// pumps the line, and if that frees nothing, waits and runs the supervisor,
// so carrier loss and sysop keys are noticed even with a slow caller.
// Sends nothing in a local session (caller_bps 0). For a caller on UTF-8
// (caller_utf8) the code page 437 glyphs are translated on the way, as kind
// says the bytes are to be read.
void SendToCaller(const void* data, size_t n, CallerBytes kind = CallerBytes::kText);

// Sends the bytes with a supervisor pass before and after, as od_disp does
// without its local echo.
void DisplayToCaller(const char* data, size_t n, CallerBytes kind);

// od_putch's pacing of the supervisor: due once 4 ticks have passed since its
// last run, or when the tick count went back (midnight).
inline bool KernelDueAfterPutch(uint32_t now_ticks, uint32_t last_kernel_ticks) {
  return now_ticks < last_kernel_ticks || now_ticks - last_kernel_ticks >= 4;
}

}  // namespace door
