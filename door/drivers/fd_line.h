// What the real lines share: one descriptor to read and one to write (the
// same one for a socket or a device), switched to non-blocking mode while the
// door uses them and back when it lets them go.
#pragma once

#include "door/drivers/line.h"

namespace door {

class FdLine : public Line {
 public:
  FdLine(const FdLine&) = delete;
  FdLine& operator=(const FdLine&) = delete;

  int InputFd() const override { return in_fd_; }
  int OutputFd() const override { return out_fd_; }
  // Puts the descriptors back in blocking mode and leaves them alone until
  // Reacquire, so a child program can use the line.
  void Release() override;
  void Reacquire() override;
  // Restores the descriptors' original flags and lets them go (closing them
  // when the line owns them). The line is gone afterwards.
  void Close() override;

 protected:
  // Takes the descriptors: their flags are saved and O_NONBLOCK set. With
  // owns, Close closes them. A descriptor that is not open leaves the line
  // without carrier.
  FdLine(int in_fd, int out_fd, bool owns);
  ~FdLine() override;

  ssize_t RawWrite(const uint8_t* data, size_t n) override;
  bool BatchesWrites() const override { return true; }
  // At most once a millisecond of the pass's clock (whose coarse reading
  // moves in steps of a few milliseconds).
  bool ReadDue(int64_t now_ms) override;
  ssize_t RawRead(uint8_t* data, size_t n) override;

  bool released() const { return released_; }
  bool open() const { return in_fd_ >= 0; }
  // Restores the flags and forgets the descriptors without closing them.
  void Forget();

 private:
  void SetNonBlocking(bool on);

  int in_fd_ = -1;
  int out_fd_ = -1;
  int in_flags_ = 0;
  int out_flags_ = 0;
  bool owns_ = false;
  bool released_ = false;
  int64_t last_read_check_ms_ = -1;
};

// Ignores SIGPIPE for the process (a write to a closed line is then an error
// return, which counts as carrier loss). Done once, however often called.
void IgnoreSigpipe();

// Sets close-on-exec on a descriptor the door was handed (an inherited
// socket or serial line): child programs get the line only where the
// spawner puts it, on their standard input and output.
void KeepFromChildren(int fd);

// Closes fd; a standard descriptor (0, 1, 2) is pointed at /dev/null instead,
// so a later open cannot take its number.
void CloseDescriptor(int fd);

}  // namespace door
