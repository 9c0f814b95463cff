// The caller's key decoder. The input is read as pairs: a step byte
// (milliseconds to let pass, whether to give up what timed out, whether the
// byte is a character a UTF-8 decoding completed) and the byte.
#include <cstdlib>

#include "door/terminal/caller_key_decoder.h"
#include "fuzz/fuzz_support.h"

namespace {

// A deadline that Expire() leaves due would wake a wait again and again.
void CheckExpire(door::CallerKeyDecoder& decoder, int64_t now) {
  const int64_t deadline = decoder.Deadline();
  decoder.Expire(now);
  if (deadline >= 0 && now >= deadline && decoder.Deadline() != -1) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  door::CallerKeyDecoder decoder;
  int64_t now = 0;
  for (size_t i = 0; i + 1 < size; i += 2) {
    const uint8_t step = data[i];
    now += (step & 0x3F) * 10;
    const door::CallerKeys keys =
        (step & 0x80) != 0 ? decoder.FeedCharacter(data[i + 1], now) : decoder.Feed(data[i + 1], now);
    if (keys.count > keys.keys.size()) std::abort();
    if (decoder.Deadline() >= 0 && decoder.Deadline() < now) std::abort();
    if ((step & 0x40) != 0) CheckExpire(decoder, now);
  }
  CheckExpire(decoder, now + door::CallerKeyDecoder::kByteMillis);
  if (decoder.Deadline() != -1) std::abort();
  return 0;
}
