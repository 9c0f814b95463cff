// The break-in hooks: the screen saved before a sysop chat or shell and put
// back afterwards, and the break-in logged with unpadded times.
#include <string>
#include <vector>

#include "door/drivers/spawner.h"
#include "door/session/od_session.h"
#include "support/mx_app_fixture.h"

namespace door_test {
namespace {

constexpr uint16_t kEsc = 0x011B;

// Plays the sysop's shell: returns at once.
class QuickShell final : public door::Spawner {
 public:
  int Run(const char*, char* const[], char* const[], const door::ChildStdio&) override {
    ++runs;
    return 0;
  }
  int runs = 0;
};

class HooksTest : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    SetHome(dir.path());
    od_control.before_chat_hook = BeforeSysopBreakin;
    od_control.after_chat_hook = AfterSysopBreakin;
    od_control.before_shell_hook = BeforeSysopBreakin;
    od_control.after_shell_hook = AfterSysopBreakin;
    door::drivers().spawner = &shell;
    StartSession(38400);
    od_set_statusline(8);
    clock.SetLocalTime({2026, 12, 22, 9, 5, 0});
    OpenLog();
  }
  // The log after the session header.
  std::string LogEvents() {
    CloseAllStreams();
    const std::string log = dir.Read("murantix.log");
    const size_t header_end = log.find("\r\n\r\n", log.find("9:5"));
    return header_end == std::string::npos ? log : log.substr(header_end + 4);
  }
  // Alt-C, then "hi" and Esc typed one at a time whenever the door waits,
  // as a sysop types them.
  void Chat() {
    pending = {'h', 'i', kEsc};
    clock.on_wait_context = this;
    clock.on_wait = [](void* self, int) {
      auto* test = static_cast<HooksTest*>(self);
      if (!test->pending.empty()) {
        test->keyboard.Push(test->pending.front());
        test->pending.erase(test->pending.begin());
      }
      return true;
    };
    keyboard.Push(door::kKeyAltC);
    od_kernel();
    clock.on_wait = nullptr;
  }
  void Shell() {
    keyboard.Push(door::kKeyAltJ);
    od_kernel();
  }

  QuickShell shell;
  std::vector<uint16_t> pending;
};

TEST_F(HooksTest, ChatThenShellLogInOrder) {
  Chat();
  clock.SetLocalTime({2026, 12, 22, 10, 0, 0});
  Shell();
  EXPECT_EQ(shell.runs, 1);
  EXPECT_EQ(LogEvents(),
            "  Sysop entered chat: 9:5\r\n"
            "User back in control: 9:5\r\n"
            " Sysop dropped to OS: 10:0\r\n"
            "User back in control: 10:0\r\n");
}

TEST_F(HooksTest, ScreenBeforeTheChatComesBackOnBothScreens) {
  od_set_cursor(5, 10);
  od_set_attrib(0x1E);
  od_disp_str("Gallery screen");
  Sent();
  Chat();
  EXPECT_EQ(ScreenRow(5).substr(9, 14), "Gallery screen");
  EXPECT_EQ(screen.At(5, 10).attr, 0x1E);
  EXPECT_EQ(screen.Row(), 5);
  EXPECT_EQ(screen.Column(), 24);
  // The caller's screen is redrawn after the chat: the saved text is sent again.
  const std::string sent = Sent();
  const size_t chat_end = sent.find("Chat mode ended.");
  ASSERT_NE(chat_end, std::string::npos);
  EXPECT_NE(sent.find("Gallery screen", chat_end), std::string::npos) << Printable(sent);
}

TEST_F(HooksTest, UnsavedScreenIsNeitherLoggedNorRestored) {
  // A window narrower than the screen cannot be saved.
  screen.SetWindow(1, 1, 79, 25);
  Chat();
  EXPECT_EQ(LogEvents(), "  Sysop entered chat: 9:5\r\n");
}

}  // namespace
}  // namespace door_test
