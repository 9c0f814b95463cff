// Code page 437, the PC's character set, and its Unicode equivalents.
#pragma once

#include <cstdint>
#include <string_view>

namespace door {

// The Unicode code point shown for a code page 437 byte. The control range
// has its PC glyphs (0x01 is U+263A); 0x00 is shown as a blank.
char32_t Cp437ToUnicode(uint8_t ch);

// The UTF-8 bytes of the glyph for a code page 437 byte (1 to 3 bytes).
std::string_view Cp437ToUtf8(uint8_t ch);

// The code page 437 byte 0x80..0xFF for a non-ASCII code point, or -1 when
// the character has none. The control-range glyphs are not mapped back, so a
// typed or pasted symbol never turns into a control key.
int UnicodeToCp437High(char32_t code_point);

}  // namespace door
