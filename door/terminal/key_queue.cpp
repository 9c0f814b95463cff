// The key ring shared by the sysop's and the caller's keys.
#include "door/terminal/key_queue.h"

namespace door {

bool KeyQueue::Push(uint8_t key, bool local) {
  uint16_t next = static_cast<uint16_t>((head_ + 1) % kSlots);
  // One slot stays unused, because head_ == tail_ already means empty; filling it would make a
  // full ring look empty.
  if (next == tail_) return false;
  keys_[head_] = key;
  local_[head_] = local ? 1 : 0;
  head_ = next;
  return true;
}

bool KeyQueue::Pop(uint8_t* key, bool* local) {
  if (Empty()) return false;
  *key = keys_[tail_];
  *local = local_[tail_] != 0;
  tail_ = static_cast<uint16_t>((tail_ + 1) % kSlots);
  return true;
}

bool KeyQueue::HoldsAnyOf(std::string_view keys) const {
  for (uint16_t at = tail_; at != head_; at = static_cast<uint16_t>((at + 1) % kSlots)) {
    if (keys_[at] == 0) {
      // A 0 in the newest slot has no scan code after it. Skipping the pair would step over head_
      // into stale slots: with head_ at 5, at would go from 4 to 6.
      if (at == static_cast<uint16_t>((head_ + kSlots - 1) % kSlots)) break;
      at = static_cast<uint16_t>((at + 1) % kSlots);
      continue;
    }
    if (keys.find(static_cast<char>(keys_[at])) != std::string_view::npos) return true;
  }
  return false;
}

KeyQueue& key_queue() {
  static KeyQueue q;
  return q;
}

void QueueKey(uint8_t key, bool local) {
  switch (key) {
    case 'P':
    case 'p':
      flow_requests().pause = true;
      break;
    case 'S':
    case 's':
    case 3:
    case 11:
    case 24:
      flow_requests().stop = true;
      break;
    default:
      break;
  }
  // The request above stands even when a full buffer drops the key here.
  key_queue().Push(key, local);
}

}  // namespace door
