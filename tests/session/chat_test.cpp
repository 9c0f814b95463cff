/*
 * Runs the sysop chat inside od_kernel against a scripted keyboard, a loopback line and a test
 * clock, and checks the bytes sent, the local screen, the hooks and how the call ends. A test
 * starts a session, queues Alt-C with the keys to follow, and lets od_kernel run until an ending
 * key, inactivity or a lost carrier stops it. Input that has to arrive during the chat comes from
 * a clock.on_wait callback, which gets its state through a context pointer. Hooks log to a shared
 * event list instead, which SetUp empties before each test.
 */
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "door/session/supervisor_state.h"
#include "door/terminal/key_queue.h"
#include "support/door_fixture.h"
#include "door/testing/reset_door.h"

namespace {

using door_test::DoorTest;
using door_test::Printable;

const std::string kChatStart = "\n\rThe system operator has placed you in chat mode to talk with you:\n\r\n\r";
const std::string kChatEnd = "\n\rChat mode ended.\n\r\n\r";
// The first colour is sent as a full attribute; later changes of side send only the part that
// differs, such as "\x1b[37m".
const std::string kSysopColourFirst = "\x1b[0;1;31;40m";
constexpr uint16_t kEsc = 0x011B;

std::vector<std::string> g_events;
// The hooks are lambdas without captures, so they reach the keyboard through this pointer. It is
// valid only between SetUp and TearDown.
door::ScriptedKeyboard* g_keyboard = nullptr;

// Adds the flags as they stand at the call, so one string comparison checks both the order of the
// hooks and the state each one saw.
void Note(const char* what) {
  std::string event = what;
  if (od_control.chat_active != 0) event += " (chat on)";
  if (door::supervisor().hook_running) event += " (hook)";
  g_events.push_back(event);
}

// Plays a child program: no process, a little time.
class QuickSpawner final : public door::Spawner {
 public:
  int Run(const char*, char* const[], char* const[], const door::ChildStdio&) override { return 0; }
};

class Chat : public DoorTest {
 protected:
  void SetUp() override {
    DoorTest::SetUp();
    g_events.clear();
    g_keyboard = &keyboard;
    const char* comspec = std::getenv("COMSPEC");
    // Copied before unsetenv, which may invalidate the pointer from getenv. The optional stays
    // empty if COMSPEC was unset, so TearDown can tell that from a variable set to nothing.
    if (comspec != nullptr) saved_comspec_ = comspec;
    unsetenv("COMSPEC");
    door::drivers().spawner = &spawner_;
  }
  void TearDown() override {
    if (saved_comspec_) setenv("COMSPEC", saved_comspec_->c_str(), 1);
    g_keyboard = nullptr;
    DoorTest::TearDown();
  }
  // Presses Alt-C with the keys that follow it already typed; the exit code
  // if the program ended, else -1.
  int ChatWith(const std::vector<uint16_t>& keys) {
    // Everything is queued before od_kernel runs. No ending key is added here: with an empty list
    // the chat goes on until a callback, a hook, a timeout or a lost carrier ends it.
    keyboard.Push(door::kKeyAltC);
    for (uint16_t k : keys) keyboard.Push(k);
    return ExitCode([] { od_kernel(); });
  }
  static std::vector<uint16_t> Typed(const std::string& text, uint16_t end = kEsc) {
    std::vector<uint16_t> keys(text.begin(), text.end());
    // Where char is signed, a byte above 127 widens with its high byte filled: '\xE1' becomes
    // 0xFFE1. The mask brings it back to 0x00E1, a character without a scan code.
    for (uint16_t& k : keys) k &= 0xFF;
    keys.push_back(end);
    return keys;
  }
  // What the chat sent between its start text and its end text.
  static std::string Body(const std::string& sent) {
    // The first start text and the last end text bound the body, so the opening colour and the
    // attribute restored afterwards stay out of it. "<no chat>" keeps a chat that never ran apart
    // from one with nothing typed.
    const size_t start = sent.find(kChatStart);
    const size_t end = sent.rfind(kChatEnd);
    if (start == std::string::npos || end == std::string::npos || end < start) return "<no chat>";
    return sent.substr(start + kChatStart.size(), end - start - kChatStart.size());
  }

