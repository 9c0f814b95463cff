// Reading UTF-8 typed by a caller: each whole character becomes its code
// page 437 byte; what is not UTF-8, or has no code page 437 form, is dropped.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace door {

// Bytes in the UTF-8 sequence a lead byte starts; 0 when it starts none (a
// continuation byte, the overlong leads C0 and C1, F5 to FF).
size_t Utf8SequenceLength(uint8_t lead);

// Whether byte may stand at position pos (1 for the byte after the lead) of
// the sequence lead starts, refusing overlong forms, surrogates and code
// points past U+10FFFF.
bool IsUtf8Continuation(uint8_t lead, size_t pos, uint8_t byte);

// The code point of a whole, checked sequence of length bytes.
char32_t Utf8CodePoint(const uint8_t* bytes, size_t length);

class Utf8KeyDecoder {
 public:
  // Feeds one byte; returns the key it completes: a byte below 0x80 is its
  // own key, a whole character its code page 437 byte. -1 while a character
  // is incomplete, and for bytes that are dropped. A byte that cannot go on
  // the character begun drops that character and counts by itself.
  int Feed(uint8_t byte);
  // Forgets a character begun.
  void Reset() { have_ = 0; }

 private:
  int Start(uint8_t byte);

  std::array<uint8_t, 4> bytes_{};
  uint8_t length_ = 0;  // of the character begun
  uint8_t have_ = 0;    // bytes of it seen; 0: none begun
};

}  // namespace door
