// The caller on standard input and output (or any pair of descriptors): the
// BBS runs the door with the caller's connection as its stdio.
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <memory>

#include "door/drivers/fd_line.h"

namespace door {

namespace {

// Set by SIGHUP while a stdio line on a terminal is open.
volatile sig_atomic_t g_hang_up_signalled = 0;

void OnHangUpSignal(int) { g_hang_up_signalled = 1; }

class StdioLine final : public FdLine {
 public:
  // A BBS that runs the door on a pseudo-terminal hands it a terminal in
  // cooked mode: make it a raw 8-bit line, so keys arrive one by one, nothing
  // is echoed twice and output bytes go out untranslated.
  StdioLine(int in_fd, int out_fd) : FdLine(in_fd, out_fd, /*owns=*/false) {
    if (in_fd >= 0 && isatty(in_fd) && tcgetattr(in_fd, &saved_) == 0) {
      termios raw = saved_;
      cfmakeraw(&raw);
      raw_fd_ = tcsetattr(in_fd, TCSANOW, &raw) == 0 ? in_fd : -1;
    }
    if (in_fd >= 0 && isatty(in_fd)) CatchHangUpSignal();
  }
  ~StdioLine() override {
    RestoreMode();
    RestoreHangUpSignal();
  }

  void Close() override {
    RestoreMode();
    FdLine::Close();
    RestoreHangUpSignal();
  }

  // Dropping DTR hangs up: both descriptors are closed, so the other end sees
  // end of file. Raising it again cannot bring the line back.
  void SetDtr(bool on) override {
    if (on || !open()) return;
    int in_fd = InputFd(), out_fd = OutputFd();
    RestoreMode();
    Forget();
    CloseDescriptor(in_fd);
    if (out_fd != in_fd) CloseDescriptor(out_fd);
  }

 protected:
  bool RawCarrier() override { return !catching_hang_up_ || g_hang_up_signalled == 0; }

 private:
  // When the caller's terminal is the door's controlling terminal (a BBS
  // running doors on a pty), its hang-up arrives as SIGHUP, whose default
  // action would end the door before it writes the drop file back. It counts
  // as carrier loss instead. A SIGHUP that is ignored or handled already
  // stays so.
  void CatchHangUpSignal() {
    struct sigaction old {};
    if (sigaction(SIGHUP, nullptr, &old) != 0) return;
    if ((old.sa_flags & SA_SIGINFO) != 0 || old.sa_handler != SIG_DFL) return;
    g_hang_up_signalled = 0;
    struct sigaction action {};
    action.sa_handler = OnHangUpSignal;
    sigemptyset(&action.sa_mask);
    if (sigaction(SIGHUP, &action, &saved_hang_up_) == 0) catching_hang_up_ = true;
  }
  void RestoreHangUpSignal() {
    if (!catching_hang_up_) return;
    sigaction(SIGHUP, &saved_hang_up_, nullptr);
    catching_hang_up_ = false;
  }

  void RestoreMode() {
    if (raw_fd_ >= 0) tcsetattr(raw_fd_, TCSANOW, &saved_);
    raw_fd_ = -1;
  }

  termios saved_{};
  int raw_fd_ = -1;
  struct sigaction saved_hang_up_ {};
  bool catching_hang_up_ = false;
};

}  // namespace

std::unique_ptr<Line> MakeStdioLine(int in_fd, int out_fd) {
  return std::make_unique<StdioLine>(in_fd, out_fd);
}

}  // namespace door
