#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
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

// A format known only at run time. The argument no conversion takes keeps
// the compiler's warning for formats without arguments quiet.
void PrintFormat(const char* format) { od_printf(format, 0); }

TEST_F(PrintfTest, CodesInTheFormat) {
  struct Case {
    const char* name;
    const char* format;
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
      {"a written percent sign", "100%% `red`x", "100% \x1b[0;31;40mx", 0x04},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    od_control.current_attribute = -1;
    screen.Reset();
    PrintFormat(c.format);
    EXPECT_EQ(Printable(Sent()), Printable(c.bytes));
    EXPECT_EQ(od_control.current_attribute, c.attr_after);
  }
}

// What an argument brings is text: quotes and at signs in it are shown, on
// both screens, and change no colour.
TEST_F(PrintfTest, ArgumentsAreShownAsTheyAre) {
  struct Case {
    const char* name;
    std::string bytes;  // sent, from current attribute -1
    std::function<void()> print;
  };
  const std::vector<Case> cases = {
      {"description", "Mail `me@p.net` now", [] { od_printf("%s", "Mail `me@p.net` now"); }},
      {"attribute bytes", "a@\x1f" "b`red`", [] { od_printf("%s", "a@\x1f" "b`red`"); }},
      {"characters", "`@`", [] { od_printf("%c%c%c", '`', '@', '`'); }},
      {"width", "[  a@b]|[`x   ]", [] { od_printf("[%5s]|[%-5s]", "a@b", "`x"); }},
      {"precision", "[`@`]", [] { od_printf("[%.3s]", "`@`@x"); }},
      {"star width and precision", "[   @x]|[@`    ]|[7   ]|[abc]",
       [] { od_printf("[%*s]|[%-*.*s]|[%*d]|[%.*s]", 5, "@x", 6, 2, "@`zz", -4, 7, -1, "abc"); }},
      {"null text", "(null)",
       [] {
         const char* volatile none = nullptr;  // unseen by the compiler's format check
         od_printf("%s", none);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    od_control.current_attribute = -1;
    screen.Reset();
    c.print();
    EXPECT_EQ(Printable(Sent()), Printable(c.bytes));
    EXPECT_EQ(od_control.current_attribute, -1) << "no colour was set";
    EXPECT_EQ(Cells(1, 1, static_cast<int>(c.bytes.size())), c.bytes) << "the local screen shows it too";
    EXPECT_EQ(screen.At(1, static_cast<int>(c.bytes.size())).attr, 0x07);
  }
}

// A prefix in the format takes the byte after it as an attribute even when
// a conversion wrote that byte: "@%c" sets an attribute the door works out.
// The rest of that conversion is text.
TEST_F(PrintfTest, PrefixInTheFormatBeforeAConversion) {
  od_printf("@%c%s|@%s", 0x1F, "`red`", "\x4e@\x07");
  EXPECT_EQ(Printable(Sent()), Printable("\x1b[0;1;37;44m`red`|\x1b[33;41m@\x07"));
  EXPECT_EQ(od_control.current_attribute, 0x4E);
}

// A colour description is the format's own text: an argument inside it is
// neither read as colour words nor shown, and its quotes close nothing.
TEST_F(PrintfTest, ArgumentInsideADescriptionIsLeftOut) {
  od_printf("`bright %s`x", "red on blue");
  EXPECT_EQ(Printable(Sent()), Printable("\x1b[0;1;37;40mx"));
  EXPECT_EQ(od_control.current_attribute, 0x0F);
  od_printf("`red %s blue`y", "`green`");
  EXPECT_EQ(Printable(Sent()), Printable("\x1b[0;31;44my"));
  EXPECT_EQ(od_control.current_attribute, 0x14);
}

// Every conversion pulls its argument by its own type, so the ones after it
// come out right; the reference is the C library's own snprintf.
TEST_F(PrintfTest, ConversionsAsSnprintfMakesThem) {
  int local = 0;
  char expected[512];
  std::snprintf(expected, sizeof expected, "%5d|%-4ld|%03u|%x|%#X|%o|%lld|%zu|%hhd|%hd|%jd|%td|%+i|% d|%c|%p|%p", 42,
                -7L, 5u, 255u, 0xABCDu, 8u, -1234567890123LL, static_cast<size_t>(99), static_cast<signed char>(-44),
                static_cast<short>(-30000), static_cast<intmax_t>(-5), static_cast<ptrdiff_t>(12), 3, 4, 'Q',
                static_cast<void*>(&local), static_cast<void*>(nullptr));
  od_printf("%5d|%-4ld|%03u|%x|%#X|%o|%lld|%zu|%hhd|%hd|%jd|%td|%+i|% d|%c|%p|%p", 42, -7L, 5u, 255u, 0xABCDu, 8u,
            -1234567890123LL, static_cast<size_t>(99), static_cast<signed char>(-44), static_cast<short>(-30000),
            static_cast<intmax_t>(-5), static_cast<ptrdiff_t>(12), 3, 4, 'Q', static_cast<void*>(&local),
            static_cast<void*>(nullptr));
  EXPECT_EQ(Sent(), expected);

  std::snprintf(expected, sizeof expected, "%.2f|%e|%g|%8.3Lf|%-9.1E|%G|%a|%s|%d", 3.14159, 1e10, 0.0001, 2.5L,
                -6.25, 1e-20, 1.0, "end", 17);
  od_printf("%.2f|%e|%g|%8.3Lf|%-9.1E|%G|%a|%s|%d", 3.14159, 1e10, 0.0001, 2.5L, -6.25, 1e-20, 1.0, "end", 17);
  EXPECT_EQ(Sent(), expected);
}

// A conversion that cannot be made ends the text where it stands: nothing
// after it can take its argument safely.
TEST_F(PrintfTest, TextEndsAtAConversionNotMade) {
  struct Case {
    const char* format;
    std::string bytes;
  };
  const std::vector<Case> cases = {
      {"ab%ncd", "ab"}, {"ab%qcd", "ab"}, {"ab%", "ab"}, {"ab%5", "ab"}, {"ab%Ls", "ab"}, {"ab%hp", "ab"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    PrintFormat(c.format);
    EXPECT_EQ(Printable(Sent()), Printable(c.bytes));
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
  EXPECT_EQ(Sent(), "\x1b[0;37;40m" + std::string(509, 'a'));

  // A field wider than the text's room fills it; an argument's at sign cut
  // off at the end is still text, and nothing after the cut is made.
  od_printf("%510s%s`red`%d", "", "@\x1f", 7);
  EXPECT_EQ(Sent(), std::string(510, ' ') + "@");
  EXPECT_EQ(od_control.current_attribute, 0x07);
  od_printf("%600d|", 5);
  EXPECT_EQ(Sent(), std::string(511, ' '));
  const std::string long_format = std::string(520, 'b') + "`red`";
  PrintFormat(long_format.c_str());
  EXPECT_EQ(Sent(), std::string(511, 'b'));
  EXPECT_EQ(od_control.current_attribute, 0x07);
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
