// The caller's keys: UTF-8 decoding for callers on UTF-8 terminals, then the
// key decoder, into the key buffer.
#include "door/terminal/caller_keys.h"

#include "door/drivers/utf8_input.h"
#include "door/record/od_control.h"
#include "door/terminal/caller_key_decoder.h"
#include "door/terminal/key_queue.h"

namespace door {

namespace {

Utf8KeyDecoder& utf8_decoder() {
  static Utf8KeyDecoder d;
  return d;
}

CallerKeyDecoder& key_decoder() {
  static CallerKeyDecoder d;
  return d;
}

void QueueCallerKeys(const CallerKeys& keys) {
  if (od_control.remote_keyboard == 0) return;
  for (size_t i = 0; i < keys.count; ++i) {
    const CallerKey key = keys.keys[i];
    if (key.Extended()) {
      key_queue().PushExtended(key.scan, false);
    } else {
      QueueKey(key.character, false);
    }
  }
}

}  // namespace

void TakeCallerByte(uint8_t byte, int64_t now_ms) {
  if (od_control.caller_utf8 == 0 || byte < 0x80) {
    // Bytes below 0x80 are their own keys on UTF-8 too, and may end a
    // character begun.
    if (od_control.caller_utf8 != 0) utf8_decoder().Feed(byte);
    QueueCallerKeys(key_decoder().Feed(byte, now_ms));
    return;
  }
  const int character = utf8_decoder().Feed(byte);
  if (character >= 0) QueueCallerKeys(key_decoder().FeedCharacter(static_cast<uint8_t>(character), now_ms));
}

void ExpireCallerKeys(int64_t now_ms) {
  // Runs every pass; a sequence is rarely pending.
  CallerKeyDecoder& decoder = key_decoder();
  if (decoder.Deadline() >= 0) QueueCallerKeys(decoder.Expire(now_ms));
}

int64_t CallerKeysDeadline() { return key_decoder().Deadline(); }

void ResetCallerKeys() {
  utf8_decoder().Reset();
  key_decoder().Reset();
}

}  // namespace door
