// The UTF-8 translator of the caller's output, on its own: glyphs, the
// controls of each kind of bytes, escape sequences and AVATAR commands, fed
// whole, a byte at a time and through the smallest output room.
#include "door/terminal/utf8_output.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "door/drivers/cp437.h"
#include "door/testing/utf8_text.h"

namespace {

using namespace std::string_literals;
using door::CallerBytes;
using door::Utf8Output;

// Feeds the pieces one after the other, through an output room of room bytes.
std::string Translate(Utf8Output& utf8, const std::vector<std::string>& pieces, CallerBytes kind, bool avatar,
                      size_t room = 4096) {
  std::string sent;
  std::vector<uint8_t> out(room);
  for (const std::string& piece : pieces) {
    const auto* in = reinterpret_cast<const uint8_t*>(piece.data());
    size_t n = piece.size();
    while (n > 0 || utf8.Expanding()) {
      const Utf8Output::Step step = utf8.Translate(in, n, kind, avatar, out.data(), out.size());
      EXPECT_TRUE(step.used > 0 || step.made > 0) << "no progress";
      if (step.used == 0 && step.made == 0) return sent;
      in += step.used;
      n -= step.used;
      sent.append(reinterpret_cast<const char*>(out.data()), step.made);
    }
  }
  return sent;
}

std::string Translate(const std::string& bytes, CallerBytes kind, bool avatar, size_t room = 4096) {
  Utf8Output utf8;
  return Translate(utf8, {bytes}, kind, avatar, room);
}

// The bytes fed one at a time.
std::string TranslateByteByByte(const std::string& bytes, CallerBytes kind, bool avatar) {
  std::vector<std::string> pieces;
  for (char c : bytes) pieces.emplace_back(1, c);
  Utf8Output utf8;
  return Translate(utf8, pieces, kind, avatar);
}

bool ValidUtf8(const std::string& text) { return door::FirstNonUtf8(text) == std::string::npos; }

struct Case {
  const char* what;
  std::string in;
  CallerBytes kind;
  bool avatar;
  std::string out;
};

const Case kCases[] = {
    // Glyphs above 127 in everything sent.
    {"text: high bytes", "\xDB\xB0\xB1\xB2 Caf\x82 \xC9\xCD\xBB", CallerBytes::kText, false, "█░▒▓ Café ╔═╗"},
    {"text: ASCII as it is", "Hello, world!\r\n~{|}", CallerBytes::kText, false, "Hello, world!\r\n~{|}"},
    {"text: every control below 32 and 127 as they are", "\x01\x07\x10\x16\x19\x1E\x0C\x7F", CallerBytes::kText,
     false, "\x01\x07\x10\x16\x19\x1E\x0C\x7F"},
    {"file: pictures below 32 and 127", "\x01\x02\x03\x04\x05\x06\x0B\x0E\x0F\x10\x11\x14\x1E\x1F\x7F",
     CallerBytes::kFile, false, "☺☻♥♦♣♠♂♫☼►◄¶▲▼⌂"},
    {"file: the stream's controls as they are", "\x00\x07\x08\x09\x0A\x0C\x0D"s, CallerBytes::kFile, false,
     "\x00\x07\x08\x09\x0A\x0C\x0D"s},
    // A BBS terminal draws Ctrl-Z as an arrow: it is no end of anything once sent.
    {"file: Ctrl-Z a picture", "\x1A\x18\x19", CallerBytes::kFile, false, "→↑↓"},
    {"file: Ctrl-Z a picture for an AVATAR caller", "\x1A\x18", CallerBytes::kFile, true, "→↑"},
    {"file: ^V and ^Y are pictures for an ANSI caller", "\x16\x01\x8F\x19\xDB\x03", CallerBytes::kFile, false,
     "▬☺Å↓█♥"},
    {"file: high bytes", "\xDC\xDF\xFE\xF8", CallerBytes::kFile, false, "▄▀■°"},
    {"cells: every byte a glyph, NUL a blank", "\x00\x0A\x0D\x1B\x07\xDB\x7F"s, CallerBytes::kCells, false,
     " ◙♪←•█⌂"},
    {"cells: an AVATAR caller's too", "\x16\x19\xC4", CallerBytes::kCells, true, "▬↓─"},
    // Escape sequences pass as they are.
    {"colours and a move", "\x1b[0;1;33;44m\xDB\x1b[5;10H\x1b[K", CallerBytes::kFile, false,
     "\x1b[0;1;33;44m█\x1b[5;10H\x1b[K"},
    {"private and intermediate bytes", "\x1b[?7h\x1b[ q\x1b[=255h", CallerBytes::kText, false,
     "\x1b[?7h\x1b[ q\x1b[=255h"},
    {"two-byte sequences", "\x1b" "7\x1b(B\x1b" "c\x10", CallerBytes::kFile, false, "\x1b" "7\x1b(B\x1b" "c►"},
    {"a sequence's letters are not translated after it", "\x1b[1m\x10", CallerBytes::kFile, false, "\x1b[1m►"},
    {"a high byte breaks a sequence off", "\x1b[1\xDBm", CallerBytes::kFile, false, "\x1b[1█m"},
    {"a picture breaks a sequence off", "\x1b[1\x10m", CallerBytes::kFile, false, "\x1b[1►m"},
    {"an escape after an escape", "\x1b\x1b[2J", CallerBytes::kText, false, "\x1b\x1b[2J"},
    {"escape then a high byte", "\x1b\xB0", CallerBytes::kText, false, "\x1b░"},
    // AVATAR: commands and their argument bytes pass, glyphs between them
    // are translated.
    {"avatar: attribute with flashing", "\x16\x01\x8F" "A\xDB", CallerBytes::kText, true, "\x16\x01\x8F" "A█"},
    {"avatar: cursor position and clear to the line's end", "\x16\x08\x05\x0A\x16\x07\xB3", CallerBytes::kText,
     true, "\x16\x08\x05\x0A\x16\x07│"},
    {"avatar: clear area, fill area, scroll", "\x16\x0C\x17\x05\x14\x16\x0D\x1E\xB0\x02\x03\x16\x0A\x01\x01\x01\x05\x50",
     CallerBytes::kText, true, "\x16\x0C\x17\x05\x14\x16\x0D\x1E\xB0\x02\x03\x16\x0A\x01\x01\x01\x05\x50"},
    {"avatar: commands without arguments", "\x16\x02\x16\x03\x16\x09\x16\x0E\xDB", CallerBytes::kText, true,
     "\x16\x02\x16\x03\x16\x09\x16\x0E█"},
    {"avatar: argument bytes below 32 are not pictures", "\x16\x01\x1E\x10", CallerBytes::kFile, true,
     "\x16\x01\x1E►"},
    {"avatar: a plain repeat as it came", "\x19-\x05", CallerBytes::kText, true, "\x19-\x05"},
    {"avatar: a repeat of a line glyph written out", "\x19\xC4\x04|", CallerBytes::kText, true, "────|"},
    {"avatar: a repeat of a picture in a file written out", "\x19\x10\x03", CallerBytes::kFile, true, "►►►"},
    {"avatar: a repeat of none", "\x19\xDB\x00" "a"s, CallerBytes::kText, true, "a"},
    {"avatar: a plain pattern as it came", "\x16\x19\x02" "ab\x03", CallerBytes::kText, true,
     "\x16\x19\x02" "ab\x03"},
    {"avatar: a pattern with a glyph written out", "\x16\x19\x02" "a\xDB\x02", CallerBytes::kText, true, "a█a█"},
    {"avatar: an empty pattern", "\x16\x19\x00\x05" "b"s, CallerBytes::kText, true, "\x16\x19\x00\x05" "b"s},
    {"avatar: an escape inside a repeat is a glyph", "\x19\x1B\x02", CallerBytes::kText, true, "←←"},
    {"avatar: form feed and sequences still pass", "\x0C\x1b[0m\xDB", CallerBytes::kFile, true, "\x0C\x1b[0m█"},
};

TEST(Utf8Output, TranslatesEachKindOfBytes) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Translate(c.in, c.kind, c.avatar), c.out);
    EXPECT_EQ(TranslateByteByByte(c.in, c.kind, c.avatar), c.out) << "fed a byte at a time";
    EXPECT_EQ(Translate(c.in, c.kind, c.avatar, Utf8Output::kMinRoom), c.out) << "through the smallest room";
  }
}

