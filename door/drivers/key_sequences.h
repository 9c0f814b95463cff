// The keys terminals send as escape sequences (ESC [ ..., ESC O ...), named
// by their BIOS key codes (scan code in the high byte, character in the low
// byte). Shared by the sysop keyboard's decoder and the caller's.
#pragma once

#include <cstdint>
#include <string_view>

namespace door {

// A byte that may stand between the introducer and the final byte of a
// sequence (parameter or intermediate).
inline bool IsSequenceParameter(uint8_t c) { return c >= 0x20 && c <= 0x3F; }
// A byte that ends a sequence.
inline bool IsSequenceFinal(uint8_t c) { return c >= 0x40 && c <= 0x7E; }

// The key of a whole sequence's bytes after its ESC: "[A", "OP", "[1;5A",
// "[5~", the linux console's "[[A". 0 for a sequence that names no key
// (reports, private sequences, numbers no key sends).
uint16_t KeyOfSequence(std::string_view body);

}  // namespace door
