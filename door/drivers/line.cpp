// What every line shares: its transmit and receive queues, pumping and carrier.
#include "door/drivers/line.h"

#include <cstring>

namespace door {

namespace {
// Raw bytes one pump reads at most. Telnet commands can shrink a read to
// nothing, so the receive queue filling up is no bound on its own: a caller
// flooding commands must not keep the supervisor inside one pump.
constexpr size_t kReadPerPump = Line::kReceiveSize;
}  // namespace

size_t Line::SendEncoded(const uint8_t* data, size_t n, int special) {
  size_t taken = 0;
  while (taken < n) {
    // The run up to the next byte that needs encoding goes in one copy.
    size_t run = n - taken;
    const void* hit = std::memchr(data + taken, special, run);
    if (hit != nullptr) run = static_cast<size_t>(static_cast<const uint8_t*>(hit) - (data + taken));
    if (run > 0) {
      const size_t queued = tx_.push_run(data + taken, run);
      taken += queued;
      if (queued < run) break;
      continue;
    }
    uint8_t wire[2];
    size_t len = Encode(data[taken], wire);
    if (tx_.room() < len) break;
    for (size_t i = 0; i < len; ++i) tx_.push(wire[i]);
    ++taken;
  }
  return taken;
}

void Line::Pump() {
  if (lost_) {
    tx_.clear();
    return;
  }
  Flush();
  ReadArrived();
}

void Line::Flush() {
  system_full_ = false;
  while (!tx_.empty()) {
    std::string_view run = tx_.front_run();
    ssize_t written = RawWrite(reinterpret_cast<const uint8_t*>(run.data()), run.size());
    if (written < 0) {
      MarkLost();
      tx_.clear();
      break;
    }
    tx_.drop_front(static_cast<size_t>(written));
    // A short write means the system is full for now.
    if (static_cast<size_t>(written) < run.size()) {
      system_full_ = true;
      break;
    }
  }
}

void Line::ReadArrived() {
  // Reads no more than the queue can take (the filter only ever shrinks a
  // read), so a nearly full queue still sees the end of the line.
  uint8_t buffer[512];
  size_t budget = kReadPerPump;
  while (!lost_ && budget > 0 && rx_.room() > 0) {
    size_t want = rx_.room() < sizeof buffer ? rx_.room() : sizeof buffer;
    if (want > budget) want = budget;
    ssize_t got = RawRead(buffer, want);
    if (got < 0) {
      MarkLost();
      break;
    }
    if (got == 0) break;
    budget -= static_cast<size_t>(got);
    size_t kept = Decode(buffer, static_cast<size_t>(got));
    for (size_t i = 0; i < kept; ++i) rx_.push(buffer[i]);
  }
}

void Line::DiscardWaitingInput() {
  rx_.clear();
  uint8_t buffer[512];
  size_t budget = kDiscardLimit;
  while (!lost_ && budget > 0) {
    ssize_t got = RawRead(buffer, budget < sizeof buffer ? budget : sizeof buffer);
    if (got < 0) {
      MarkLost();
      break;
    }
    if (got == 0) break;
    budget -= static_cast<size_t>(got);
    Decode(buffer, static_cast<size_t>(got));
  }
}

}  // namespace door
