#include "door/drivers/key_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "door/drivers/keyboard.h"
#include "door/drivers/utf8_input.h"
#include "support/door_fixture.h"

namespace {

using door::KeyDecoder;
using Keys = std::vector<uint16_t>;

constexpr uint16_t kEsc = 27;
constexpr uint16_t kHome = 0x4700, kEnd = 0x4F00, kPageUp = 0x4900, kPageDown = 0x5100;
constexpr uint16_t kInsert = 0x5200, kDelete = 0x5300;
constexpr uint16_t kF5 = 0x3F00, kF6 = 0x4000, kF11 = 0x8500, kF12 = 0x8600;
constexpr uint16_t kAltA = 0x1E00, kAltO = 0x1800, kAltX = 0x2D00;

Keys Collect(KeyDecoder& d, int64_t now) {
  Keys keys;
  while (d.Ready(now)) keys.push_back(d.Take());
  return keys;
}

// Feeds all bytes at one instant and returns the keys ready right away.
Keys FeedAt(KeyDecoder& d, const std::string& bytes, int64_t now) {
  for (unsigned char b : bytes) d.Feed(b, now);
  return Collect(d, now);
}

TEST(KeyDecoder, SequencesBecomeBiosKeys) {
  struct Case {
    std::string bytes;
    Keys keys;
  } cases[] = {
      {"a", {'a'}},
      {"\r", {13}},
      {"\x03", {3}},  // Ctrl-C is a key, not a signal
      {"\x7f", {8}},  // the terminal's backspace key
      {"\b", {8}},
      {"\x1b[A", {door::kKeyUp}},
      {"\x1b[B", {door::kKeyDown}},
      {"\x1b[C", {door::kKeyRight}},
      {"\x1b[D", {door::kKeyLeft}},
      {"\x1bOA", {door::kKeyUp}},
      {"\x1bOB", {door::kKeyDown}},
      {"\x1bOC", {door::kKeyRight}},
      {"\x1bOD", {door::kKeyLeft}},
      {"\x1b[1;5A", {door::kKeyUp}},  // modifiers are ignored
      {"\x1b[H", {kHome}},
      {"\x1b[F", {kEnd}},
      {"\x1bOH", {kHome}},
      {"\x1bOF", {kEnd}},
      {"\x1b[1~", {kHome}},
      {"\x1b[7~", {kHome}},
      {"\x1b[4~", {kEnd}},
      {"\x1b[8~", {kEnd}},
      {"\x1b[5~", {kPageUp}},
      {"\x1b[6~", {kPageDown}},
      {"\x1b[2~", {kInsert}},
      {"\x1b[3~", {kDelete}},
      {"\x1bOP", {door::kKeyF1}},
      {"\x1bOS", {0x3E00}},
      {"\x1b[1;2P", {door::kKeyF1}},
      {"\x1b[11~", {door::kKeyF1}},
      {"\x1b[12~", {0x3C00}},
      {"\x1b[15~", {kF5}},
      {"\x1b[15;2~", {kF5}},
      {"\x1b[17~", {kF6}},
      {"\x1b[20~", {door::kKeyF9}},
      {"\x1b[21~", {door::kKeyF10}},
      {"\x1b[23~", {kF11}},
      {"\x1b[24~", {kF12}},
      {"\x1b[[A", {door::kKeyF1}},
      {"\x1b[[E", {kF5}},
      {"\x1b[Z", {0x0F00}},
      {"\x1bOM", {13}},
      {"\x1b" "c", {door::kKeyAltC}},
      {"\x1b" "C", {door::kKeyAltC}},
      {"\x1bN", {door::kKeyAltN}},
      {"\x1b\x1b[A", {kEsc, door::kKeyUp}},
      {"\x1b" "1", {kEsc, '1'}},
      {"\xc1", {kAltA}},      // meta 'A': never valid UTF-8
      {"\xf8", {kAltX}},      // meta 'x'
      {"\xe8q", {'q'}},      // a UTF-8 lead byte broken off: dropped, never meta 'h'
      {"\xc3\xa9", {0x82}},   // é
      {"\xc3\x87", {0x80}},   // Ç
      {"\xe2\x96\x91", {0xB0}},  // ░
      {"\xc2\xa0", {0xFF}},
      {"a\xc3\xa9" "b", {'a', 0x82, 'b'}},
      {"\xe2\x82\xac", {}},   // € has no code page 437 byte
      {"\xf0\x9f\x98\x80z", {'z'}},
      {"\xe0\x80\x80z", {'z'}},  // overlong form: not UTF-8, not meta letters
      {"\x80\xbf", {}},
      {"\x1b[?1;2cz", {'z'}},   // device attributes report
      {"\x1b[12;40Rz", {'z'}},  // cursor position report, not F3
      {"\x1b[200~x\x1b[201~", {'x'}},
      {"\x1b[<0;12;3Mz", {'z'}},
      {"\x1b[99~z", {'z'}},
      {"\x1b[" + std::string(40, '1') + "mz", {'z'}},  // longer than the pending buffer
      {"\x1b[[Zz", {'z'}},
  };
  for (const Case& c : cases) {
    KeyDecoder d;
    EXPECT_EQ(FeedAt(d, c.bytes, 0), c.keys) << door_test::Printable(c.bytes);
    EXPECT_EQ(d.Deadline(), -1) << door_test::Printable(c.bytes);
  }
}

TEST(KeyDecoder, AltLetters) {
  const uint16_t scans[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17,
                              0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13,
                              0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};
  for (int i = 0; i < 26; ++i) {
    uint16_t alt = static_cast<uint16_t>(scans[i] << 8);
    for (char letter : {static_cast<char>('a' + i), static_cast<char>('A' + i)}) {
      KeyDecoder d;
      Keys got = FeedAt(d, std::string("\x1b") + letter, 0);
      if (letter == 'O') {  // ESC O also starts a key sequence: Alt-O after the delay
        EXPECT_EQ(got, Keys{});
        got = Collect(d, KeyDecoder::kEscDelayMs);
      }
      EXPECT_EQ(got, Keys{alt}) << letter;
      // Meta encoding: an Alt key only where the byte cannot begin a UTF-8
      // character; a lead byte waits for the rest of its character.
      const auto meta = static_cast<uint8_t>(0x80 | letter);
      d.Feed(meta, 100);
      const Keys expected = door::Utf8SequenceLength(meta) == 0 ? Keys{alt} : Keys{};
      EXPECT_EQ(Collect(d, 100 + KeyDecoder::kEscDelayMs), expected) << letter;
    }
  }
}

TEST(KeyDecoder, LoneEscapeAfterTheDelay) {
  KeyDecoder d;
  d.Feed(27, 1000);
  EXPECT_FALSE(d.Ready(1000));
  EXPECT_EQ(d.Deadline(), 1000 + KeyDecoder::kEscDelayMs);
  EXPECT_FALSE(d.Ready(1000 + KeyDecoder::kEscDelayMs - 1));
  EXPECT_EQ(Collect(d, 1000 + KeyDecoder::kEscDelayMs), Keys{kEsc});
  EXPECT_EQ(d.Deadline(), -1);

  // A letter within the delay makes Alt; after it, ESC and the letter.
  EXPECT_EQ(FeedAt(d, "\x1b", 2000), Keys{});
  EXPECT_EQ(FeedAt(d, "x", 2000 + KeyDecoder::kEscDelayMs - 1), Keys{kAltX});
  EXPECT_EQ(FeedAt(d, "\x1b", 3000), Keys{});
  EXPECT_EQ(FeedAt(d, "x", 3000 + KeyDecoder::kEscDelayMs), (Keys{kEsc, 'x'}));

  // ESC O alone is Alt-O; ESC [ alone is ESC and '['.
  EXPECT_EQ(FeedAt(d, "\x1bO", 4000), Keys{});
  EXPECT_EQ(Collect(d, 4000 + KeyDecoder::kEscDelayMs), Keys{kAltO});
  EXPECT_EQ(FeedAt(d, "\x1b[", 5000), Keys{});
  EXPECT_EQ(Collect(d, 5000 + KeyDecoder::kEscDelayMs), (Keys{kEsc, '['}));
  // A sequence cut off in the middle is dropped, and what follows is fresh.
  EXPECT_EQ(FeedAt(d, "\x1b[1;", 6000), Keys{});
  EXPECT_EQ(FeedAt(d, "A", 6000 + KeyDecoder::kEscDelayMs), Keys{'A'});
}

// Each byte of a sequence has the delay from the byte before it, not from
// the ESC: a sequence that trickles in is still one key.
TEST(KeyDecoder, TheDelayRunsFromByteToByte) {
  constexpr int64_t kGap = KeyDecoder::kEscDelayMs - 1;
  KeyDecoder d;
  EXPECT_EQ(FeedAt(d, "\x1b", 0), Keys{});
  EXPECT_EQ(FeedAt(d, "[", kGap), Keys{});
  EXPECT_EQ(FeedAt(d, "1", 2 * kGap), Keys{});
  EXPECT_EQ(d.Deadline(), 2 * kGap + KeyDecoder::kEscDelayMs);
  EXPECT_EQ(FeedAt(d, ";", 3 * kGap), Keys{});
  EXPECT_EQ(FeedAt(d, "5", 4 * kGap), Keys{});
  EXPECT_EQ(FeedAt(d, "C", 5 * kGap), Keys{door::kKeyRight});
}

// A UTF-8 character whose second byte is late is never an Alt key: é must
// not become Alt-C and start a chat. It is é when the byte comes.
TEST(KeyDecoder, AUtf8LeadByteIsNeverAnAltKey) {
  for (const std::string& lead : {std::string("\xC3"), std::string("\xE3"), std::string("\xE8\x80")}) {
    KeyDecoder d;
    EXPECT_EQ(FeedAt(d, lead, 0), Keys{});
    EXPECT_EQ(Collect(d, 10 * KeyDecoder::kEscDelayMs), Keys{}) << door_test::Printable(lead);
    // Broken off by a byte that cannot go on it: dropped, the byte counts.
    EXPECT_EQ(FeedAt(d, "z", 20 * KeyDecoder::kEscDelayMs), Keys{'z'});
  }
  KeyDecoder late;
  EXPECT_EQ(FeedAt(late, "\xC3", 0), Keys{});
  EXPECT_EQ(Collect(late, 100 * KeyDecoder::kEscDelayMs), Keys{});
  EXPECT_EQ(FeedAt(late, "\xA9", 100 * KeyDecoder::kEscDelayMs), Keys{0x82});
}

TEST(KeyDecoder, SequencesSplitAcrossReads) {
  KeyDecoder d;
  EXPECT_EQ(FeedAt(d, "\x1b", 0), Keys{});
  EXPECT_EQ(FeedAt(d, "[", 10), Keys{});
  EXPECT_EQ(FeedAt(d, "2", 20), Keys{});
  EXPECT_EQ(FeedAt(d, "4~", 30), Keys{kF12});
  EXPECT_EQ(FeedAt(d, "\xc3", 40), Keys{});
  EXPECT_EQ(d.Deadline(), -1) << "a character begun waits for its next byte";
  EXPECT_EQ(FeedAt(d, "\xa9", 45), Keys{0x82});
}

TEST(KeyDecoder, QueueIsBoundedAndRoomIsHonest) {
  KeyDecoder d;
  size_t fed = 0;
  while (d.Room() > 0) {
    d.Feed(static_cast<uint8_t>('a' + fed % 26), 0);
    ++fed;
  }
  EXPECT_GT(fed, 0u);
  Keys keys = Collect(d, 0);
  ASSERT_EQ(keys.size(), fed);  // nothing fed within Room() was dropped
  for (size_t i = 0; i < fed; ++i) EXPECT_EQ(keys[i], 'a' + i % 26);
  for (int i = 0; i < 1000; ++i) d.Feed('z', 0);
  EXPECT_EQ(Collect(d, 0).size(), KeyDecoder::kMaxKeys);
  EXPECT_EQ(d.Take(), 0);
}

}  // namespace
