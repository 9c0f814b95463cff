// The caller's keys as today's terminals send them: the decoder alone, and
// through the line, the supervisor and the kit's input operations.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "door/terminal/caller_key_decoder.h"
#include "door/terminal/supervisor_link.h"
#include "door/terminal/whole_keys.h"
#include "terminal/terminal_fixture.h"

namespace {

using door::CallerKey;
using door::CallerKeyDecoder;
using door::NavigationKey;
using door_test::Printable;
using Keys = std::vector<CallerKey>;

constexpr CallerKey Char(uint8_t c) { return CallerKey{c, 0}; }
constexpr CallerKey Scan(uint8_t s) { return CallerKey{0, s}; }
constexpr CallerKey kUp = Scan(0x48), kDown = Scan(0x50), kLeft = Scan(0x4B), kRight = Scan(0x4D);
constexpr CallerKey kHome = Scan(0x47), kEnd = Scan(0x4F), kPageUp = Scan(0x49), kPageDown = Scan(0x51);
constexpr CallerKey kF1 = Scan(0x3B), kF2 = Scan(0x3C), kF5 = Scan(0x3F), kInsert = Scan(0x52);
constexpr CallerKey kUnknown = Scan(0), kEscape = Char(27);

void Append(Keys* keys, const door::CallerKeys& more) {
  for (size_t i = 0; i < more.count; ++i) keys->push_back(more.keys[i]);
}

// Feeds the bytes at one instant; the keys complete by then.
Keys FeedAt(CallerKeyDecoder& d, const std::string& bytes, int64_t now) {
  Keys keys;
  for (unsigned char b : bytes) Append(&keys, d.Feed(b, now));
  return keys;
}

std::string Show(const Keys& keys) {
  std::string text;
  for (const CallerKey& k : keys) {
    text += k.Extended() ? "<" + std::to_string(k.scan) + ">" : Printable(std::string(1, static_cast<char>(k.character)));
  }
  return text;
}

TEST(CallerKeyDecoder, EveryFormIsOneKey) {
  struct Case {
    std::string bytes;
    Keys keys;
  } cases[] = {
      {"aZ \r", {Char('a'), Char('Z'), Char(' '), Char('\r')}},
      {"\x7f", {Char(8)}},  // Backspace on xterm, PuTTY and most
      {"\b", {Char(8)}},
      {"\x1b[A\x1b[B\x1b[C\x1b[D", {kUp, kDown, kRight, kLeft}},
      {"\x1bOA\x1bOB\x1bOC\x1bOD", {kUp, kDown, kRight, kLeft}},
      {"\x1b[H\x1b[F\x1b[1~\x1b[4~\x1bOH\x1bOF", {kHome, kEnd, kHome, kEnd, kHome, kEnd}},
      {"\x1b[5~\x1b[6~\x1b[V\x1b[U", {kPageUp, kPageDown, kPageUp, kPageDown}},
      {"\x1b[1;5D\x1b[1;2A", {kLeft, kUp}},  // with modifiers
      {"\x1bOP\x1bOQ\x1b[15~\x1b[[A\x1b[2~", {kF1, kF2, kF5, kF1, kInsert}},
      {"\x1bOM", {Char('\r')}},  // keypad Enter
      // DOORWAY: NUL, then the scan code.
      {std::string("\0Q\0H", 4), {kPageDown, kUp}},
      // CR NUL is a line end a raw line passed on: the NUL is no key.
      {std::string("\r\0a", 3), {Char('\r'), Char('a')}},
      // Sequences that name no key the door knows are one key that does nothing.
      {"\x1b[99~q", {kUnknown, Char('q')}},
      {"\x1b[?1;2cq", {kUnknown, Char('q')}},
      {"\x1b[12;40Rq", {kUnknown, Char('q')}},
      {"\x1b[" + std::string(200, '1') + "mq", {kUnknown, Char('q')}},  // too long: dropped whole
      {"\x1b[" + std::string(200, ';') + "Aq", {kUnknown, Char('q')}},
      {"\x1b[[Zq", {kUnknown, Char('q')}},
      // A control byte breaks a sequence off and still counts itself.
      {"\x1b[\r", {kUnknown, Char('\r')}},
      {"\x1b[1;\x7f", {kUnknown, Char(8)}},
      // ESC followed by what starts no sequence: the Escape key, then the key.
      {"\x1bq", {kEscape, Char('q')}},
      {"\x1b\r", {kEscape, Char('\r')}},
      {"\x1b\x1b[B", {kEscape, kDown}},
  };
  for (const Case& c : cases) {
    CallerKeyDecoder d;
    EXPECT_EQ(Show(FeedAt(d, c.bytes, 0)), Show(c.keys)) << Printable(c.bytes);
    EXPECT_EQ(d.Deadline(), -1) << Printable(c.bytes);
  }
}

TEST(CallerKeyDecoder, TimeRunsFromEachByteToTheNext) {
  constexpr int64_t kGap = CallerKeyDecoder::kByteMillis - 1;
  CallerKeyDecoder d;
  // Each byte within its time of the one before: one key, however long the
  // whole sequence took.
  EXPECT_EQ(Show(FeedAt(d, "\x1b", 0)), "");
  EXPECT_EQ(d.Deadline(), CallerKeyDecoder::kByteMillis);
  EXPECT_EQ(d.Expire(kGap).count, 0u);
  EXPECT_EQ(Show(FeedAt(d, "[", kGap)), "");
  EXPECT_EQ(Show(FeedAt(d, "6", 2 * kGap)), "");
  EXPECT_EQ(d.Deadline(), 2 * kGap + CallerKeyDecoder::kByteMillis);
  EXPECT_EQ(Show(FeedAt(d, "~", 3 * kGap)), Show({kPageDown}));

  struct Case {
    std::string bytes;
    Keys expired;
  } cases[] = {
      {"\x1b", {kEscape}},         // a lone Escape is the Escape key
      {"\x1b[", {kUnknown}},       // cut off: a key that does nothing
      {"\x1b[1;5", {kUnknown}},
      {std::string("\0", 1), {}},  // a lone NUL is no key
  };
  for (const Case& c : cases) {
    CallerKeyDecoder e;
    EXPECT_EQ(Show(FeedAt(e, c.bytes, 1000)), "") << Printable(c.bytes);
    Keys early, late;
    Append(&early, e.Expire(1000 + CallerKeyDecoder::kByteMillis - 1));
    EXPECT_EQ(Show(early), "") << Printable(c.bytes);
    Append(&late, e.Expire(1000 + CallerKeyDecoder::kByteMillis));
    EXPECT_EQ(Show(late), Show(c.expired)) << Printable(c.bytes);
    EXPECT_EQ(e.Deadline(), -1);
    // What follows is fresh.
    EXPECT_EQ(Show(FeedAt(e, "A", 5000)), "A") << Printable(c.bytes);
  }
  // A byte that was waiting when the time ran out still belongs to its
  // sequence: only Expire() gives up.
  CallerKeyDecoder late;
  FeedAt(late, "\x1b", 0);
  EXPECT_EQ(Show(FeedAt(late, "[A", 10 * CallerKeyDecoder::kByteMillis)), Show({kUp}));
}

TEST(CallerKeyDecoder, CharactersCompletedElsewhereEndWhatWasPending) {
  CallerKeyDecoder d;
  Keys keys;
  FeedAt(d, "\x1b", 0);
  Append(&keys, d.FeedCharacter(0x82, 10));  // é from a UTF-8 caller
  EXPECT_EQ(Show(keys), Show({kEscape, Char(0x82)}));
  EXPECT_EQ(d.Deadline(), -1);
}

// The kit with a remote ANSI caller on the loopback line: what the caller's
// terminal sends goes through the supervisor into the key buffer.
class CallerKeysTest : public door_test::TerminalTest {
 protected:
  void SetUp() override {
    TerminalTest::SetUp();
    Start(38400, true);
  }
  std::string Input(const std::string& typed, int max = 40, unsigned char low = ' ', unsigned char high = 'z') {
    line.Inject(typed);
    std::vector<char> buffer(static_cast<size_t>(max) + 1, '#');
    od_input_str(buffer.data(), max, low, high);
    return buffer.data();
  }
};

TEST_F(CallerKeysTest, NavigationKeysComeWholeInEveryForm) {
  struct Case {
    std::string bytes;
    NavigationKey key;
  } cases[] = {
      {"\x1b[A", NavigationKey::kUp},        {"\x1bOB", NavigationKey::kDown},
      {"\x1b[1;2C", NavigationKey::kRight},  {"\x1b[D", NavigationKey::kLeft},
      {"\x1b[5~", NavigationKey::kPageUp},   {std::string("\0Q", 2), NavigationKey::kPageDown},
      {"\x1b[H", NavigationKey::kHome},      {"\x1bOF", NavigationKey::kEnd},
      {"\x1b[4~", NavigationKey::kEnd},      {"\x1bOQ", NavigationKey::kNone},  // F2
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Printable(c.bytes));
    line.Inject(c.bytes + "x");
    const door::Key key = door::GetKey();
    EXPECT_TRUE(key.Extended());
    EXPECT_FALSE(key.local);
    EXPECT_EQ(key.Navigation(), c.key);
    EXPECT_EQ(door::GetKey().character, 'x') << "the key after it";
    EXPECT_TRUE(door::key_queue().Empty());
  }
  // The sysop's extended keys read the same way.
  keyboard.Push(0x5100);
  const door::Key local = door::GetKey();
  EXPECT_TRUE(local.local);
  EXPECT_EQ(local.Navigation(), NavigationKey::kPageDown);
}

