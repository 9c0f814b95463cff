// The caller on standard input and output (or any pair of descriptors): the
// BBS runs the door with the caller's connection as its stdio.
#include <termios.h>
#include <unistd.h>

#include <memory>

#include "door/drivers/fd_line.h"

namespace door {

namespace {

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
  }
  ~StdioLine() override { RestoreMode(); }

  void Close() override {
    RestoreMode();
    FdLine::Close();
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

 private:
  void RestoreMode() {
    if (raw_fd_ >= 0) tcsetattr(raw_fd_, TCSANOW, &saved_);
    raw_fd_ = -1;
  }

  termios saved_{};
  int raw_fd_ = -1;
};

}  // namespace

std::unique_ptr<Line> MakeStdioLine(int in_fd, int out_fd) {
  return std::make_unique<StdioLine>(in_fd, out_fd);
}

}  // namespace door
