// The one path by which terminal output reaches the caller's line.
#pragma once

#include <cstddef>
#include <cstdint>

namespace door {

// Queues the bytes on the caller's line. While the transmit queue is full it
// pumps the line, and if that frees nothing, waits and runs the supervisor,
// so carrier loss and sysop keys are noticed even with a slow caller.
// Sends nothing in a local session (caller_bps 0).
void SendToCaller(const void* data, size_t n);

// od_putch's pacing of the supervisor: due once 4 ticks have passed since its
// last run, or when the tick count went back (midnight).
inline bool KernelDueAfterPutch(uint32_t now_ticks, uint32_t last_kernel_ticks) {
  return now_ticks < last_kernel_ticks || now_ticks - last_kernel_ticks >= 4;
}

}  // namespace door