// Whatever a file holds, an ANSI caller gets nothing but UTF-8.
TEST(Utf8Output, EveryByteOfAFileGoesOutAsUtf8) {
  std::string every;
  for (int round = 0; round < 3; ++round) {
    for (int c = 0; c < 256; ++c) every += static_cast<char>(c);
  }
  for (CallerBytes kind : {CallerBytes::kText, CallerBytes::kFile, CallerBytes::kCells}) {
    SCOPED_TRACE(static_cast<int>(kind));
    EXPECT_TRUE(ValidUtf8(Translate(every, kind, false)));
    EXPECT_TRUE(ValidUtf8(TranslateByteByByte(every, kind, false)));
  }
  std::string cells;
  for (int c = 0; c < 256; ++c) cells += door::Cp437ToUtf8(static_cast<uint8_t>(c));
  EXPECT_EQ(Translate(every.substr(0, 256), CallerBytes::kCells, false), cells);
}

// A sequence split between two pieces of output passes whole, wherever the
// split falls, and the state carries into the next kind of bytes.
TEST(Utf8Output, SequenceSplitBetweenPiecesPassesWhole) {
  const std::string file = "\x1b[0;1;37;40m\xDB\xDB\x1b[2;5H\x10\xB0\x1b[K\r\n";
  const std::string expected = "\x1b[0;1;37;40m██\x1b[2;5H►░\x1b[K\r\n";
  for (size_t split = 0; split <= file.size(); ++split) {
    SCOPED_TRACE(split);
    Utf8Output utf8;
    EXPECT_EQ(Translate(utf8, {file.substr(0, split), file.substr(split)}, CallerBytes::kFile, false), expected);
  }
  // A file ends inside a sequence; the door's next text finishes it.
  Utf8Output utf8;
  std::string sent = Translate(utf8, {"\xDB\x1b[1;3"}, CallerBytes::kFile, false);
  sent += Translate(utf8, {"1m\xDB"}, CallerBytes::kText, false);
  EXPECT_EQ(sent, "█\x1b[1;31m█");
}