TEST_F(CallerKeysTest, ALoneEscapeIsTheEscapeKeyOnceItsTimeHasPassed) {
  line.Inject("\x1b");
  const int64_t start = clock.Millis();
  const door::Key key = door::GetKey();
  EXPECT_EQ(key.character, 27);
  EXPECT_GE(clock.Millis() - start, CallerKeyDecoder::kByteMillis);
  EXPECT_LT(clock.Millis() - start, 2 * CallerKeyDecoder::kByteMillis) << "the wait wakes for it";
}

// What a prompt stores is only what the caller typed as text.
TEST_F(CallerKeysTest, LineInputStoresOnlyText) {
  struct Case {
    const char* name;
    std::string typed;
    std::string stored;
    std::string echo;
  } cases[] = {
      {"DEL erases", "Cool artz\x7f\r", "Cool art", "Cool artz\b \b\n\r"},
      {"cursor keys insert nothing", "Cool art\x1b[D\x1b[Dx\x1b[C\r", "Cool artx", "Cool artx\n\r"},
      {"function and editing keys", "a\x1bOQ\x1b[2~\x1b[3~b\x1b[15~\r", "ab", "ab\n\r"},
      {"application mode and DOORWAY", std::string("a\x1bOD\0K\0Mb\r", 10), "ab", "ab\n\r"},
      {"unknown and overlong sequences", "a\x1b[99~\x1b[" + std::string(60, '2') + "~b\r", "ab", "ab\n\r"},
      {"a control byte breaks a sequence", "a\x1b[\x7f" "b\r", "b", "a\b \bb\n\r"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Input(c.typed), c.stored);
    EXPECT_EQ(Printable(Sent()), Printable(c.echo));
  }
  // A name read between '(' and 'z' keeps none of a sequence's bytes.
  EXPECT_EQ(Input("PIC\x1b[DS.ANS\r", 12, '(', 'z'), "PICS.ANS");
  Sent();
  // The sysop's extended keys store no scan code ('K' is Left's).
  keyboard.Push(0x4B00);
  keyboard.Type("ok\r");
  EXPECT_EQ(Input(""), "ok");
}

