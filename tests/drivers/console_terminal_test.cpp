#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

#include "door/drivers/console.h"
#include "door/testing/test_clock.h"

namespace {

// Kills and reaps a forked child that a failed check left behind.
struct ChildGuard {
  pid_t pid;
  ~ChildGuard() {
    if (pid <= 0) return;
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
  // Waits for the child's end; afterwards there is nothing left to kill.
  int Wait() {
    int status = 0;
    EXPECT_EQ(waitpid(pid, &status, 0), pid);
    pid = -1;
    return status;
  }
};

// A pseudo-terminal pair, the slave standing in for the sysop's terminal.
class PtyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(openpty(&master_, &slave_, nullptr, nullptr, nullptr), 0);
    ASSERT_EQ(tcgetattr(slave_, &original_), 0);
  }
  void TearDown() override {
    door::RestoreTerminalMode();
    if (master_ >= 0) close(master_);
    close(slave_);
  }
  termios Mode() const {
    termios t{};
    EXPECT_EQ(tcgetattr(slave_, &t), 0);
    return t;
  }
  bool IsRaw() const {
    termios t = Mode();
    return (t.c_lflag & (ICANON | ECHO | ISIG)) == 0 && (t.c_iflag & ICRNL) == 0;
  }
  bool IsOriginal() const {
    termios t = Mode();
    return t.c_lflag == original_.c_lflag && t.c_iflag == original_.c_iflag &&
           t.c_oflag == original_.c_oflag && t.c_cflag == original_.c_cflag &&
           t.c_cc[VMIN] == original_.c_cc[VMIN] && t.c_cc[VTIME] == original_.c_cc[VTIME];
  }
  std::string DrainMaster() {
    std::string out;
    char buf[256];
    pollfd p{master_, POLLIN, 0};
    while (poll(&p, 1, 0) > 0 && (p.revents & POLLIN) != 0) {
      ssize_t n = read(master_, buf, sizeof buf);
      if (n <= 0) break;
      out.append(buf, static_cast<size_t>(n));
    }
    return out;
  }
  // Forks a child that enters raw mode on the slave, reports 'r' through a
  // pipe, then 'c' each time it is continued; returns its pid.
  pid_t ForkRawChild(int* report_fd) {
    int p[2];
    EXPECT_EQ(pipe(p), 0);
    pid_t pid = fork();
    if (pid == 0) {
      close(p[0]);
      setpgid(0, 0);  // a group of its own, so a stop signal is not discarded
      // A runner that ignores these would keep the child from ending or stopping.
      for (int sig : {SIGTERM, SIGTSTP}) {
        struct sigaction old {};
        sigaction(sig, nullptr, &old);
        if (old.sa_handler == SIG_IGN) signal(sig, SIG_DFL);
      }
      // SIGCONT stays blocked outside sigsuspend, so a continue that comes
      // before the wait is still seen by it.
      sigset_t cont, none;
      sigemptyset(&cont);
      sigaddset(&cont, SIGCONT);
      sigemptyset(&none);
      sigprocmask(SIG_BLOCK, &cont, nullptr);
      char ok = door::EnterRawMode(slave_) ? 'r' : 'x';
      if (write(p[1], &ok, 1) != 1) _exit(2);
      for (;;) {
        sigsuspend(&none);
        char resumed = 'c';
        if (write(p[1], &resumed, 1) != 1) _exit(2);
      }
    }
    close(p[1]);
    *report_fd = p[0];
    return pid;
  }
  static char ReadReport(int fd) {
    char c = 0;
    return read(fd, &c, 1) == 1 ? c : '?';
  }

  int master_ = -1, slave_ = -1;
  termios original_{};
};

TEST_F(PtyTest, RawModeEnteredAndRestored) {
  ASSERT_TRUE(IsOriginal());
  ASSERT_TRUE(door::EnterRawMode(slave_));
  EXPECT_TRUE(IsRaw());
  EXPECT_TRUE(door::EnterRawMode(slave_));  // again on the same terminal: still fine
  DrainMaster();
  door::RestoreTerminalMode();
  EXPECT_TRUE(IsOriginal());
  EXPECT_EQ(DrainMaster(), "\x1b[0m\x1b[?25h\x1b[?7h");
  door::RestoreTerminalMode();  // idempotent: nothing more happens
  EXPECT_TRUE(IsOriginal());
  EXPECT_EQ(DrainMaster(), "");

  int p[2];
  ASSERT_EQ(pipe(p), 0);
  EXPECT_FALSE(door::EnterRawMode(p[0]));  // not a terminal
  close(p[0]);
  close(p[1]);
}

TEST_F(PtyTest, KilledChildLeavesTheModeRestored) {
  int report = -1;
  pid_t pid = ForkRawChild(&report);
  ASSERT_GT(pid, 0);
  ChildGuard child{pid};
  ASSERT_EQ(ReadReport(report), 'r');
  EXPECT_TRUE(IsRaw());
  ASSERT_EQ(kill(pid, SIGTERM), 0);
  int status = child.Wait();
  EXPECT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGTERM);
  EXPECT_TRUE(IsOriginal());
  EXPECT_NE(DrainMaster().find("\x1b[0m\x1b[?25h\x1b[?7h"), std::string::npos);
  close(report);
}

