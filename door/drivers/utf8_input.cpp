// Decoding the caller's UTF-8 keys into code page 437.
#include "door/drivers/utf8_input.h"

#include "door/drivers/cp437.h"

namespace door {

size_t Utf8SequenceLength(uint8_t lead) {
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

bool IsUtf8Continuation(uint8_t lead, size_t pos, uint8_t byte) {
  if (byte < 0x80 || byte > 0xBF) return false;
  // Only the byte after the lead can have a narrower range: ED A0 would begin U+D800, so ED stops
  // at 9F.
  if (pos != 1) return true;
  if (lead == 0xE0) return byte >= 0xA0;
  if (lead == 0xED) return byte <= 0x9F;
  if (lead == 0xF0) return byte >= 0x90;
  if (lead == 0xF4) return byte <= 0x8F;
  return true;
}

char32_t Utf8CodePoint(const uint8_t* bytes, size_t length) {
  // The shift leaves just the lead's payload bits, 0x1F, 0x0F or 0x07 for lengths 2, 3 and 4; E2
  // 82 AC builds up as 0x2, 0x82, 0x20AC.
  char32_t code_point = bytes[0] & (0x7F >> length);
  for (size_t i = 1; i < length; ++i) code_point = (code_point << 6) | (bytes[i] & 0x3F);
  return code_point;
}

int Utf8KeyDecoder::Feed(uint8_t byte) {
  if (have_ == 0) return Start(byte);
  if (!IsUtf8Continuation(bytes_[0], have_, byte)) {
    have_ = 0;
    return Start(byte);
  }
  bytes_[have_++] = byte;
  if (have_ < length_) return -1;
  // The next byte must begin afresh; bytes_ and length_ still hold the whole character for the
  // conversion.
  have_ = 0;
  return UnicodeToCp437High(Utf8CodePoint(bytes_.data(), length_));
}

int Utf8KeyDecoder::Start(uint8_t byte) {
  if (byte < 0x80) return byte;
  length_ = static_cast<uint8_t>(Utf8SequenceLength(byte));
  // have_ is still 0 here, so continuation bytes after a refused lead come back to Start and are
  // dropped one by one.
  if (length_ == 0) return -1;
  bytes_[0] = byte;
  have_ = 1;
  return -1;
}

}  // namespace door
