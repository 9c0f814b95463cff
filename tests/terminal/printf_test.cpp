/*
 * The tests print text with colour codes in it and check the sequences sent, the local cells and
 * the attribute left behind. A code is either a description between backquotes, which follows the
 * same words as od_colour_config, or an @ followed by the attribute as a raw byte. od_printf
 * formats first and then splits the result into runs at the codes, so codes that come in through
 * an argument count too.
 */
#include <cstring>
#include <string>
#include <vector>

#include "terminal/terminal_fixture.h"

namespace {

using door_test::Printable;
using door_test::TerminalTest;

class PrintfTest : public TerminalTest {
 protected:
  void SetUp() override {
    TerminalTest::SetUp();
    Start(38400, true);
  }
};

// The first colour word is the foreground and any later one the background, the last winning: "red
// blue green" is 0x24. "on" changes nothing, so "on blue" is blue text, 0x01. Unknown words are
// passed over, and a backquote ends the description.
TEST_F(PrintfTest, ColourDescriptions) {
  struct Case {
    const char* description;
    uint8_t attr;
  };
  // Begins like a colour but must not match by its start. The table keeps a pointer into this
  // string, which therefore has to outlive it.
  const std::string long_word = "RED" + std::string(40, 'D');
  const std::vector<Case> cases = {
      {"bright white on red", 0x4F},
      {"bright white on black", 0x0F},
      {"BRIGHT RED", 0x0C},
      {"bright red", 0x0C},
      {"bright yellow", 0x0E},
      {"yellow", 0x06},
      {"flashing", 0x87},
      {"on blue", 0x01},
      {"white blue", 0x17},
      {"", 0x07},
      {"brown on grey", 0x76},
      {"flashing cyan on magenta bright", 0xDB},
      {"  Red\t\ton\tGreen  ", 0x24},
      {"purple on orange", 0x07},
      {"blueberry", 0x07},
      {long_word.c_str(), 0x07},
      {"red` on blue", 0x04},
      {"red blue green", 0x24},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(od_colour_config(c.description), c.attr) << '"' << c.description << '"';
  }
  EXPECT_EQ(od_colour_config(nullptr), 0x07);
}

TEST_F(PrintfTest, ColourWordsAreFilledOnlyWhereEmpty) {
  // Empties the colour words, so that the next call fills in every slot but the one set below.
  od_control = OdControl{};
  std::strcpy(od_control.colour_names[4], "ROT");
  EXPECT_EQ(od_colour_config("rot on blue"), 0x14);
  EXPECT_EQ(od_colour_config("red on blue"), 0x01) << "RED was replaced, so blue is the first colour word";
  EXPECT_STREQ(od_control.colour_names[11], "FLASHING");
}

TEST_F(PrintfTest, Runs) {
  struct Case {
    const char* name;
    std::string text;   // printed with "%s"
    std::string bytes;  // sent, from current attribute -1
    int attr_after;
  };
  const std::vector<Case> cases = {
      {"plain text", "hello world", "hello world", -1},
      {"at sign takes the next byte", "a@\x1f" "b", "a\x1b[0;1;37;44mb", 0x1F},
      {"quote inside text", "x`red`y", "x\x1b[0;31;40my", 0x04},
      {"unclosed quote sets and ends", "ab`bright red and more", "ab\x1b[0;1;31;40m", 0x0C},
      {"closing quote last", "ab`red`", "ab\x1b[0;31;40m", 0x04},
      {"quote last", "ab`", "ab", -1},
      {"prefix last", "ab@", "ab", -1},
      {"two quotes are grey", "a``b", "a\x1b[0;37;40mb", 0x07},
      {"codes only", "@\x07`bright`", "\x1b[0;37;40m\x1b[1m", 0x0F},
      {"code first", "`green`go", "\x1b[0;32;40mgo", 0x02},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // With the colours unknown, the first code in each text sends its full sequence; in "codes
    // only" the second then adds just the 1 for bright.
    od_control.current_attribute = -1;
    screen.Reset();
    od_printf("%s", c.text.c_str());
    EXPECT_EQ(Printable(Sent()), Printable(c.bytes));
    EXPECT_EQ(od_control.current_attribute, c.attr_after);
  }
}

TEST_F(PrintfTest, BannerFormat) {
  od_printf("`bright white on red`\n\r  %s", "Murantix 1.02");
  EXPECT_EQ(Printable(Sent()), Printable("\x1b[0;1;37;41m\n\r  Murantix 1.02"));
  EXPECT_EQ(Cells(2, 1, 16), "  Murantix 1.02 ");
  EXPECT_EQ(screen.At(2, 3), (door::Cell{'M', 0x4F}));
  EXPECT_EQ(screen.At(1, 1), (door::Cell{' ', 0x07})) << "no code reaches the local screen";
}

TEST_F(PrintfTest, LocalCellsTakeEachRunsAttribute) {
  od_printf("a@%cb`blue on white`c", 0x1F);
  EXPECT_EQ(Cells(1, 1, 4), "abc ");
  EXPECT_EQ(screen.At(1, 1).attr, 0x07);
  EXPECT_EQ(screen.At(1, 2).attr, 0x1F);
  EXPECT_EQ(screen.At(1, 3).attr, 0x71);
}

// Both codes come to 0x04, so the second sends nothing.
TEST_F(PrintfTest, AvatarCaller) {
  Start(38400, true, true);
  od_printf("`red`x@%cy", 0x04);
  EXPECT_EQ(Printable(Sent()), Printable("\x16\x01\x04x" "y"));
}

TEST_F(PrintfTest, TextIsCutAt511Characters) {
  const std::string text(600, 'a');
  od_printf("%s", text.c_str());
  EXPECT_EQ(Sent(), std::string(511, 'a'));
  // 511 = 6 rows of 80 and 31 more.
  EXPECT_EQ(Cells(7, 1, 32), std::string(31, 'a') + " ");

  // The cut also holds for text with codes.
  od_printf("@%c%s", 0x07, text.c_str());
  // The limit applies before the codes are taken out: the @ and its byte use up two of the 511
  // characters.
  EXPECT_EQ(Sent(), "\x1b[0;37;40m" + std::string(509, 'a'));
}

// A zero in either field switches that kind of code off, and its characters are sent as ordinary
// text.
TEST_F(PrintfTest, NoQuoteAndNoPrefixShowTextAsItIs) {
  od_control.colour_quote = '\0';
  od_control.attribute_prefix = '\0';
  od_printf("`red`@%c", 0x1F);
  EXPECT_EQ(Printable(Sent()), Printable("`red`@\x1f"));
  EXPECT_EQ(od_control.current_attribute, -1);
}

}  // namespace
