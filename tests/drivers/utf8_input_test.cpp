// Decoding the UTF-8 a caller types into code page 437 keys.
#include "door/drivers/utf8_input.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Keys = std::vector<int>;

// The keys the bytes give, fed one at a time as they come off the line.
Keys Decode(door::Utf8KeyDecoder& decoder, const std::string& bytes) {
  Keys keys;
  for (unsigned char b : bytes) {
    const int key = decoder.Feed(b);
    if (key >= 0) keys.push_back(key);
  }
  return keys;
}

Keys Decode(const std::string& bytes) {
  door::Utf8KeyDecoder decoder;
  return Decode(decoder, bytes);
}

TEST(Utf8KeyDecoder, CharactersBecomeCodePage437Keys) {
  struct Case {
    const char* what;
    std::string bytes;
    Keys keys;
  } cases[] = {
      // Valid characters.
      {"ASCII as it is", "az09 ~", {'a', 'z', '0', '9', ' ', '~'}},
      {"control keys as they are", "\r\b\x03\x7F", {13, 8, 3, 127}},
      {"an arrow key's sequence as it is", "\x1b[A\x1bOB", {27, '[', 'A', 27, 'O', 'B'}},
      {"two-byte letters", "éÄñü", {130, 142, 164, 129}},
      {"three-byte glyphs", "█░╔═₧", {219, 176, 201, 205, 158}},
      {"no-break space", "\xC2\xA0", {255}},
      {"between letters", "Café!", {'C', 'a', 'f', 130, '!'}},
      // Characters without a code page 437 form are dropped.
      {"euro sign", "€x", {'x'}},
      {"four-byte emoji", "a\xF0\x9F\x98\x80" "b", {'a', 'b'}},
      {"control-range glyphs are not keys", "☺♪⌂", {}},
      {"Latin-1 letter code page 437 lacks", "ã", {}},
      // Not UTF-8: dropped, and what follows still counts.
      {"a lone continuation byte", "\x80\xBFok", {'o', 'k'}},
      {"overlong two-byte NUL", "\xC0\x80" "a", {'a'}},
      {"overlong two-byte slash", "\xC1\xAF", {}},
      {"overlong three-byte form", "\xE0\x80\xAF" "b", {'b'}},
      {"overlong four-byte form", "\xF0\x80\x80\xAF", {}},
      {"a surrogate", "\xED\xA0\x80" "c", {'c'}},
      {"past U+10FFFF", "\xF4\x90\x80\x80", {}},
      {"bytes no UTF-8 has", "\xF5\xFE\xFF", {}},
      {"a cp437 caller's raw letter", "\x82\x8E", {}},
      {"a character broken off by a letter", "\xC3" "a", {'a'}},
      {"broken off by an escape sequence", "\xE2\x96\x1b[B", {27, '[', 'B'}},
      {"broken off by another character's lead", "\xE2\xC3\xA9", {130}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Decode(c.bytes), c.keys);
  }
}

// A character split between two reads of the line is taken whole.
TEST(Utf8KeyDecoder, CharacterSplitBetweenReads) {
  const std::string text = "a█é€b";
  for (size_t split = 0; split <= text.size(); ++split) {
    SCOPED_TRACE(split);
    door::Utf8KeyDecoder decoder;
    Keys keys = Decode(decoder, text.substr(0, split));
    const Keys rest = Decode(decoder, text.substr(split));
    keys.insert(keys.end(), rest.begin(), rest.end());
    EXPECT_EQ(keys, (Keys{'a', 219, 130, 'b'}));
  }
}

TEST(Utf8KeyDecoder, ResetForgetsACharacterBegun) {
  door::Utf8KeyDecoder decoder;
  EXPECT_EQ(Decode(decoder, "\xC3"), Keys{});
  decoder.Reset();
  EXPECT_EQ(Decode(decoder, "\xA9z"), Keys{'z'}) << "the continuation alone is not a character";
}

}  // namespace
