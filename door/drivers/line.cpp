#include "door/drivers/line.h"

namespace door {

size_t Line::Send(const uint8_t* data, size_t n) {
  size_t taken = 0;
  for (; taken < n; ++taken) {
    uint8_t wire[2];
    size_t len = Encode(data[taken], wire);
    if (tx_.room() < len) break;
    for (size_t i = 0; i < len; ++i) tx_.push(wire[i]);
  }
  return taken;
}

void Line::Pump() {
  if (lost_) {
    tx_.clear();
    return;
  }
  while (!tx_.empty()) {
    std::string_view run = tx_.front_run();
    ssize_t written = RawWrite(reinterpret_cast<const uint8_t*>(run.data()), run.size());
    if (written < 0) {
      MarkLost();
      tx_.clear();
      break;
    }
    if (written == 0) break;
    tx_.drop_front(static_cast<size_t>(written));
  }
  uint8_t buffer[512];
  while (!lost_ && rx_.room() >= sizeof buffer) {
    ssize_t got = RawRead(buffer, sizeof buffer);
    if (got < 0) {
      MarkLost();
      break;
    }
    if (got == 0) break;
    size_t kept = Decode(buffer, static_cast<size_t>(got));
    for (size_t i = 0; i < kept; ++i) rx_.push(buffer[i]);
  }
}

bool Line::Carrier() {
  if (!lost_ && !RawCarrier()) MarkLost();
  return !lost_;
}

}  // namespace door
