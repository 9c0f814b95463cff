// Reading whole keys from the key buffer.
#include "door/terminal/whole_keys.h"

#include "door/terminal/key_queue.h"
#include "door/terminal/od_terminal.h"
#include "door/terminal/supervisor_link.h"

namespace door {

namespace {

// The rest of a key whose first byte was c: an extended key's scan code is
// queued together with its 0.
Key Complete(int c) {
  Key key{static_cast<uint8_t>(c), 0, od_control.last_key_local != 0};
  if (c != 0) return key;
  bool local = false;
  if (!key_queue().Pop(&key.scan, &local)) key.scan = 0;
  return key;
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

Key GetKey() {
  EnsureStarted();
  return Complete(od_get_key(true));
}

bool PollKey(Key* key) {
  EnsureStarted();
  // One pass, then the buffer as od_get_key would take it: od_get_key
  // without waiting would run a second pass and give 0 for an empty buffer
  // as for the first half of an extended key.
  Supervise();
  uint8_t first = 0;
  bool local = false;
  if (!key_queue().Pop(&first, &local)) return false;
  od_control.last_key_local = local ? 1 : 0;
  *key = Complete(first);
  return true;
}

}  // namespace door
