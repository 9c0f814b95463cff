// The caller on standard input and output (or any pair of descriptors): the
// BBS runs the door with the caller's connection as its stdio.
#include <memory>

#include "door/drivers/fd_line.h"

namespace door {

namespace {

class StdioLine final : public FdLine {
 public:
  StdioLine(int in_fd, int out_fd) : FdLine(in_fd, out_fd, /*owns=*/false) {}

  // Dropping DTR hangs up: both descriptors are closed, so the other end sees
  // end of file. Raising it again cannot bring the line back.
  void SetDtr(bool on) override {
    if (on || !open()) return;
    int in_fd = InputFd(), out_fd = OutputFd();
    Forget();
    CloseDescriptor(in_fd);
    if (out_fd != in_fd) CloseDescriptor(out_fd);
  }
};

}  // namespace

std::unique_ptr<Line> MakeStdioLine(int in_fd, int out_fd) {
  return std::make_unique<StdioLine>(in_fd, out_fd);
}

}  // namespace door
