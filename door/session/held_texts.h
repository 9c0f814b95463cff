// The supervisor's texts that the caller's line had no room for yet. A pass
// never waits for the line (it could not run again to end the call while it
// waited), so a text that does not fit is kept, whole, and sent by a later
// pass, or by the end of the session's wait for the line, once it fits;
// when its deadline passes first it is dropped.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace door {

struct HeldText {
  std::array<char, 512> bytes;  // the first length of them
  size_t length = 0;
  int64_t deadline_ms = 0;      // the clock millisecond after which it is of no use
};

struct HeldTexts {
  static constexpr size_t kMost = 4;
  std::array<HeldText, kMost> texts;  // the first count, oldest first
  size_t count = 0;
};

// Sends the text to the caller now when the line has room for it, otherwise
// keeps it until deadline_ms (cut to what a held text holds). Texts kept
// before it go first, so the caller sees them in order; with no slot left
// the oldest is dropped.
void SendOrHoldText(const char* text, size_t length, int64_t deadline_ms);
// Sends the held texts the line has room for now, in order, and drops those
// whose deadline has passed. The supervisor calls it on every pass that has
// any.
void SendHeldTexts();
// True while texts are held.
bool TextsHeld();

}  // namespace door
