// The telnet input filter: any bytes from the caller, filtered in one piece
// and in pieces of the size the first byte gives (the results must agree);
// and the same bytes sent through Encode and filtered back, which must give
// them again with only CR NUL turned into CR.
#include <cstdlib>
#include <string>
#include <vector>

#include "door/drivers/telnet_filter.h"
#include "fuzz/fuzz_support.h"

namespace {

std::string Filtered(std::string_view bytes, size_t piece) {
  door::TelnetFilter filter;
  std::string out;
  std::vector<uint8_t> buffer;
  for (size_t at = 0; at < bytes.size(); at += piece) {
    const size_t n = std::min(piece, bytes.size() - at);
    buffer.assign(bytes.begin() + static_cast<std::ptrdiff_t>(at), bytes.begin() + static_cast<std::ptrdiff_t>(at + n));
    const size_t kept = filter.Filter(buffer.data(), n);
    if (kept > n) std::abort();
    out.append(reinterpret_cast<const char*>(buffer.data()), kept);
  }
  return out;
}

// What the caller meant: every byte, a NUL right after a CR dropped.
std::string WithoutNulAfterCr(std::string_view bytes) {
  std::string out;
  bool after_cr = false;
  for (const char c : bytes) {
    if (after_cr && c == '\0') {
      after_cr = false;
      continue;
    }
    after_cr = c == '\r';
    out += c;
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::InputReader input(data, size);
  const size_t piece = input.Byte() % 8 + 1;
  const std::string_view bytes = input.Rest();

  const std::string whole = Filtered(bytes, bytes.size() + 1);
  if (Filtered(bytes, piece) != whole) std::abort();

  std::string encoded;
  for (const char c : bytes) {
    uint8_t out[2];
    const size_t n = door::TelnetFilter::Encode(static_cast<uint8_t>(c), out);
    encoded.append(reinterpret_cast<const char*>(out), n);
  }
  if (Filtered(encoded, piece) != WithoutNulAfterCr(bytes)) std::abort();
  return 0;
}
