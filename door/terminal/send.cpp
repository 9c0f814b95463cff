// Sending terminal output to the caller's line, with the supervisor run around it.
#include "door/terminal/send.h"

#include <algorithm>
#include <array>

#include "door/drivers/drivers.h"
#include "door/record/od_control.h"
#include "door/terminal/display_pace.h"
#include "door/terminal/supervisor_link.h"

namespace door {

namespace {

// What the transmit queue did not take at once: pumped, and while the queue
// stays full, waited for.
[[gnu::noinline]] void QueueRestOnLine(const uint8_t* bytes, size_t n) {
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

// Most output fits the queue at once: that case is kept short.
void QueueOnLine(const uint8_t* bytes, size_t n) {
  if (n == 0) return;
  const size_t taken = line().Send(bytes, n);
  if (taken < n) QueueRestOnLine(bytes + taken, n - taken);
}

constexpr size_t kUtf8Buffer = 8192;
static_assert(kUtf8Buffer >= Utf8Output::kMinRoom);

// Translates through a buffer of its own on the stack, so output sent from
// inside a wait for room (a chat, a warning) cannot disturb it.
void QueueAsUtf8(const uint8_t* bytes, size_t n, CallerBytes kind) {
  std::array<uint8_t, kUtf8Buffer> out;
  Utf8Output& utf8 = caller_utf8_output();
  while (n > 0 || utf8.Expanding()) {
    const Utf8Output::Step step = utf8.Translate(bytes, n, kind, od_control.caller_avatar != 0, out.data(), out.size());
    bytes += step.used;
    n -= step.used;
    QueueOnLine(out.data(), step.made);
  }
}

// Room the line needs for bytes: a telnet line doubles every 255.
size_t WireBytes(const uint8_t* bytes, size_t n) {
  return n + static_cast<size_t>(std::count(bytes, bytes + n, uint8_t{255}));
}

// Queues the whole run or nothing.
bool QueueWholeIfRoom(const uint8_t* bytes, size_t n) {
  const size_t needed = WireBytes(bytes, n);
  if (line().Room() < needed) line().Pump();
  if (line().Room() < needed) return false;
  return line().Send(bytes, n) == n;
}

}  // namespace

bool SendToCallerIfRoom(const char* text, size_t n) {
  if (od_control.caller_bps == 0 || drivers().line == nullptr || text == nullptr || n == 0) return true;
  const auto* bytes = reinterpret_cast<const uint8_t*>(text);
  if (od_control.caller_utf8 == 0) return QueueWholeIfRoom(bytes, n);
  // Every code page 437 byte is at most three in UTF-8.
  std::array<uint8_t, kUtf8Buffer> out;
  if (n > (out.size() - Utf8Output::kMinRoom) / 3) n = (out.size() - Utf8Output::kMinRoom) / 3;
  Utf8Output own;
  const Utf8Output::Step step = own.Translate(bytes, n, CallerBytes::kText, od_control.caller_avatar != 0, out.data(), out.size());
  return QueueWholeIfRoom(out.data(), step.made);
}

namespace {

void SendToCallerAtOnce(const void* data, size_t n, CallerBytes kind) {
  const auto* bytes = static_cast<const uint8_t*>(data);
  if (od_control.caller_utf8 != 0) {
    QueueAsUtf8(bytes, n, kind);
  } else {
    QueueOnLine(bytes, n);
  }
}

}  // namespace

void SendToCaller(const void* data, size_t n, CallerBytes kind) {
  if (od_control.caller_bps == 0 || drivers().line == nullptr || data == nullptr) return;
  if (PacedSending::InForce() && PacedSending::Send(data, n, kind, SendToCallerAtOnce)) return;
  SendToCallerAtOnce(data, n, kind);
}

}  // namespace door
