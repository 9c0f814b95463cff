// Cursor and paging keys read as one key each: a caller's terminal sends them
// as ANSI sequences (ESC [ A, ESC O A, ESC [ 5 ~ ...), the sysop's keyboard
// as 0 followed by the BIOS scan code.
#pragma once

#include <cstdint>
#include <string_view>

namespace door {

enum class NavigationKey : uint8_t { kNone, kUp, kDown, kPageUp, kPageDown, kHome, kEnd, kLeft, kRight };

struct ViewerKey {
  int key = 0;  // the key pressed when it is no navigation key; 0 for a local extended key
  NavigationKey navigation = NavigationKey::kNone;
};

// How long each further byte of a caller's sequence may take after its
// Escape; a lone Escape is the Escape key.
inline constexpr int kSequenceByteMillis = 300;

// The key of a local extended key's scan code.
NavigationKey NavigationOfScanCode(uint8_t scan);
// The key of a sequence's bytes after its Escape ("[A", "OH", "[5~").
NavigationKey NavigationOfSequence(std::string_view body);

// Waits for the next key from either side. A sequence the caller sent that
// names no navigation key comes back as one Escape (27); a byte after an
// Escape that starts no sequence stays in the key buffer.
ViewerKey GetViewerKey();

}  // namespace door
