// The keyboard double: key codes a test queues, read in order.
#pragma once

#include <cstdint>
#include <deque>
#include <string_view>

#include "door/drivers/keyboard.h"

namespace door {

// Keys queued by a test.
class ScriptedKeyboard final : public Keyboard {
 public:
  bool KeyWaiting() override { return !keys_.empty(); }
  uint16_t ReadKey() override {
    uint16_t k = keys_.front();
    keys_.pop_front();
    return k;
  }
  void Push(uint16_t code) { keys_.push_back(code); }
  // Characters as plain keys (scan code 0).
  void Type(std::string_view text) {
    for (unsigned char c : text) keys_.push_back(c);
  }
  size_t size() const { return keys_.size(); }

 private:
  std::deque<uint16_t> keys_;
};

}  // namespace door
