// For tests and fuzzers: checking that what a caller on UTF-8 received is
// UTF-8 throughout.
#pragma once

#include <cstdint>
#include <string>

#include "door/drivers/utf8_input.h"

namespace door {

// The offset of the first byte of text that does not start a whole, valid
// UTF-8 character (overlong forms and surrogates included), or npos.
inline size_t FirstNonUtf8(const std::string& text) {
  for (size_t i = 0; i < text.size();) {
    const auto lead = static_cast<uint8_t>(text[i]);
    if (lead < 0x80) {
      ++i;
      continue;
    }
    const size_t length = Utf8SequenceLength(lead);
    if (length == 0 || i + length > text.size()) return i;
    for (size_t k = 1; k < length; ++k) {
      if (!IsUtf8Continuation(lead, k, static_cast<uint8_t>(text[i + k]))) return i;
    }
    i += length;
  }
  return std::string::npos;
}

}  // namespace door
