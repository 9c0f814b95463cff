#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "door/drivers/line.h"
#include "terminal/terminal_fixture.h"

namespace {

using door_test::Printable;
using door_test::TerminalTest;

class InputTest : public TerminalTest {
 protected:
  void SetUp() override {
    TerminalTest::SetUp();
    Start(38400, true);
  }
};

TEST_F(InputTest, GetKeyWithoutWaitOnEmptyBufferReturnsZero) { EXPECT_EQ(od_get_key(false), 0); }

TEST_F(InputTest, GetKeyRemembersTheSource) {
  door::QueueKey('a', true);
  door::QueueKey('b', false);
  door::QueueKey(0, true);
  door::QueueKey(72, true);
  EXPECT_EQ(od_get_key(true), 'a');
  EXPECT_EQ(od_control.last_key_local, 1);
  EXPECT_EQ(od_get_key(false), 'b');
  EXPECT_EQ(od_control.last_key_local, 0);
  // A local extended key arrives as 0 and then its scan code.
  EXPECT_EQ(od_get_key(true), 0);
  EXPECT_EQ(od_get_key(true), 72);
  EXPECT_EQ(od_control.last_key_local, 1);
  EXPECT_EQ(od_get_key(false), 0);
}

TEST_F(InputTest, GetAnswer) {
  struct Case {
    const char* allowed;
    std::string keys;
    char answer;
    int keys_left;
  };
  const std::vector<Case> cases = {
      {"yn", "Y", 'y', 0},
      {"yn", "y", 'y', 0},
      {"yn", "xq\rN", 'n', 0},
      {"12", "a3!0" "2" "1", '2', 1},
      {"YnQ", "yq", 'Y', 1},
      {"YnQ", "Nq", 'n', 1},
      {"tvudiqs", "zzs", 's', 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.allowed << " / " << Printable(c.keys));
    door::key_queue().Clear();
    screen.Reset();
    QueueKeys(c.keys);
    EXPECT_EQ(od_get_answer(c.allowed), c.answer);
    EXPECT_EQ(door::key_queue().Count(), c.keys_left);
    EXPECT_EQ(Sent(), "") << "nothing is echoed";
    EXPECT_EQ(ScreenRow(1), std::string(80, ' '));
  }
}

TEST_F(InputTest, GetAnswerWithNothingAllowedDoesNotWait) {
  EXPECT_EQ(od_get_answer(""), '\0');
  EXPECT_EQ(od_get_answer(nullptr), '\0');
}

TEST_F(InputTest, InputStr) {
  struct Case {
    const char* name;
    int max;
    unsigned char low, high;
    std::string keys;
    std::string text;
    std::string echo;
  };
  const std::vector<Case> cases = {
      {"digits", 10, '0', '9', "12a34567890123\r", "1234567890", "1234567890\n\r"},
      {"backspace erases", 10, '0', '9', "12\b3\r", "13", "12\b \b3\n\r"},
      {"backspace on empty line", 10, '0', '9', "\b\b1\r", "1", "1\n\r"},
      {"backspace frees room", 2, '0', '9', "123\b4\r", "14", "12\b \b4\n\r"},
      {"enter on empty line", 10, '0', '9', "\r", "", "\n\r"},
      {"description range", 40, ' ', 'z', "a{|}~ b\r", "a b", "a b\n\r"},
      {"delete erases", 40, ' ', 'z', "ab\x7f\x7f\x7f" "c\r", "c", "ab\b \b\b \bc\n\r"},
      {"delete is never text", 12, ' ', 255, "\x7f" "a\r", "a", "a\n\r"},
      {"line feed does not end", 40, ' ', 'z', "a\nb\r", "ab", "ab\n\r"},
      {"unsigned range", 12, ' ', 'z', "a\xe9\r", "a", "a\n\r"},
      {"high bytes allowed", 12, ' ', 255, "a\xe9\r", "a\xe9", "a\xe9\n\r"},
      {"zero length", 0, ' ', 'z', "ab\r", "", "\n\r"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    door::key_queue().Clear();
    screen.Reset();
    QueueKeys(c.keys + "left");
    std::vector<char> buffer(static_cast<size_t>(c.max) + 1, '#');
    od_input_str(buffer.data(), c.max, c.low, c.high);
    EXPECT_EQ(std::string(buffer.data()), c.text);
    EXPECT_EQ(Printable(Sent()), Printable(c.echo));
    EXPECT_EQ(Cells(1, 1, static_cast<int>(c.text.size()) + 1), c.text + " ");
    EXPECT_EQ(screen.Row(), 2);
    EXPECT_EQ(door::key_queue().Count(), 4) << "only the keys up to Enter are taken";
  }
}

TEST_F(InputTest, InputStrWithoutBufferReadsNothing) {
  door::QueueKey('x', false);
  od_input_str(nullptr, 10, ' ', 'z');
  EXPECT_EQ(od_control.last_error, kErrParameter);
  EXPECT_EQ(door::key_queue().Count(), 1);
}

TEST_F(InputTest, ClearKeybufferEmptiesKeysAndReceivedBytes) {
  for (uint32_t bps : {38400u, 0u}) {
    SCOPED_TRACE(bps);
    od_control.caller_bps = bps;
    line.DiscardInput();
    QueueKeys("abc");
    line.Inject("xyz");
    line.Pump();
    ASSERT_EQ(line.Available(), 3u);
    od_clear_keybuffer();
    EXPECT_TRUE(door::key_queue().Empty());
    // Without a serial connection there is no receive queue to discard.
    EXPECT_EQ(line.Available(), bps != 0 ? 0u : 3u);
  }
}

// Keys the caller typed ahead may not have been read off the line yet: they
// go too, however much is waiting.
TEST_F(InputTest, ClearKeybufferDiscardsWhatWaitsOnTheLine) {
  for (size_t waiting : {3u, 5000u}) {
    SCOPED_TRACE(waiting);
    QueueKeys("abc");
    line.Inject(std::string(waiting, 'y'));
    od_clear_keybuffer();
    EXPECT_EQ(od_get_key(false), 0);
    line.Inject("n");
    EXPECT_EQ(od_get_key(false), 'n') << "keys typed afterwards arrive";
  }
}

// On a telnet line the bytes thrown away still pass the telnet filter: a
// command whose first half was waiting is taken whole when the rest comes.
TEST_F(InputTest, ClearKeybufferOnATelnetLineKeepsTheFilterInStep) {
  int fds[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
  door::LineOpenResult result{};
  std::unique_ptr<door::Line> telnet = door::MakeSocketLine(fds[0], &result);
  ASSERT_NE(telnet, nullptr);
  door::drivers().line = telnet.get();
  ASSERT_EQ(::write(fds[1], "ab\xff", 3), 3);  // keys, then IAC
  od_clear_keybuffer();
  ASSERT_EQ(::write(fds[1], "\xfd\x01" "c", 3), 3);  // DO ECHO, then a key
  telnet->Pump();
  const int first = od_get_key(false);
  const int second = od_get_key(false);
  door::drivers().line = &line;
  telnet.reset();
  ::close(fds[1]);
  EXPECT_EQ(first, 'c');
  EXPECT_EQ(second, 0);
}

// A caller on UTF-8 types characters; the door gets code page 437 keys, a
// character split between two reads of the line included. Without UTF-8 the
// bytes are keys as they come.
TEST_F(InputTest, Utf8CallerTypesCodePage437Keys) {
  for (uint8_t utf8 : {1, 0}) {
    SCOPED_TRACE(static_cast<int>(utf8));
    od_control.caller_utf8 = utf8;
    line.Inject("\xC3");
    EXPECT_EQ(od_get_key(false), utf8 != 0 ? 0 : 0xC3);
    line.Inject("\xA9\xE2\x96\x88x\xE2\x82\xAC!");
    std::vector<int> keys;
    for (int key = od_get_key(false); key != 0; key = od_get_key(false)) keys.push_back(key);
    if (utf8 != 0) {
      EXPECT_EQ(keys, (std::vector<int>{130, 219, 'x', '!'}));
    } else {
      EXPECT_EQ(keys, (std::vector<int>{0xA9, 0xE2, 0x96, 0x88, 'x', 0xE2, 0x82, 0xAC, '!'}));
    }
  }
}

// Clearing the key buffer also forgets a character begun: what follows it
// is not taken for its end.
TEST_F(InputTest, ClearKeybufferForgetsAUtf8CharacterBegun) {
  od_control.caller_utf8 = 1;
  line.Inject("\xC3");
  EXPECT_EQ(od_get_key(false), 0);
  od_clear_keybuffer();
  line.Inject("\xA9z");
  EXPECT_EQ(od_get_key(false), 'z');
  EXPECT_EQ(od_get_key(false), 0);
}

TEST_F(InputTest, KeyBufferHoldsAtMost255Keys) {
  for (int i = 0; i < 300; ++i) door::QueueKey(static_cast<uint8_t>(i), false);
  EXPECT_EQ(door::key_queue().Count(), 255);
  for (int i = 0; i < 255; ++i) ASSERT_EQ(od_get_key(false), i);
  EXPECT_EQ(od_get_key(false), 0);
  EXPECT_TRUE(door::key_queue().Empty());
  // Room again once keys are taken, across the wrap of the ring.
  door::QueueKey('z', true);
  EXPECT_EQ(od_get_key(false), 'z');
}

TEST_F(InputTest, KeysLeftByDisplayReachTheNextInput) {
  door::QueueKey('S', false);
  EXPECT_TRUE(door::flow_requests().stop);
  EXPECT_EQ(od_get_answer("sq"), 's');
}

}  // namespace
