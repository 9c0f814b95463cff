// What the descriptor lines share: non-blocking reads and writes on one or two descriptors, and closing them.
#include "door/drivers/fd_line.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace door {

void IgnoreSigpipe() {
  static const bool done = [] {
    signal(SIGPIPE, SIG_IGN);
    return true;
  }();
  (void)done;
}

void KeepFromChildren(int fd) {
  const int flags = fd >= 0 ? fcntl(fd, F_GETFD) : -1;
  if (flags >= 0) fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
}

void CloseDescriptor(int fd) {
  if (fd < 0) return;
  if (fd > STDERR_FILENO) {
    close(fd);
    return;
  }
  int null_fd = open("/dev/null", O_RDWR | O_CLOEXEC);
  if (null_fd < 0) {
    close(fd);
    return;
  }
  if (null_fd != fd) {
    dup2(null_fd, fd);
    close(null_fd);
  }
}

FdLine::FdLine(int in_fd, int out_fd, bool owns) : owns_(owns) {
  IgnoreSigpipe();
  // Both flag sets are read before either is changed: in and out may share
  // one open file, and the originals must be what gets restored.
  int in_flags = in_fd >= 0 ? fcntl(in_fd, F_GETFL) : -1;
  int out_flags = out_fd >= 0 ? fcntl(out_fd, F_GETFL) : -1;
  if (in_flags < 0 || out_flags < 0) {
    if (owns_) {
      CloseDescriptor(in_fd);
      if (out_fd != in_fd) CloseDescriptor(out_fd);
    }
    MarkLost();
    return;
  }
  in_fd_ = in_fd;
  out_fd_ = out_fd;
  in_flags_ = in_flags;
  out_flags_ = out_flags;
  SetNonBlocking(true);
}

FdLine::~FdLine() { FdLine::Close(); }

void FdLine::SetNonBlocking(bool on) {
  if (in_fd_ < 0) return;
  auto set = [on](int fd, int original) {
    int flags = on ? (original | O_NONBLOCK) : (original & ~O_NONBLOCK);
    fcntl(fd, F_SETFL, flags);
  };
  set(in_fd_, in_flags_);
  if (out_fd_ != in_fd_) set(out_fd_, out_flags_);
}

void FdLine::Release() {
  if (!open() || released_) return;
  SetNonBlocking(false);
  released_ = true;
}

void FdLine::Reacquire() {
  if (!open() || !released_) return;
  SetNonBlocking(true);
  released_ = false;
}

void FdLine::Forget() {
  if (open()) {
    fcntl(in_fd_, F_SETFL, in_flags_);
    if (out_fd_ != in_fd_) fcntl(out_fd_, F_SETFL, out_flags_);
  }
  in_fd_ = out_fd_ = -1;
  released_ = false;
  MarkLost();
}

void FdLine::Close() {
  int in_fd = in_fd_, out_fd = out_fd_;
  Forget();
  if (!owns_) return;
  CloseDescriptor(in_fd);
  if (out_fd != in_fd) CloseDescriptor(out_fd);
}

bool FdLine::ReadDue(int64_t now_ms) {
  // Another millisecond than the last look: the pass's own clock reading
  // serves, so this costs no reading of its own on every pass.
  if (now_ms == last_read_check_ms_) return false;
  last_read_check_ms_ = now_ms;
  return true;
}

ssize_t FdLine::RawWrite(const uint8_t* data, size_t n) {
  if (released_) return 0;
  if (!open()) return -1;
  for (;;) {
    ssize_t written = write(out_fd_, data, n);
    if (written >= 0) return written;
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) return 0;
    return -1;
  }
}

ssize_t FdLine::RawRead(uint8_t* data, size_t n) {
  if (released_) return 0;
  if (!open()) return -1;
  for (;;) {
    ssize_t got = read(in_fd_, data, n);
    if (got > 0) return got;
    if (got == 0) return -1;  // end of file or hang-up
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) return 0;
    return -1;
  }
}

}  // namespace door
