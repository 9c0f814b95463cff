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

// Queues the bytes on the caller's line only when the transmit queue has room
// for all of them now (after one pump), and never waits: the way a supervisor
// pass sends its texts, since a pass that waited for room could not run again
// to end the call. True when they were queued, or when there is nothing to
// send them on (a local session, no line). For a caller on UTF-8 the text is
// translated on its own, as a text, apart from the stream it may interrupt.
bool SendToCallerIfRoom(const char* text, size_t n);

// Sends the bytes with a supervisor pass before and after, as od_disp does
// without its local echo.
void DisplayToCaller(const char* data, size_t n, CallerBytes kind);

// od_putch's pacing of the supervisor: due once 4 ticks have passed since its
// last run, or when the tick count went back (midnight).
inline bool KernelDueAfterPutch(uint32_t now_ticks, uint32_t last_kernel_ticks) {
  return now_ticks < last_kernel_ticks || now_ticks - last_kernel_ticks >= 4;
}

}  // namespace door