TEST_F(PtyTest, StoppedChildRestoresAndContinuedChildIsRawAgain) {
  int report = -1;
  pid_t pid = ForkRawChild(&report);
  ASSERT_GT(pid, 0);
  ChildGuard child{pid};
  ASSERT_EQ(ReadReport(report), 'r');
  int status = 0;
  ASSERT_EQ(kill(pid, SIGTSTP), 0);
  ASSERT_EQ(waitpid(pid, &status, WUNTRACED), pid);
  EXPECT_TRUE(WIFSTOPPED(status));
  EXPECT_TRUE(IsOriginal());
  ASSERT_EQ(kill(pid, SIGCONT), 0);
  EXPECT_EQ(ReadReport(report), 'c');
  EXPECT_TRUE(IsRaw());
  kill(pid, SIGTERM);
  status = child.Wait();
  EXPECT_TRUE(WIFSIGNALED(status));
  EXPECT_TRUE(IsOriginal());
  close(report);
}

TEST_F(PtyTest, KeyboardReadsAndDecodesWithoutBlocking) {
  ASSERT_TRUE(door::EnterRawMode(slave_));
  int flags = fcntl(slave_, F_GETFL);
  door::TestClock clock;
  std::vector<uint16_t> keys;
  {
    door::TerminalKeyboard keyboard(slave_, &clock);
    EXPECT_NE(fcntl(slave_, F_GETFL) & O_NONBLOCK, 0);
    EXPECT_EQ(keyboard.PollFd(), slave_);
    EXPECT_FALSE(keyboard.KeyWaiting());  // nothing typed: returns at once

    // A long paste (more than the decoder holds) arrives whole and in order.
    std::string typed = "\x1b[A\x03\r";
    for (int i = 0; i < 300; ++i) typed += static_cast<char>('a' + i % 26);
    ASSERT_EQ(write(master_, typed.data(), typed.size()), static_cast<ssize_t>(typed.size()));
    while (keys.size() < 303) {
      pollfd p{keyboard.PollFd(), POLLIN, 0};
      if (!keyboard.KeyWaiting() && poll(&p, 1, 2000) <= 0) break;
      while (keyboard.KeyWaiting()) keys.push_back(keyboard.ReadKey());
    }
    ASSERT_EQ(keys.size(), 303u);
    EXPECT_EQ(keys[0], door::kKeyUp);
    EXPECT_EQ(keys[1], 3);
    EXPECT_EQ(keys[2], 13);  // no CR to NL translation
    for (size_t i = 0; i < 300; ++i) ASSERT_EQ(keys[3 + i], 'a' + i % 26);

    // A lone ESC waits for the delay on the keyboard's clock.
    ASSERT_EQ(write(master_, "\x1b", 1), 1);
    pollfd p{slave_, POLLIN, 0};
    ASSERT_EQ(poll(&p, 1, 2000), 1);
    EXPECT_FALSE(keyboard.KeyWaiting());
    EXPECT_EQ(keyboard.DeadlineMillis(), clock.Millis() + door::KeyDecoder::kEscDelayMs);
    clock.Advance(door::KeyDecoder::kEscDelayMs);
    ASSERT_TRUE(keyboard.KeyWaiting());
    EXPECT_EQ(keyboard.ReadKey(), 27);

    // The terminal hangs up: the keyboard stops offering its descriptor.
    close(master_);
    master_ = -1;
    EXPECT_FALSE(keyboard.KeyWaiting());
    EXPECT_EQ(keyboard.PollFd(), -1);
  }
  EXPECT_EQ(fcntl(slave_, F_GETFL), flags);
}

TEST_F(PtyTest, RestoringTheModeMakesTheDescriptorBlockingAgain) {
  ASSERT_TRUE(door::EnterRawMode(slave_));
  door::TestClock clock;
  door::TerminalKeyboard keyboard(slave_, &clock);
  door::RestoreTerminalMode();  // as around a child program on the console
  EXPECT_EQ(fcntl(slave_, F_GETFL) & O_NONBLOCK, 0);
  EXPECT_FALSE(keyboard.KeyWaiting());  // and the keyboard still never blocks
  ASSERT_TRUE(door::EnterRawMode(slave_));
  EXPECT_NE(fcntl(slave_, F_GETFL) & O_NONBLOCK, 0);
}

TEST_F(PtyTest, OpenConsole) {
  door::ConsoleFds fds;
  EXPECT_TRUE(door::OpenConsole(ttyname(slave_), &fds));
  EXPECT_TRUE(isatty(fds.in_fd));
  EXPECT_EQ(fds.in_fd, fds.out_fd);
  door::CloseConsole(&fds);
  EXPECT_EQ(fds.in_fd, -1);

  EXPECT_FALSE(door::OpenConsole("/dev/null", &fds));  // not a terminal
  EXPECT_FALSE(door::OpenConsole("/nonexistent/tty", &fds));

  // Empty name: standard input and output, when both are terminals.
  int saved_in = dup(STDIN_FILENO), saved_out = dup(STDOUT_FILENO);
  int null_fd = open("/dev/null", O_RDWR);
  dup2(slave_, STDIN_FILENO);
  dup2(slave_, STDOUT_FILENO);
  bool both = door::OpenConsole("", &fds);
  door::ConsoleFds both_fds = fds;
  door::CloseConsole(&fds);  // leaves the standard descriptors open
  bool still_open = fcntl(STDIN_FILENO, F_GETFD) >= 0;
  dup2(null_fd, STDIN_FILENO);
  bool with_null = door::OpenConsole("", &fds);
  dup2(saved_in, STDIN_FILENO);
  dup2(saved_out, STDOUT_FILENO);
  close(saved_in);
  close(saved_out);
  close(null_fd);
  EXPECT_TRUE(both);
  EXPECT_EQ(both_fds.in_fd, STDIN_FILENO);
  EXPECT_EQ(both_fds.out_fd, STDOUT_FILENO);
  EXPECT_TRUE(still_open);
  EXPECT_FALSE(with_null);
}

}  // namespace
