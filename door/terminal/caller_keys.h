// Bytes from the caller's line as keys in the key buffer: for a caller on
// UTF-8 each typed character as its code page 437 byte, and every cursor,
// editing or function key as one extended key (0, then its scan code), as
// the sysop's keys go in.
#pragma once

#include <cstdint>

namespace door {

// Takes one byte from the caller, read at now_ms; the keys it completes go
// into the key buffer unless the sysop has switched the caller's keyboard
// off (they are read and thrown away then).
void TakeCallerByte(uint8_t byte, int64_t now_ms);
// Gives up on a sequence whose next byte has not come by now_ms: a lone ESC
// becomes the Escape key.
void ExpireCallerKeys(int64_t now_ms);
// When ExpireCallerKeys is due; -1 when nothing is pending.
int64_t CallerKeysDeadline();

// Forgets a key the caller has begun to type: what was typed ahead is being
// thrown away, or a session starts.
void ResetCallerKeys();

}  // namespace door
