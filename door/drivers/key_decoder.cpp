// The escape-sequence decoder for the sysop's keyboard; reading the terminal is terminal_keyboard.cpp's.
#include "door/drivers/key_decoder.h"

#include "door/drivers/cp437.h"
#include "door/drivers/utf8_input.h"

namespace door {
namespace {

constexpr uint8_t kEsc = 0x1B;
constexpr uint16_t kBackspace = 8;
constexpr uint16_t kUp = 0x4800;
constexpr uint16_t kDown = 0x5000;
constexpr uint16_t kRight = 0x4D00;
constexpr uint16_t kLeft = 0x4B00;
constexpr uint16_t kHome = 0x4700;
constexpr uint16_t kEnd = 0x4F00;
constexpr uint16_t kPageUp = 0x4900;
constexpr uint16_t kPageDown = 0x5100;
constexpr uint16_t kInsert = 0x5200;
constexpr uint16_t kDelete = 0x5300;
constexpr uint16_t kShiftTab = 0x0F00;
// Longest run of parameter bytes swallowed while looking for a final byte.
constexpr size_t kMaxSwallow = 64;

// BIOS scan codes of Alt-A .. Alt-Z.
constexpr uint8_t kAltScan[26] = {
    0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,
    0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C,
};

bool IsLetter(uint8_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsParameter(uint8_t c) { return c >= 0x20 && c <= 0x3F; }  // parameter or intermediate
bool IsFinal(uint8_t c) { return c >= 0x40 && c <= 0x7E; }

uint16_t AltKey(uint8_t letter) {
  int index = (letter | 0x20) - 'a';
  return static_cast<uint16_t>(kAltScan[index] << 8);
}

uint16_t FunctionKey(int n) {
  if (n == 11) return 0x8500;
  if (n == 12) return 0x8600;
  return static_cast<uint16_t>((0x3A + n) << 8);
}

// The key of a "CSI number ~" sequence, 0 when unknown.
uint16_t TildeKey(int number) {
  switch (number) {
    case 1:
    case 7:
      return kHome;
    case 2:
      return kInsert;
    case 3:
      return kDelete;
    case 4:
    case 8:
      return kEnd;
    case 5:
      return kPageUp;
    case 6:
      return kPageDown;
    case 23:
      return FunctionKey(11);
    case 24:
      return FunctionKey(12);
    default:
      break;
  }
  if (number >= 11 && number <= 15) return FunctionKey(number - 10);
  if (number >= 17 && number <= 21) return FunctionKey(number - 11);
  return 0;
}

// The key of a final byte that names a key by itself (cursor keys, Home, End,
// F1..F4), 0 when unknown.
uint16_t LetterKey(uint8_t final_byte) {
  switch (final_byte) {
    case 'A':
      return kUp;
    case 'B':
      return kDown;
    case 'C':
      return kRight;
    case 'D':
      return kLeft;
    case 'H':
      return kHome;
    case 'F':
      return kEnd;
    case 'P':
    case 'Q':
    case 'R':
    case 'S':
      return FunctionKey(final_byte - 'P' + 1);
    default:
      return 0;
  }
}

}  // namespace

void KeyDecoder::Feed(uint8_t byte, int64_t now_ms) {
  if (state_ != State::kIdle && now_ms >= Deadline()) Expire();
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
  if (state_ != State::kIdle && now_ms >= Deadline()) Expire();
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
  return state_ == State::kIdle ? -1 : pending_since_ + kEscDelayMs;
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
    Append(byte);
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
  bool linux_function = pending_len_ == 3 && pending_[1] == '[' && pending_[2] == '[';
  if (pending_len_ == 2 && pending_[1] == '[' && byte == '[') {
    Append(byte);  // the linux console's F1..F5: ESC [ [ A..E
  } else if (IsFinal(byte)) {
    if (linux_function) {
      if (byte >= 'A' && byte <= 'E') {
        Reset();
        Push(FunctionKey(byte - 'A' + 1));
        return;
      }
      Reset();
      return;
    }
    DecodeSequence(byte);
    Reset();
  } else if (IsParameter(byte)) {
    if (pending_len_ < kMaxPending && !linux_function) {
      Append(byte);
    } else {
      swallowed_ = pending_len_;
      state_ = State::kSwallow;
    }
  } else {
    // A control byte breaks the sequence off; the byte itself still counts.
    Expire();
    Start(byte, now_ms);
  }
}

void KeyDecoder::InSwallow(uint8_t byte, int64_t now_ms) {
  if (IsFinal(byte)) {
    Reset();
  } else if (IsParameter(byte) && ++swallowed_ < kMaxSwallow) {
    // still inside the unknown sequence
  } else {
    Reset();
    Start(byte, now_ms);
  }
}

void KeyDecoder::InUtf8(uint8_t byte, int64_t now_ms) {
  if (!IsUtf8Continuation(pending_[0], pending_len_, byte)) {
    Expire();  // not UTF-8 after all: the lead byte was a meta key
    Start(byte, now_ms);
    return;
  }
  Append(byte);
  if (pending_len_ == utf8_length_) {
    DecodeUtf8();
    Reset();
  }
}

void KeyDecoder::Begin(State state, uint8_t byte, int64_t now_ms) {
  state_ = state;
  pending_len_ = 0;
  pending_since_ = now_ms;
  Append(byte);
}

void KeyDecoder::Reset() {
  state_ = State::kIdle;
  pending_len_ = 0;
  swallowed_ = 0;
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
      PushMeta(pending_[0]);
      break;
  }
  Reset();
}

void KeyDecoder::DecodeSequence(uint8_t final_byte) {
  const uint8_t intro = pending_[1];
  // First parameter: absent (0 digits) or a bounded number. Private
  // sequences ('?', '>' ...) and reports are not keys.
  int number = 0;
  size_t digits = 0;
  for (size_t i = 2; i < pending_len_ && pending_[i] != ';'; ++i) {
    uint8_t c = pending_[i];
    if (c < '0' || c > '9') return;
    if (number < 1000) number = number * 10 + (c - '0');
    ++digits;
  }
  uint16_t key = 0;
  if (intro == '[' && final_byte == '~') {
    key = TildeKey(number);
  } else if (intro == '[' && final_byte == 'Z') {
    key = kShiftTab;
  } else if (intro == 'O' && final_byte == 'M') {
    key = '\r';  // keypad Enter in application mode
  } else if (intro == 'O' || digits == 0 || number == 1) {
    // Plain or with a modifier (ESC [ 1 ; 5 A, ESC O 5 P): the modifier is
    // ignored. Other first numbers are reports (ESC [ 12 ; 40 R), not keys.
    key = LetterKey(final_byte);
  }
  if (key != 0) Push(key);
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
