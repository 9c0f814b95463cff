// Output to a caller on UTF-8 and the keys such a caller types. Any bytes
// through the output translator, whole and in pieces of the size the first
// byte gives, through the smallest room and a large one: the results agree,
// and unless AVATAR commands pass (their argument bytes are numbers) they are
// UTF-8 throughout. The door's texts sent and typed back come back as they
// were; and any bytes typed give keys of a byte each, ASCII as it is.
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "door/drivers/utf8_input.h"
#include "door/terminal/utf8_output.h"
#include "door/testing/utf8_text.h"
#include "fuzz/fuzz_support.h"

namespace {

using door::CallerBytes;
using door::Utf8Output;

std::string Translated(std::string_view bytes, size_t piece, CallerBytes kind, bool avatar, size_t room) {
  Utf8Output utf8;
  std::vector<uint8_t> out(room);
  std::string sent;
  for (size_t at = 0; at < bytes.size(); at += piece) {
    const auto* in = reinterpret_cast<const uint8_t*>(bytes.data()) + at;
    size_t n = std::min(piece, bytes.size() - at);
    while (n > 0 || utf8.Expanding()) {
      const Utf8Output::Step step = utf8.Translate(in, n, kind, avatar, out.data(), out.size());
      if (step.used > n || step.made > room) std::abort();
      if (step.used == 0 && step.made == 0) std::abort();  // no progress
      in += step.used;
      n -= step.used;
      sent.append(reinterpret_cast<const char*>(out.data()), step.made);
    }
  }
  return sent;
}

std::string Typed(std::string_view bytes) {
  door::Utf8KeyDecoder decoder;
  std::string keys;
  for (const char c : bytes) {
    const int key = decoder.Feed(static_cast<uint8_t>(c));
    if (key > 255) std::abort();
    if (static_cast<uint8_t>(c) < 0x80 && key != static_cast<uint8_t>(c)) std::abort();
    if (key >= 0) keys += static_cast<char>(key);
  }
  return keys;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::InputReader input(data, size);
  const uint8_t choice = input.Byte();
  const size_t piece = choice % 16 + 1;
  const auto kind = static_cast<CallerBytes>((choice >> 4) % 3);
  const bool avatar = (choice & 0x40) != 0;
  const std::string_view bytes = input.Rest();

  const std::string whole = Translated(bytes, bytes.size() + 1, kind, avatar, 4096);
  if (Translated(bytes, piece, kind, avatar, Utf8Output::kMinRoom) != whole) std::abort();
  if (!avatar && door::FirstNonUtf8(whole) != std::string::npos) std::abort();

  // The door's own texts to an ANSI caller: every byte comes back as typed.
  if (Typed(Translated(bytes, piece, CallerBytes::kText, false, 4096)) != bytes) std::abort();
  Typed(bytes);
  return 0;
}