TEST_F(CallerKeysTest, AnArrowAnswersNoQuestion) {
  // Left's scan code is 'K', PgDn's 'Q', PgUp's 'I', Down's 'P': none answers.
  line.Inject("\x1b[D\x1b[6~\x1b[5~\x1b[B" + std::string("\0Q", 2) + "d");
  EXPECT_EQ(od_get_answer("tvudiqsk"), 'd');
  EXPECT_TRUE(door::key_queue().Empty());
  keyboard.Push(0x5100);  // the sysop's PgDn
  keyboard.Type("t");
  EXPECT_EQ(od_get_answer("tvudiqs"), 't');
}

TEST_F(CallerKeysTest, ScanCodesAreNoFlowOrStopKeys) {
  // Down's scan code is 'P' (pause), PgDn's 'Q' (a paced display's stop).
  line.Inject("\x1b[B\x1b[6~");
  door::Supervise();
  EXPECT_FALSE(door::flow_requests().pause);
  EXPECT_FALSE(door::key_queue().HoldsAnyOf("PQ "));
  line.Inject("Q");
  door::Supervise();
  EXPECT_TRUE(door::key_queue().HoldsAnyOf("PQ "));
}

TEST_F(CallerKeysTest, KeysFromAKeyboardSwitchedOffAreThrownAwayWhole) {
  od_control.remote_keyboard = 0;
  line.Inject("\x1b[6~a");
  door::Supervise();
  od_control.remote_keyboard = 1;
  line.Inject("b");
  EXPECT_EQ(door::GetKey().character, 'b');
  EXPECT_TRUE(door::key_queue().Empty());
}

TEST_F(CallerKeysTest, Utf8CallersArrowsAreKeysToo) {
  od_control.caller_utf8 = 1;
  line.Inject("\xC3\xA9\x1b[Ax");
  EXPECT_EQ(door::GetKey().character, 0x82);
  EXPECT_EQ(door::GetKey().Navigation(), NavigationKey::kUp);
  EXPECT_EQ(door::GetKey().character, 'x');
}

}  // namespace
