// The caller's key decoder.
#include "door/terminal/caller_key_decoder.h"

#include <string_view>

#include "door/drivers/key_sequences.h"

namespace door {
namespace {

constexpr uint8_t kEscape = 27;
constexpr uint8_t kNul = 0;
constexpr uint8_t kDelete = 127;
constexpr uint8_t kBackspace = 8;
constexpr uint8_t kReturn = 13;
constexpr CallerKey kNoKnownKey{0, 0};

CallerKey KeyOfCode(uint16_t code) {
  const auto character = static_cast<uint8_t>(code & 0xFF);
  if (character != 0) return CallerKey{character, 0};
  return CallerKey{0, static_cast<uint8_t>(code >> 8)};
}

}  // namespace

CallerKeys CallerKeyDecoder::Feed(uint8_t byte, int64_t now_ms) {
  CallerKeys out;
  switch (state_) {
    case State::kIdle:
      Start(byte, now_ms, &out);
      break;
    case State::kEscape:
      AfterEscape(byte, now_ms, &out);
      break;
    case State::kSequence:
      InSequence(byte, now_ms, &out);
      break;
    case State::kSwallow:
      InSwallow(byte, now_ms, &out);
      break;
    case State::kDoorway:
      // DOORWAY: NUL, then the key's scan code.
      Reset();
      out.Add(CallerKey{0, byte});
      break;
  }
  return out;
}

CallerKeys CallerKeyDecoder::FeedCharacter(uint8_t character, int64_t now_ms) {
  CallerKeys out;
  GiveUp(&out);
  Start(character, now_ms, &out);
  return out;
}

CallerKeys CallerKeyDecoder::Expire(int64_t now_ms) {
  CallerKeys out;
  if (state_ != State::kIdle && now_ms >= Deadline()) GiveUp(&out);
  return out;
}

void CallerKeyDecoder::Reset() {
  state_ = State::kIdle;
  body_length_ = 0;
  after_return_ = false;
}

void CallerKeyDecoder::Start(uint8_t byte, int64_t now_ms, CallerKeys* out) {
  const bool after_return = after_return_;
  after_return_ = byte == kReturn;
  if (byte == kEscape) {
    Pend(State::kEscape, now_ms);
  } else if (byte == kNul) {
    // CR NUL is a telnet line end that a raw line passed on; any other NUL
    // starts a DOORWAY key.
    if (!after_return) Pend(State::kDoorway, now_ms);
  } else if (byte == kDelete) {
    out->Add(CallerKey{kBackspace, 0});  // today's terminals send DEL for Backspace
  } else {
    out->Add(CallerKey{byte, 0});
  }
}

void CallerKeyDecoder::AfterEscape(uint8_t byte, int64_t now_ms, CallerKeys* out) {
  if (byte == '[' || byte == 'O') {
    body_[0] = static_cast<char>(byte);
    body_length_ = 1;
    state_ = State::kSequence;
    last_byte_ms_ = now_ms;
    return;
  }
  // The Escape key on its own, then whatever was typed after it.
  Reset();
  out->Add(CallerKey{kEscape, 0});
  Start(byte, now_ms, out);
}

void CallerKeyDecoder::InSequence(uint8_t byte, int64_t now_ms, CallerKeys* out) {
  const bool linux_start = body_length_ == 1 && body_[0] == '[' && byte == '[';
  if (linux_start || IsSequenceParameter(byte)) {
    const bool linux_function = body_length_ == 2 && body_[1] == '[';
    if (body_length_ + 1 >= body_.size() || linux_function) {
      state_ = State::kSwallow;  // too long to be a key: dropped whole
    } else {
      body_[body_length_++] = static_cast<char>(byte);
    }
    last_byte_ms_ = now_ms;
  } else if (IsSequenceFinal(byte)) {
    body_[body_length_++] = static_cast<char>(byte);
    EndSequence(out);
  } else {
    // Not a sequence after all: a key that does nothing, then the byte itself.
    Reset();
    out->Add(kNoKnownKey);
    Start(byte, now_ms, out);
  }
}

void CallerKeyDecoder::InSwallow(uint8_t byte, int64_t now_ms, CallerKeys* out) {
  if (IsSequenceParameter(byte)) {
    last_byte_ms_ = now_ms;
    return;
  }
  Reset();
  out->Add(kNoKnownKey);
  if (!IsSequenceFinal(byte)) Start(byte, now_ms, out);
}

void CallerKeyDecoder::Pend(State state, int64_t now_ms) {
  state_ = state;
  body_length_ = 0;
  last_byte_ms_ = now_ms;
}

void CallerKeyDecoder::EndSequence(CallerKeys* out) {
  const uint16_t code = KeyOfSequence(std::string_view(body_.data(), body_length_));
  Reset();
  out->Add(code == 0 ? kNoKnownKey : KeyOfCode(code));
}

void CallerKeyDecoder::GiveUp(CallerKeys* out) {
  switch (state_) {
    case State::kIdle:
    case State::kDoorway:  // a lone NUL is no key
      break;
    case State::kEscape:
      out->Add(CallerKey{kEscape, 0});
      break;
    case State::kSequence:
    case State::kSwallow:
      out->Add(kNoKnownKey);
      break;
  }
  Reset();
}

}  // namespace door
