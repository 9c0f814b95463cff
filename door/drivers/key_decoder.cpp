// The escape-sequence decoder for the sysop's keyboard; reading the terminal is terminal_keyboard.cpp's.
#include "door/drivers/key_decoder.h"

#include "door/drivers/cp437.h"
#include "door/drivers/key_sequences.h"
#include "door/drivers/utf8_input.h"

namespace door {
namespace {

constexpr uint8_t kEsc = 0x1B;
constexpr uint16_t kBackspace = 8;
// BIOS scan codes of Alt-A .. Alt-Z.
constexpr uint8_t kAltScan[26] = {
    0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,
    0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C,
};

bool IsLetter(uint8_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

uint16_t AltKey(uint8_t letter) {
  int index = (letter | 0x20) - 'a';
  return static_cast<uint16_t>(kAltScan[index] << 8);
}

}  // namespace

void KeyDecoder::Feed(uint8_t byte, int64_t now_ms) {
  if (Due(now_ms)) Expire();
  switch (state_) {
    case State::kIdle:
      Start(byte, now_ms);
      break;
    case State::kEscape:
      AfterEscape(byte, now_ms);
      break;
    case State::kSequence:
      InSequence(byte, now_ms);
      break;
    case State::kSwallow:
      InSwallow(byte, now_ms);
      break;
    case State::kUtf8:
      InUtf8(byte, now_ms);
      break;
  }
}

bool KeyDecoder::Ready(int64_t now_ms) {
  if (Due(now_ms)) Expire();
  return count_ > 0;
}

uint16_t KeyDecoder::Take() {
  if (count_ == 0) return 0;
  uint16_t key = keys_[head_];
  head_ = (head_ + 1) % kMaxKeys;
  --count_;
  return key;
}

int64_t KeyDecoder::Deadline() const {
  // A UTF-8 character begun waits for its next byte however late it comes:
  // nothing would be done with the lead byte alone.
  if (state_ == State::kIdle || state_ == State::kUtf8) return -1;
  return last_byte_ms_ + kEscDelayMs;
}

bool KeyDecoder::Due(int64_t now_ms) const {
  const int64_t deadline = Deadline();
  return deadline >= 0 && now_ms >= deadline;
}

size_t KeyDecoder::Room() const {
  // Every byte fed yields at most one key of its own plus the keys of the
  // pending bytes it flushes.
  size_t used = count_ + kMaxPending;
  return used >= kMaxKeys ? 0 : kMaxKeys - used;
}

void KeyDecoder::Start(uint8_t byte, int64_t now_ms) {
  if (byte == kEsc) {
    Begin(State::kEscape, byte, now_ms);
  } else if (byte == 0x7F) {
    Push(kBackspace);  // the terminal's backspace key sends DEL
  } else if (byte < 0x80) {
    Push(byte);
  } else if (size_t length = Utf8SequenceLength(byte); length > 0) {
    Begin(State::kUtf8, byte, now_ms);
    utf8_length_ = length;
  } else {
    PushMeta(byte);
  }
}

void KeyDecoder::AfterEscape(uint8_t byte, int64_t now_ms) {
  if (byte == '[' || byte == 'O') {
    Append(byte, now_ms);
    state_ = State::kSequence;
  } else if (IsLetter(byte)) {
    Reset();
    Push(AltKey(byte));
  } else {
    Reset();
    Push(kEsc);
    Start(byte, now_ms);
  }
}

void KeyDecoder::InSequence(uint8_t byte, int64_t now_ms) {
  const bool linux_function = pending_len_ == 3 && pending_[1] == '[' && pending_[2] == '[';
  if (pending_len_ == 2 && pending_[1] == '[' && byte == '[') {
    Append(byte, now_ms);  // the linux console's F1..F5: ESC [ [ A..E
  } else if (IsSequenceFinal(byte)) {
    Append(byte, now_ms);
    const uint16_t key = KeyOfSequence(std::string_view(reinterpret_cast<const char*>(pending_.data()) + 1,
                                                        pending_len_ - 1));
    Reset();
    if (key != 0) Push(key);
  } else if (IsSequenceParameter(byte)) {
    if (pending_len_ + 1 < kMaxPending && !linux_function) {
      Append(byte, now_ms);
    } else {
      // Too long to be a key: dropped whole, up to its final byte.
      state_ = State::kSwallow;
      last_byte_ms_ = now_ms;
    }
  } else {
    // A control byte breaks the sequence off; the byte itself still counts.
    Expire();
    Start(byte, now_ms);
  }
}

void KeyDecoder::InSwallow(uint8_t byte, int64_t now_ms) {
  if (IsSequenceFinal(byte)) {
    Reset();
  } else if (IsSequenceParameter(byte)) {
    last_byte_ms_ = now_ms;  // still inside the unknown sequence
  } else {
    Reset();
    Start(byte, now_ms);
  }
}

void KeyDecoder::InUtf8(uint8_t byte, int64_t now_ms) {
  if (!IsUtf8Continuation(pending_[0], pending_len_, byte)) {
    Reset();  // not UTF-8 after all: the broken character is dropped
    Start(byte, now_ms);
    return;
  }
  Append(byte, now_ms);
  if (pending_len_ == utf8_length_) {
    DecodeUtf8();
    Reset();
  }
}

void KeyDecoder::Begin(State state, uint8_t byte, int64_t now_ms) {
  state_ = state;
  pending_len_ = 0;
  Append(byte, now_ms);
}

void KeyDecoder::Reset() {
  state_ = State::kIdle;
  pending_len_ = 0;
}

void KeyDecoder::Expire() {
  switch (state_) {
    case State::kIdle:
    case State::kSwallow:
      break;
    case State::kEscape:
      Push(kEsc);
      break;
    case State::kSequence:
      // ESC O alone is Alt-O, ESC [ alone is ESC and '['; a longer sequence
      // cut off in the middle is dropped.
      if (pending_len_ == 2 && pending_[1] == 'O') {
        Push(AltKey('O'));
      } else if (pending_len_ == 2) {
        Push(kEsc);
        Push('[');
      }
      break;
    case State::kUtf8:
      // Never due: a UTF-8 lead byte is never taken for a meta key.
      break;
  }
  Reset();
}

void KeyDecoder::DecodeUtf8() {
  int ch = UnicodeToCp437High(Utf8CodePoint(pending_.data(), pending_len_));
  if (ch >= 0) Push(static_cast<uint16_t>(ch));
}

void KeyDecoder::PushMeta(uint8_t byte) {
  uint8_t c = byte & 0x7F;
  if (IsLetter(c)) Push(AltKey(c));
}

void KeyDecoder::Push(uint16_t key) {
  if (count_ == kMaxKeys) return;
  keys_[(head_ + count_) % kMaxKeys] = key;
  ++count_;
}

}  // namespace door
