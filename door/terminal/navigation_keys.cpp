// Reading cursor and paging keys from the key buffer as single keys.
#include "door/terminal/navigation_keys.h"

#include <array>

#include "door/drivers/drivers.h"
#include "door/terminal/key_queue.h"
#include "door/terminal/od_terminal.h"
#include "door/terminal/supervisor_link.h"

namespace door {

namespace {

constexpr int kEscape = 27;
// The longest sequence body looked at: "[" with a few parameters and a final byte.
constexpr size_t kLongestBody = 12;

bool IsFinalByte(uint8_t c) { return c >= 0x40 && c <= 0x7E; }
bool IsParameterByte(uint8_t c) { return c >= 0x20 && c <= 0x3F; }

// True when a key waits in the buffer by deadline_ms; *key is then that
// key, still in the buffer.
bool KeyComesBy(int64_t deadline_ms, uint8_t* key) {
  for (;;) {
    Supervise();
    bool local = false;
    if (key_queue().Peek(key, &local)) return true;
    if (clock().Millis() >= deadline_ms) return false;
    WaitForInputUntil(deadline_ms);
  }
}

bool NextSequenceByte(uint8_t* c) {
  if (!KeyComesBy(clock().Millis() + kSequenceByteMillis, c)) return false;
  od_get_key(true);
  return true;
}

// What follows a caller's Escape.
ViewerKey AfterEscape() {
  uint8_t c = 0;
  if (!KeyComesBy(clock().Millis() + kSequenceByteMillis, &c) || (c != '[' && c != 'O')) return ViewerKey{kEscape};
  od_get_key(true);
  std::array<char, kLongestBody> body{};
  size_t length = 0;
  body[length++] = static_cast<char>(c);
  while (length < body.size() && NextSequenceByte(&c)) {
    body[length++] = static_cast<char>(c);
    if (IsFinalByte(c)) {
      const NavigationKey key = NavigationOfSequence(std::string_view(body.data(), length));
      return key == NavigationKey::kNone ? ViewerKey{kEscape} : ViewerKey{0, key};
    }
    if (!IsParameterByte(c)) break;
  }
  return ViewerKey{kEscape};
}

}  // namespace

NavigationKey NavigationOfScanCode(uint8_t scan) {
  switch (scan) {
    case 0x48:
      return NavigationKey::kUp;
    case 0x50:
      return NavigationKey::kDown;
    case 0x49:
      return NavigationKey::kPageUp;
    case 0x51:
      return NavigationKey::kPageDown;
    case 0x47:
      return NavigationKey::kHome;
    case 0x4F:
      return NavigationKey::kEnd;
    case 0x4B:
      return NavigationKey::kLeft;
    case 0x4D:
      return NavigationKey::kRight;
    default:
      return NavigationKey::kNone;
  }
}

NavigationKey NavigationOfSequence(std::string_view body) {
  struct Known {
    std::string_view body;
    NavigationKey key;
  };
  // VT100 and xterm forms, their application-mode (ESC O) twins, the
  // rxvt and VT220 editing keys, and SyncTERM's End, PgUp and PgDn.
  static constexpr std::array<Known, 21> kKnown = {{
      {"[A", NavigationKey::kUp},       {"OA", NavigationKey::kUp},       {"[B", NavigationKey::kDown},
      {"OB", NavigationKey::kDown},     {"[C", NavigationKey::kRight},    {"OC", NavigationKey::kRight},
      {"[D", NavigationKey::kLeft},     {"OD", NavigationKey::kLeft},     {"[H", NavigationKey::kHome},
      {"OH", NavigationKey::kHome},     {"[1~", NavigationKey::kHome},    {"[7~", NavigationKey::kHome},
      {"[F", NavigationKey::kEnd},      {"OF", NavigationKey::kEnd},      {"[4~", NavigationKey::kEnd},
      {"[8~", NavigationKey::kEnd},     {"[K", NavigationKey::kEnd},      {"[5~", NavigationKey::kPageUp},
      {"[V", NavigationKey::kPageUp},   {"[6~", NavigationKey::kPageDown}, {"[U", NavigationKey::kPageDown},
  }};
  for (const Known& known : kKnown) {
    if (known.body == body) return known.key;
  }
  return NavigationKey::kNone;
}

ViewerKey GetViewerKey() {
  EnsureStarted();
  const int key = od_get_key(true);
  if (key == 0 && od_control.last_key_local != 0) {
    return ViewerKey{0, NavigationOfScanCode(static_cast<uint8_t>(od_get_key(true)))};
  }
  if (key == kEscape && od_control.last_key_local == 0) return AfterEscape();
  return ViewerKey{key};
}

}  // namespace door
