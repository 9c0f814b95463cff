// Placeholder console until the real one is written.
#include "door/drivers/console.h"

namespace door {

// Gives the console's members bodies that do next to nothing: opening and raw mode report failure,
// and the keyboard never has a key. KeyDecoder is a plain queue that returns bytes undecoded, in
// the order fed.
ConsoleMirror::ConsoleMirror(int out_fd) : fd_(out_fd) {}
void ConsoleMirror::Refresh(const LocalScreen&) {}
void ConsoleMirror::Invalidate() { valid_ = false; }
void ConsoleMirror::Finish() {}

void KeyDecoder::Feed(uint8_t byte, int64_t) { keys_.push_back(byte); }
bool KeyDecoder::Ready(int64_t) { return !keys_.empty(); }
// Call only after Ready() returned true; front() on an empty queue is undefined.
uint16_t KeyDecoder::Take() {
  uint16_t k = keys_.front();
  keys_.pop_front();
  return k;
}
int64_t KeyDecoder::Deadline() const { return esc_time_; }
void KeyDecoder::Flush() {}

TerminalKeyboard::TerminalKeyboard(int in_fd, Clock* clock) : fd_(in_fd), clock_(clock) {}
bool TerminalKeyboard::KeyWaiting() { return false; }
uint16_t TerminalKeyboard::ReadKey() { return 0; }

bool EnterRawMode(int) { return false; }
void RestoreTerminalMode() {}
bool OpenConsole(const char*, ConsoleFds*) { return false; }

}  // namespace door
