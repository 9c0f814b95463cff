// Keys read whole from the key buffer: a character, or an extended key (a
// cursor, paging, editing or function key) that came in as 0 and its scan
// code, from the sysop's keyboard or from the caller's decoded sequences.
#pragma once

#include <cstdint>

namespace door {

enum class NavigationKey : uint8_t { kNone, kUp, kDown, kPageUp, kPageDown, kHome, kEnd, kLeft, kRight };

// The key of a local extended key's scan code.
NavigationKey NavigationOfScanCode(uint8_t scan);

struct Key {
  uint8_t character = 0;  // the character typed; 0 for an extended key
  uint8_t scan = 0;       // an extended key's scan code; 0: a key the door does not know
  bool local = false;     // from the sysop's keyboard
  bool Extended() const { return character == 0; }
  NavigationKey Navigation() const { return Extended() ? NavigationOfScanCode(scan) : NavigationKey::kNone; }
};

// Waits for the next whole key from either side.
Key GetKey();
// Takes the next whole key when one waits; false when none does.
bool PollKey(Key* key);

}  // namespace door
