// Sending terminal output to the caller's line, with the supervisor run around it.
#include "door/terminal/send.h"

#include "door/drivers/drivers.h"
#include "door/record/od_control.h"
#include "door/terminal/supervisor_link.h"

namespace door {

void SendToCaller(const void* data, size_t n) {
  if (od_control.caller_bps == 0 || drivers().line == nullptr || data == nullptr) return;
  const auto* bytes = static_cast<const uint8_t*>(data);
  while (n > 0) {
    size_t taken = line().Send(bytes, n);
    if (taken == 0) {
      line().Pump();
      taken = line().Send(bytes, n);
    }
    if (taken == 0) {
      // Still full: the caller is slower than we write.
      door::WaitForInput();
      door::Supervise();
      continue;
    }
    bytes += taken;
    n -= taken;
  }
}

}  // namespace door
