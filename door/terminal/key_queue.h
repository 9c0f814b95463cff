// The key buffer: a ring of 256 slots shared by the sysop's and the caller's
// keys. At most 255 keys wait; a key arriving when it is full is dropped.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace door {

class KeyQueue {
 public:
  static constexpr int kSlots = 256;

  bool Empty() const { return head_ == tail_; }
  // Adds a key; false (key dropped) when 255 are already waiting.
  bool Push(uint8_t key, bool local);
  // Adds an extended key, 0 and then its scan code, both or neither; false
  // (dropped) when the buffer has no room for both.
  bool PushExtended(uint8_t scan, bool local) {
    if (Count() > kSlots - 3) return false;
    return Push(0, local) && Push(scan, local);
  }
  // Takes the oldest key; false when empty.
  bool Pop(uint8_t* key, bool* local);
  // The oldest key and its source without taking it; false when empty.
  bool Peek(uint8_t* key, bool* local) const {
    if (Empty()) return false;
    *key = keys_[tail_];
    *local = local_[tail_] != 0;
    return true;
  }
  void Clear() { head_ = tail_ = 0; }
  int Count() const { return (head_ - tail_ + kSlots) % kSlots; }
  // True when one of the waiting keys is one of keys (exactly, case and
  // all); the scan code of an extended key is no key of its own.
  bool HoldsAnyOf(std::string_view keys) const;

 private:
  std::array<uint8_t, kSlots> keys_{};
  std::array<uint8_t, kSlots> local_{};
  uint16_t head_ = 0;  // next slot to fill
  uint16_t tail_ = 0;  // next slot to take
};

// The session's key buffer.
KeyQueue& key_queue();

// Flow-control requests noted for file display (P pauses; S, s, Ctrl-C,
// Ctrl-K, Ctrl-X stop). The keys stay in the key buffer as well.
struct FlowRequests {
  bool pause = false;
  bool stop = false;
};
// Defined here: the display looks at it for every piece.
inline FlowRequests& flow_requests() {
  static FlowRequests f;
  return f;
}

// Puts a key into the buffer as the supervisor does: noting flow control.
void QueueKey(uint8_t key, bool local);

}  // namespace door
