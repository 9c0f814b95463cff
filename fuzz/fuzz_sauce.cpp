// The SAUCE reader: any bytes as the end of an art file. The first byte
// picks how much longer the whole file is than the bytes given, so the
// offsets of a tail read from a long file are exercised too.
#include <cstdlib>
#include <cstring>

#include "app/mx_sauce.h"
#include "fuzz/fuzz_support.h"

namespace {

template <size_t N>
void CheckText(const char (&text)[N]) {
  if (strnlen(text, N) >= N) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::InputReader input(data, size);
  const uint64_t before = uint64_t{input.Byte()} * 4099;
  const std::string_view tail = input.Rest();
  const uint64_t fileSize = before + tail.size();
  SauceRecord sauce{};
  const bool found = ParseSauce(reinterpret_cast<const uint8_t*>(tail.data()), tail.size(), fileSize, &sauce);
  CheckText(sauce.szTitle);
  CheckText(sauce.szAuthor);
  CheckText(sauce.szGroup);
  CheckText(sauce.szDate);
  CheckText(sauce.szTInfoS);
  if (!found) {
    const SauceRecord empty{};
    if (std::memcmp(&sauce, &empty, sizeof sauce) != 0) std::abort();
    return 0;
  }
  // The art ends before the record and, when found, the comment block.
  const uint64_t block = sauce.nCommentLines == 0 ? 0 : 5 + uint64_t{sauce.nCommentLines} * 64;
  if (sauce.lDataSize + kSauceRecordSize + block > fileSize) std::abort();
  // A block of the lines found, whatever the count says, starts with its id.
  const uint64_t blockStart = fileSize - kSauceRecordSize - block;
  if (block != 0 && (blockStart < before || std::memcmp(tail.data() + (blockStart - before), "COMNT", 5) != 0)) {
    std::abort();
  }
  if (sauce.bIceColour && (sauce.nFlags & 1) == 0) std::abort();
  return 0;
}
