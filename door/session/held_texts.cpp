// Supervisor texts sent only with the room the caller's line has.
#include "door/session/held_texts.h"

#include <algorithm>
#include <cstring>

#include "door/drivers/drivers.h"
#include "door/session/supervisor_state.h"
#include "door/terminal/send.h"

namespace door {

namespace {

void DropOldest(HeldTexts& held) {
  std::move(held.texts.begin() + 1, held.texts.begin() + static_cast<std::ptrdiff_t>(held.count), held.texts.begin());
  --held.count;
}

void Keep(HeldTexts& held, const char* text, size_t length, int64_t deadline_ms) {
  if (held.count == HeldTexts::kMost) DropOldest(held);
  HeldText& slot = held.texts[held.count++];
  slot.length = std::min(length, slot.bytes.size());
  std::memcpy(slot.bytes.data(), text, slot.length);
  slot.deadline_ms = deadline_ms;
}

}  // namespace

void SendHeldTexts() {
  HeldTexts& held = supervisor().held_texts;
  if (held.count == 0 || drivers().clock == nullptr) return;
  const int64_t now = clock().Millis();
  size_t kept = 0;
  bool blocked = false;
  for (size_t i = 0; i < held.count; ++i) {
    const HeldText& text = held.texts[i];
    if (now > text.deadline_ms) continue;
    // Once one waits, those after it wait too: the caller sees them in order.
    if (!blocked && SendToCallerIfRoom(text.bytes.data(), text.length)) continue;
    blocked = true;
    if (kept != i) held.texts[kept] = text;
    ++kept;
  }
  held.count = kept;
}

void SendOrHoldText(const char* text, size_t length, int64_t deadline_ms) {
  SendHeldTexts();
  HeldTexts& held = supervisor().held_texts;
  if (held.count == 0 && SendToCallerIfRoom(text, length)) return;
  Keep(held, text, length, deadline_ms);
}

bool TextsHeld() { return supervisor().held_texts.count != 0; }

}  // namespace door
