// Translation of terminal input bytes to BIOS key codes (scan code in the high
// byte, character in the low byte), kept apart from any descriptor so it can
// be tested alone. Time comes in as milliseconds with every call.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace door {

class KeyDecoder {
 public:
  static constexpr int64_t kEscDelayMs = 50;
  static constexpr size_t kMaxPending = 16;  // bytes of one unfinished sequence
  static constexpr size_t kMaxKeys = 128;    // decoded keys not yet taken

  // Feeds one byte read at time now_ms.
  void Feed(uint8_t byte, int64_t now_ms);
  // True when a decoded key is ready (a lone ESC counts kEscDelayMs after it).
  bool Ready(int64_t now_ms);
  // The next key; 0 when none is ready.
  uint16_t Take();
  // When Ready() must be asked again for pending input; -1 when none.
  int64_t Deadline() const;
  // How many bytes can be fed now without a decoded key being dropped.
  size_t Room() const;

 private:
  enum class State { kIdle, kEscape, kSequence, kSwallow, kUtf8 };

  void Start(uint8_t byte, int64_t now_ms);
  void AfterEscape(uint8_t byte, int64_t now_ms);
  void InSequence(uint8_t byte, int64_t now_ms);
  void InSwallow(uint8_t byte, int64_t now_ms);
  void InUtf8(uint8_t byte, int64_t now_ms);
  void Begin(State state, uint8_t byte, int64_t now_ms);
  // Each byte of a sequence has kEscDelayMs from the one before it.
  void Append(uint8_t byte, int64_t now_ms) {
    pending_[pending_len_++] = byte;
    last_byte_ms_ = now_ms;
  }
  void Reset();
  bool Due(int64_t now_ms) const;
  // Pending input whose time ran out (or that a byte broke off) becomes keys.
  void Expire();
  void DecodeUtf8();
  void PushMeta(uint8_t byte);
  void Push(uint16_t key);

  State state_ = State::kIdle;
  std::array<uint8_t, kMaxPending> pending_{};
  size_t pending_len_ = 0;
  size_t utf8_length_ = 0;
  int64_t last_byte_ms_ = 0;
  std::array<uint16_t, kMaxKeys> keys_{};
  size_t head_ = 0;
  size_t count_ = 0;
};

}  // namespace door
