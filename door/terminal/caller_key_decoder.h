// What a caller's terminal sends, read as whole keys: characters as they
// come, cursor, editing and function keys in their CSI (ESC [ ...), SS3
// (ESC O ...) and DOORWAY (NUL + scan code) forms as one extended key each,
// DEL as Backspace. Time comes in with every call, so it is tested alone.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace door {

// One key: a character, or (character 0) an extended key named by its BIOS
// scan code; scan 0 is a sequence that names no key the door knows.
struct CallerKey {
  uint8_t character = 0;
  uint8_t scan = 0;
  bool Extended() const { return character == 0; }
  bool operator==(const CallerKey&) const = default;
};

// The keys one call completed, oldest first.
struct CallerKeys {
  std::array<CallerKey, 3> keys{};
  size_t count = 0;
  void Add(CallerKey key) {
    if (count < keys.size()) keys[count++] = key;
  }
};

class CallerKeyDecoder {
 public:
  // How long each further byte of a sequence may take after the one before
  // it; a lone ESC is the Escape key once this has passed.
  static constexpr int64_t kByteMillis = 300;
  // Sequences longer than this name no key: they are dropped whole.
  static constexpr size_t kLongestSequence = 16;

  // One byte from the line, read at now_ms. Time never runs out here: a byte
  // that was waiting on the line when its sequence's time ran out still
  // belongs to it. Expire() gives up on a sequence.
  CallerKeys Feed(uint8_t byte, int64_t now_ms);
  // A character the caller's UTF-8 decoding completed: a plain key, after
  // whatever was pending.
  CallerKeys FeedCharacter(uint8_t character, int64_t now_ms);
  // What was pending when its time ran out by now_ms: the Escape key, a
  // sequence cut off (a key that names nothing), or nothing.
  CallerKeys Expire(int64_t now_ms);
  // When Expire() is due; -1 when nothing is pending.
  int64_t Deadline() const { return state_ == State::kIdle ? -1 : last_byte_ms_ + kByteMillis; }
  void Reset();

 private:
  enum class State { kIdle, kEscape, kSequence, kSwallow, kDoorway };

  void Start(uint8_t byte, int64_t now_ms, CallerKeys* out);
  void AfterEscape(uint8_t byte, int64_t now_ms, CallerKeys* out);
  void InSequence(uint8_t byte, int64_t now_ms, CallerKeys* out);
  void InSwallow(uint8_t byte, int64_t now_ms, CallerKeys* out);
  void Pend(State state, int64_t now_ms);
  void EndSequence(CallerKeys* out);
  void GiveUp(CallerKeys* out);

  State state_ = State::kIdle;
  std::array<char, kLongestSequence> body_{};  // the sequence after its ESC
  size_t body_length_ = 0;
  int64_t last_byte_ms_ = 0;
  bool after_return_ = false;  // the last byte was CR: a NUL after it ends the line
};

}  // namespace door
