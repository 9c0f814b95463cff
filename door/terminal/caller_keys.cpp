// The caller's keys: UTF-8 decoding for callers on UTF-8 terminals.
#include "door/terminal/caller_keys.h"

#include "door/drivers/utf8_input.h"
#include "door/record/od_control.h"

namespace door {

namespace {

Utf8KeyDecoder& decoder() {
  static Utf8KeyDecoder d;
  return d;
}

}  // namespace

int CallerKey(uint8_t byte) {
  if (od_control.caller_utf8 == 0) return byte;
  return decoder().Feed(byte);
}

void ResetCallerKeys() { decoder().Reset(); }

}  // namespace door