// The longest expansions go out whole through the smallest room, a glyph
// never cut between two outputs.
TEST(Utf8Output, LongRepeatsGoOutThroughTheSmallestRoom) {
  std::string repeat;
  for (int i = 0; i < 255; ++i) repeat += "█";
  EXPECT_EQ(Translate("\x19\xDB\xFF", CallerBytes::kText, true, Utf8Output::kMinRoom), repeat);

  std::string pattern = "\x16\x19\xFF";
  std::string one;
  for (int i = 0; i < 255; ++i) {
    pattern += static_cast<char>(0xB0 + i % 3);
    one += door::Cp437ToUtf8(static_cast<uint8_t>(0xB0 + i % 3));
  }
  pattern += "\xFF";
  std::string expected;
  for (int i = 0; i < 255; ++i) expected += one;
  for (size_t room : {Utf8Output::kMinRoom, Utf8Output::kMinRoom + 1, size_t{4096}}) {
    SCOPED_TRACE(room);
    EXPECT_EQ(Translate(pattern + "ok", CallerBytes::kText, true, room), expected + "ok");
  }

  // The longest plain pattern fits the smallest room whole.
  const std::string plain = "\x16\x19\xFF" + std::string(255, 'x') + "\x02";
  EXPECT_EQ(Translate(plain, CallerBytes::kText, true, Utf8Output::kMinRoom), plain);
}

// Output sent while a repeat is being written out (a warning from inside a
// wait for room) first finishes it.
TEST(Utf8Output, NextOutputFinishesARepeatFirst) {
  Utf8Output utf8;
  std::vector<uint8_t> out(Utf8Output::kMinRoom);
  const std::string repeat = "\x19\xDB\xFF";
  const Utf8Output::Step step = utf8.Translate(reinterpret_cast<const uint8_t*>(repeat.data()), repeat.size(),
                                               CallerBytes::kText, true, out.data(), out.size());
  EXPECT_EQ(step.used, 3u);
  EXPECT_TRUE(utf8.Expanding());
  std::string sent(reinterpret_cast<const char*>(out.data()), step.made);
  sent += Translate(utf8, {"!"}, CallerBytes::kText, true);
  std::string expected;
  for (int i = 0; i < 255; ++i) expected += "█";
  EXPECT_EQ(sent, expected + "!");
  EXPECT_FALSE(utf8.Expanding());
}

}  // namespace