 private:
  QuickSpawner spawner_;
  std::optional<std::string> saved_comspec_;
};

TEST_F(Chat, TypedTextIsEchoedAndWrapped) {
  std::string seventy;
  for (int i = 0; i < 14; ++i) seventy += "aaaa ";
  const std::string w69(69, 'w');
  // A line holds 75 characters. In the first case 70 and "bcdef" fill it, so "g" makes the chat
  // erase those five, start a line and send them again. "abcde " with 69 letters also makes 75 and
  // the word moves; "abcd " with 70 breaks without moving it. Backspace on an empty line sends
  // nothing.
  struct Case {
    const char* name;
    std::string typed;
    std::string body;
  } cases[] = {
      {"word carried over at column 75", seventy + "bcdefghij",
       seventy + "bcdef" + "\b\b\b\b\b" + "     " + "\n\r" + "bcdef" + "ghij"},
      {"69 characters are carried", "abcde " + w69 + "z",
       "abcde " + w69 + std::string(69, '\b') + std::string(69, ' ') + "\n\r" + w69 + "z"},
      {"70 characters are not", "abcd " + std::string(70, 'w') + "z", "abcd " + std::string(70, 'w') + "\n\rz"},
      {"a line without blanks", std::string(76, 'x'), std::string(75, 'x') + "\n\rx"},
      {"a word run past 70 characters", std::string(70, 'x') + "abcde ", std::string(70, 'x') + "abcde\n\r "},
      {"backspace, enter, other controls", "ab\bc\x01\x02\rd", "ab\b \bc\n\rd"},
      {"backspace at the start of a line", "\b\ra\b\b", "\n\ra\b \b"},
      {"the count starts again after enter", std::string(74, 'x') + "\r" + std::string(75, 'y') + "z",
       std::string(74, 'x') + "\n\r" + std::string(75, 'y') + "\n\rz"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets a fresh door and an empty keyboard, so keys left by one case cannot be typed
    // into the next.
    door::ResetDoorForTest();
    while (keyboard.KeyWaiting()) keyboard.ReadKey();
    StartSession(38400);
    EXPECT_EQ(ChatWith(Typed(c.typed)), -1);
    const std::string sent = Sent();
    EXPECT_EQ(sent.substr(0, kSysopColourFirst.size()), kSysopColourFirst);
    EXPECT_EQ(Printable(Body(sent)), Printable(c.body));
    EXPECT_EQ(od_control.chat_active, 0);
  }
}

TEST_F(Chat, CarriedWordOnTheLocalScreen) {
  StartSession(38400);
  od_set_statusline(8);
  screen.SetCursor(10, 1);
  std::string seventy;
  for (int i = 0; i < 14; ++i) seventy += "aaaa ";
  ChatWith(Typed(seventy + "bcdefghij"));
  // Rows: the start text's blank lines, then the typed lines.
  int row = 1;
  while (row < 25 && ScreenRow(row).substr(0, 4) != "aaaa") ++row;
  ASSERT_LT(row, 25);
  // The carried "bcdef" stood in columns 71 to 75; the ten blanks show that it was erased on the
  // local screen too.
  EXPECT_EQ(ScreenRow(row), seventy + std::string(10, ' '));
  EXPECT_EQ(ScreenRow(row + 1).substr(0, 10), "bcdefghij ");
  // Bright red on black, the same colour as the caller gets in kSysopColourFirst.
  EXPECT_EQ(screen.At(row, 1).attr, 0x0C);
}

TEST_F(Chat, LocalExtendedKeysAreNotTyped) {
  StartSession(38400);
  // 0x3C00 has a zero low byte, so it holds no character to type.
  ChatWith({'a', door::kKeyLeft, 0x3C00, 'b', kEsc});
  EXPECT_EQ(Printable(Body(Sent())), "ab");
}

// Context for the on_wait callbacks. Starting waits at 1 makes the first wait count as the second,
// which skips the caller's "bc" in CallerThenSysop.
struct Script {
  door::LoopbackLine* line;
  door::ScriptedKeyboard* keyboard;
  int waits = 0;
};

// Called whenever the door waits on the clock: the caller's bytes come at the first wait, the
// sysop's "d" and the ending Esc at the second.
bool CallerThenSysop(void* context, int) {
  auto* s = static_cast<Script*>(context);
  ++s->waits;
  if (s->waits == 1) s->line->Inject("bc");
  if (s->waits == 2) {
    s->keyboard->Type("d");
    s->keyboard->Push(kEsc);
  }
  return true;
}

TEST_F(Chat, ColoursFollowTheSideThatTypes) {
  StartSession(38400);
  Script script{&line, &keyboard};
  clock.on_wait = CallerThenSysop;
  clock.on_wait_context = &script;
  EXPECT_EQ(ChatWith({'a'}), -1);
  EXPECT_EQ(Printable(Body(Sent())), Printable("a\x1b[37mbc\x1b[31md"));
}

TEST_F(Chat, CallersKeysWaitingAtTheStartAreTyped) {
  StartSession(38400);
  line.Inject("hi");
  keyboard.Push(door::kKeyAltC);
  Script script{&line, &keyboard, 1};  // the caller's keys are in already
  clock.on_wait = CallerThenSysop;
  clock.on_wait_context = &script;
  od_kernel();
  EXPECT_EQ(Printable(Body(Sent())), Printable("\x1b[37mhi\x1b[31md"));
}

// The caller's Backspace arrives as DEL on most terminals, cursor and
// function keys as sequences: DEL erases, a sequence is never typed.
TEST_F(Chat, CallersDeleteErasesAndSequencesAreNotTyped) {
  StartSession(38400);
  // The literal is split after \x7f because a hex escape would take the "c" as another digit. The
  // pair with the zero byte needs its length given, or the string would stop at the zero. The
  // escape bytes within sequences must not end the chat either, as the caller's "d" after them
  // shows.
  line.Inject("ab\x7f" "c\x1b[D\x1bOQ" + std::string("\0K", 2) + "d");
  keyboard.Push(door::kKeyAltC);
  Script script{&line, &keyboard, 1};  // the caller's keys are in already
  clock.on_wait = CallerThenSysop;
  clock.on_wait_context = &script;
  od_kernel();
  EXPECT_EQ(Printable(Body(Sent())), Printable("\x1b[37mab\b \bcd\x1b[31md"));
}

TEST_F(Chat, EscapeOrTheChatKeyEndsIt) {
  struct Case {
    const char* name;
    uint16_t key;
  } cases[] = {{"Esc", kEsc}, {"Alt-C", door::kKeyAltC}, {"Esc without a scan code", 27}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    door::ResetDoorForTest();
    g_events.clear();
    StartSession(38400);
    // Set by hand, so the zero checked below shows that the chat clears the request.
    od_control.wants_chat = 1;
    od_control.before_chat_hook = [] { Note("before"); };
    od_control.after_chat_hook = [] { Note("after"); };
    EXPECT_EQ(ChatWith({'o', 'k', c.key}), -1);
    const std::string sent = Sent();
    EXPECT_EQ(Printable(Body(sent)), "ok");
    EXPECT_EQ(sent.substr(sent.size() - kChatEnd.size()), kChatEnd);
    // chat_active is already set when the first hook runs and already cleared when the second one
    // does.
    EXPECT_EQ(g_events, (std::vector<std::string>{"before (chat on) (hook)", "after (hook)"}));
    EXPECT_EQ(od_control.chat_active, 0);
    EXPECT_EQ(od_control.wants_chat, 0);
    EXPECT_TRUE(door::key_queue().Empty());  // the ending key is not queued
    EXPECT_FALSE(door::supervisor().hook_running);
  }
}

TEST_F(Chat, HookThatEndsTheChatLeavesNoChat) {
  StartSession(38400);
  // The flag counts again once the hook returns: cleared there, the chat sends nothing and the
  // after hook is not called.
  od_control.before_chat_hook = [] { od_control.chat_active = 0; };
  od_control.after_chat_hook = [] { Note("after"); };
  EXPECT_EQ(ChatWith({}), -1);
  EXPECT_EQ(Sent(), "");
  EXPECT_TRUE(g_events.empty());
}

TEST_F(Chat, AttributeComesBack) {
  StartSession(38400);
  od_set_attrib(0x1E);
  Sent();
  ChatWith(Typed("x"));
  EXPECT_EQ(od_control.current_attribute, 0x1E);
  const std::string sent = Sent();
  // The chat's colour is bright, as 0x1E is, so only foreground and background have to change:
  // eight bytes.
  EXPECT_EQ(Printable(sent.substr(sent.size() - 8)), Printable("\x1b[33;44m"));
}

// A dot at each tenth wait keeps the inactivity limit from ending the call. Wait 150 adds the
// fifteenth dot and then Esc.
bool KeepTypingThenStop(void* context, int) {
  auto* s = static_cast<Script*>(context);
  ++s->waits;
  if (s->waits % 10 == 0) s->keyboard->Type(".");
  if (s->waits == 150) s->keyboard->Push(kEsc);
  return true;
}

TEST_F(Chat, CallersTimeStandsStill) {
  StartSession(38400);
  Script script{&line, &keyboard};
  clock.on_wait = KeepTypingThenStop;
  clock.on_wait_context = &script;
  const int64_t start = clock.Seconds();
  EXPECT_EQ(ChatWith({}), -1);
  EXPECT_GT(clock.Seconds() - start, 300);
  // More than five minutes went by on the test clock, and none of them was taken from the caller's
  // 60.
  EXPECT_EQ(od_control.time_left, 60);
  EXPECT_EQ(Printable(Body(Sent())), std::string(15, '.'));
  // After the chat the countdown goes on a minute from its end.
  EXPECT_EQ(door::supervisor().next_minute, clock.Seconds() + 60);
}

TEST_F(Chat, InactivityEndsTheCallInAChat) {
  StartSession(38400);
  // No key ever comes, so the inactivity limit has to work inside the chat loop as well.
  EXPECT_EQ(ChatWith({}), door::kExitInactivity);
  EXPECT_EQ(line.dtr_drops, 1);
}

TEST_F(Chat, CarrierLossEndsTheCallInAChat) {
  StartSession(38400);
  struct Drop {
    static bool OnWait(void* context, int) {
      static_cast<door::LoopbackLine*>(context)->set_carrier(false);
      return true;
    }
  };
  // The carrier drops at a wait, once od_kernel is running, so the loss is met inside the chat.
  clock.on_wait = Drop::OnWait;
  clock.on_wait_context = &line;
  EXPECT_EQ(ChatWith({}), door::kExitCarrierLost);
}

TEST_F(Chat, ChatKeyDuringAHookWaitsForTheHook) {
  StartSession(38400);
  od_control.before_shell_hook = [] {
    Note("before shell");
    g_keyboard->Push(door::kKeyAltC);
    // This nested call reads Alt-C while a hook runs. It only leaves chat_requested set, and the
    // chat opens at the next od_kernel outside the hook.
    od_kernel();
    Note("hook returns");
  };
  od_control.after_shell_hook = [] { Note("after shell"); };
  od_control.before_chat_hook = [] {
    Note("before chat");
    // Queued here because nothing else would end the chat that the second od_kernel opens.
    g_keyboard->Push(kEsc);
  };
  od_control.after_chat_hook = [] { Note("after chat"); };
  keyboard.Push(door::kKeyAltJ);
  od_kernel();
  EXPECT_EQ(g_events, (std::vector<std::string>{"before shell (hook)", "hook returns (hook)", "after shell (hook)"}));
  EXPECT_TRUE(door::supervisor().chat_requested);
  od_kernel();
  EXPECT_EQ(g_events.size(), 5u);
  EXPECT_EQ(g_events[3], "before chat (chat on) (hook)");
  EXPECT_EQ(g_events[4], "after chat (hook)");
  EXPECT_FALSE(door::supervisor().chat_requested);
}

// Notes the program a child was started as.
class NamingSpawner final : public door::Spawner {
 public:
  int Run(const char* path, char* const[], char* const[], const door::ChildStdio&) override {
    ran.push_back(path);
    return 0;
  }
  std::vector<std::string> ran;
};

// The shell key runs COMSPEC, else SHELL, else /bin/sh: the first found.
TEST_F(Chat, ShellKeyRunsComspecElseShellElseBinSh) {
  door_test::SavedVariable saved_shell("SHELL");
  // nullptr leaves the variable unset. An empty value and a path that does not exist are both
  // passed over for the next choice.
  struct Case {
    const char* comspec;
    const char* shell;
    const char* ran;
  } cases[] = {
      {"/bin/true", "/bin/false", "/bin/true"}, {nullptr, "/bin/false", "/bin/false"},
      {"/no/such/shell", "/bin/false", "/bin/false"}, {"", "/bin/false", "/bin/false"},
      {nullptr, nullptr, "/bin/sh"}, {nullptr, "/no/such/shell", "/bin/sh"},
  };
  NamingSpawner naming;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.comspec ? c.comspec : "(unset)") + " " + (c.shell ? c.shell : "(unset)"));
    StartSession(38400);
    naming.ran.clear();
    door::drivers().spawner = &naming;
    if (c.comspec) setenv("COMSPEC", c.comspec, 1); else unsetenv("COMSPEC");
    if (c.shell) setenv("SHELL", c.shell, 1); else unsetenv("SHELL");
    keyboard.Push(door::kKeyAltJ);
    od_kernel();
    EXPECT_EQ(naming.ran, std::vector<std::string>{c.ran});
  }
  // TearDown sets COMSPEC only if it had a value before the test and never removes it, so a test
  // that sets it clears it here.
  unsetenv("COMSPEC");
}

TEST_F(Chat, ShellKeyDuringAHookIsIgnored) {
  StartSession(38400);
  od_control.before_chat_hook = [] {
    Note("before chat");
    g_keyboard->Push(door::kKeyAltJ);
    od_kernel();
    // Pushed after the nested od_kernel, which reads the keyboard, so that Esc is left for the
    // chat itself.
    g_keyboard->Push(kEsc);
  };
  od_control.before_shell_hook = [] { Note("before shell"); };
  EXPECT_EQ(ChatWith({}), -1);
  // Unlike the chat key, the shell key is not kept for later: no "before shell" follows once the
  // chat is over.
  EXPECT_EQ(g_events, (std::vector<std::string>{"before chat (chat on) (hook)"}));
}

}  // namespace
