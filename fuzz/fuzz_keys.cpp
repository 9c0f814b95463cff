// The local keyboard's translation of terminal bytes to BIOS key codes. The
// input is read as pairs: a step byte (milliseconds to let pass, and whether
// to take the keys now) and the byte the terminal sent.
#include <cstdlib>

#include "door/drivers/key_decoder.h"
#include "fuzz/fuzz_support.h"

namespace {

void TakeAll(door::KeyDecoder& decoder, int64_t now) {
  for (size_t n = 0; decoder.Ready(now); ++n) {
    if (n > door::KeyDecoder::kMaxKeys) std::abort();
    decoder.Take();
  }
}

// A deadline already due must be settled by Ready(): otherwise a wait for
// keys would wake at once, again and again.
void CheckDeadline(door::KeyDecoder& decoder, int64_t now) {
  const int64_t deadline = decoder.Deadline();
  if (deadline < 0) return;
  decoder.Ready(deadline);
  if (decoder.Deadline() >= 0 && decoder.Deadline() <= deadline) std::abort();
  (void)now;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  door::KeyDecoder decoder;
  int64_t now = 0;
  for (size_t i = 0; i + 1 < size; i += 2) {
    const uint8_t step = data[i];
    now += step & 0x3F;
    if ((step & 0x80) != 0 || decoder.Room() == 0) TakeAll(decoder, now);
    if (decoder.Room() == 0) std::abort();
    decoder.Feed(data[i + 1], now);
    if ((step & 0x40) != 0) decoder.Ready(now);
  }
  door::KeyDecoder copy = decoder;
  CheckDeadline(copy, now);
  now += door::KeyDecoder::kEscDelayMs;
  TakeAll(decoder, now);
  if (decoder.Deadline() != -1 || decoder.Take() != 0) std::abort();
  return 0;
}
