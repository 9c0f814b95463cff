// Bytes from the caller's line as keys: as they come, or, for a caller on
// UTF-8, each typed character as its code page 437 byte.
#pragma once

#include <cstdint>

namespace door {

// The key a byte from the caller stands for: the byte itself, or for a
// caller on UTF-8 (caller_utf8) the key of the character it completes; -1
// when it gives none (a character begun, bytes that are not UTF-8, a
// character without a code page 437 form). Control bytes and escape
// sequences pass as they are.
int CallerKey(uint8_t byte);

// Forgets a character the caller has begun to type: what was typed ahead is
// being thrown away, or a session starts.
void ResetCallerKeys();

}  // namespace door
