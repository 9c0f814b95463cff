/*
 * Sends telnet byte streams through TelnetFilter and compares what is left with the caller's plain
 * bytes. FilterChunks drives one filter over a list of reads, and the filter carries its state
 * from read to read, so a command can be tested whole or split. The other tests check Encode for
 * all 256 byte values and how much an unended subnegotiation may swallow.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "door/drivers/telnet_filter.h"

namespace {

using door::TelnetFilter;
using namespace std::string_literals;

struct FilterCase {
  const char* name;
  std::vector<std::string> chunks;  // fed one after the other into one filter
  std::string expected;
};

// Filter works inside the buffer it is given and returns how many bytes at its front are kept, so
// each chunk is a copy and only that prefix is appended.
std::string FilterChunks(const std::vector<std::string>& chunks) {
  TelnetFilter filter;
  std::string out;
  for (std::string chunk : chunks) {
    auto* data = reinterpret_cast<uint8_t*>(chunk.data());
    out.append(chunk.data(), filter.Filter(data, chunk.size()));
  }
  return out;
}

const std::string kIac = "\xff";
const std::string kNul(1, '\0');

TEST(TelnetFilter, Cases) {
  // The s suffix keeps NUL bytes inside a literal, and a literal is split where a hex digit
  // follows an escape, since "\xffb" would be read as one escape.
  const std::vector<FilterCase> cases = {
      {"plain bytes pass", {"hello\x1b[A"s}, "hello\x1b[A"s},
      {"IAC IAC is one 255", {"a"s + kIac + kIac + "b"s}, "a\xff"s "b"s},
      {"negotiation removed", {"a\xff\xfb\x01"s "b\xff\xfd\x03"s "c\xff\xfc\x18\xff\xfe\x1f"s "d"s}, "abcd"s},
      {"option byte 255 is not data", {"\xff\xfd\xff"s "x"s}, "x"s},
      {"two-byte commands removed", {"a\xff\xf1"s "b\xff\xf6\xff\xf9"s "c"s}, "abc"s},
      {"stray SE removed", {"a\xff\xf0"s "b"s}, "ab"s},
      {"subnegotiation removed", {"a\xff\xfa\x1f\x00\x50\x00\x18\xff\xf0"s "b"s}, "ab"s},
      {"IAC IAC inside subnegotiation stays inside",
       {"\xff\xfa\x18\x00" "x\xff\xff"s "y\xff\xf0"s "z"s}, "z"s},
      {"malformed subnegotiation ends at the next command",
       {"\xff\xfa\x18" "abc\xff\xfb\x01"s "d"s}, "d"s},
      {"CR NUL is CR", {"a\r"s + kNul + "b"s}, "a\rb"s},
      {"CR LF stays", {"a\r\nb"s}, "a\r\nb"s},
      {"NUL alone stays", {"a"s + kNul + "b"s}, std::string("a"s) + kNul + "b"s},
      {"CR CR NUL", {"\r\r"s + kNul}, "\r\r"s},
      {"IAC split from its command", {"a"s + kIac, "\xfb\x01"s "b"s}, "ab"s},
      {"option byte in the next read", {"a\xff\xfd"s, "\x01"s "b"s}, "ab"s},
      {"IAC IAC split", {"a"s + kIac, kIac + "b"s}, "a\xff"s "b"s},
      {"subnegotiation over three reads", {"a\xff\xfa\x1f"s, "\x00\x50\xff"s, "\xf0"s "b"s}, "ab"s},
      {"CR NUL split", {"a\r"s, kNul + "b"s}, "a\rb"s},
      {"one byte at a time",
       {"\xff", "\xfb"s, "\x01"s, "h"s, "\r"s, std::string(kNul), "\xff"s, "\xff"s}, "h\r\xff"s},
  };
  for (const FilterCase& c : cases) {
    EXPECT_EQ(FilterChunks(c.chunks), c.expected) << c.name;
  }
}

TEST(TelnetFilter, EncodeDoublesOnly255) {
  // An int counter, because a uint8_t would wrap from 255 to 0 and the loop would not end.
  for (int b = 0; b < 256; ++b) {
    uint8_t out[2] = {0, 0};
    size_t n = TelnetFilter::Encode(static_cast<uint8_t>(b), out);
    ASSERT_EQ(n, b == 255 ? 2u : 1u) << b;
    EXPECT_EQ(out[0], b);
    if (n == 2) {
      EXPECT_EQ(out[1], 255);
    }
  }
}

}  // namespace

namespace {

// A subnegotiation that is never ended must not make the door deaf: past the
// longest one taken, the caller's keys come through again, even when the
// bytes arrive a few at a time.
TEST(TelnetFilter, UnendedSubnegotiationGivesTheKeysBack) {
  const std::string opened = "\xff\xfa\x18"s + std::string(2000, 'x');
  // The option byte 0x18 counts towards the 1025 bytes swallowed, hence the + 1: 1024 of the x's
  // are lost and 976 come through before the q.
  EXPECT_EQ(FilterChunks({opened, "q"}), std::string(2000 + 1 - 1025, 'x') + "q");
  std::vector<std::string> trickle = {"\xff\xfa\x18"s};
  // One byte per chunk, so the count has to survive between Filter calls; 1100 + 1 - 1025 leaves
  // 76 y's.
  for (int i = 0; i < 1100; ++i) trickle.push_back("y");
  trickle.push_back("q");
  EXPECT_EQ(FilterChunks(trickle), std::string(1100 + 1 - 1025, 'y') + "q");
  // A subnegotiation of ordinary length is still removed whole.
  EXPECT_EQ(FilterChunks({"a\xff\xfa\x18"s + std::string(500, 'z') + "\xff\xf0" "b"s}), "ab");
}

}  // namespace
