// A serial device (or a pseudo-terminal) to the caller's modem: raw 8N1, the
// carrier read from the modem status where the device has one.
#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <charconv>
#include <memory>
#include <string_view>
#include <system_error>

#include "door/drivers/fd_line.h"

namespace door {

namespace {

// The termios speed for a standard rate, or B0 for any other.
speed_t SpeedFor(uint32_t bps) {
  switch (bps) {
    case 300: return B300;
    case 600: return B600;
    case 1200: return B1200;
    case 2400: return B2400;
    case 4800: return B4800;
    case 9600: return B9600;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    case 115200: return B115200;
    default: return B0;
  }
}

class TtyLine final : public FdLine {
 public:
  TtyLine(int fd, const termios& saved, bool has_modem_status)
      : FdLine(fd, fd, /*owns=*/true), saved_(saved), has_modem_status_(has_modem_status) {}
  ~TtyLine() override { Close(); }

  void SetDtr(bool on) override {
    if (!open()) return;
    int bits = TIOCM_DTR;
    ioctl(InputFd(), on ? TIOCMBIS : TIOCMBIC, &bits);  // fails on a pty: nothing to do
  }

  void DiscardOutput() override {
    Line::DiscardOutput();
    if (open()) tcflush(InputFd(), TCOFLUSH);
  }

  void Close() override {
    if (open()) tcsetattr(InputFd(), TCSANOW, &saved_);
    FdLine::Close();
  }

 protected:
  // Without a modem status (a pseudo-terminal) a hang-up shows as end of file
  // or EIO on reading, which the base already counts as a lost line.
  bool RawCarrier() override {
    if (!has_modem_status_ || !open() || released()) return true;
    int status = 0;
    if (ioctl(InputFd(), TIOCMGET, &status) != 0) return false;
    return (status & TIOCM_CAR) != 0;
  }

 private:
  termios saved_;
  bool has_modem_status_;
};

// Raw mode, 8 data bits, no parity, 1 stop bit, carrier watched; the rate
// from bps when it is a standard one.
bool ConfigureTty(int fd, const termios& saved, uint32_t bps) {
  termios tio = saved;
  cfmakeraw(&tio);
  tio.c_cflag &= ~(CSIZE | PARENB | CSTOPB | CLOCAL);
  tio.c_cflag |= CS8 | CREAD;
  tio.c_cc[VMIN] = 1;
  tio.c_cc[VTIME] = 0;
  speed_t speed = SpeedFor(bps);
  if (speed != B0) {
    cfsetispeed(&tio, speed);
    cfsetospeed(&tio, speed);
  }
  return tcsetattr(fd, TCSANOW, &tio) == 0;
}

// A device named /dev/fd/N is a descriptor the door inherited: the line
// opens its own descriptor of the device, and N is kept from children too.
void KeepInheritedFromChildren(const char* device) {
  constexpr std::string_view kInherited = "/dev/fd/";
  const std::string_view name(device);
  if (name.substr(0, kInherited.size()) != kInherited) return;
  int fd = 0;
  const std::string_view digits = name.substr(kInherited.size());
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), fd);
  if (error == std::errc() && end == digits.data() + digits.size() && fd > STDERR_FILENO) KeepFromChildren(fd);
}

}  // namespace

std::unique_ptr<Line> MakeTtyLine(const char* device, uint32_t bps, LineOpenResult* result) {
  int fd = device != nullptr && device[0] != '\0'
               ? open(device, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC)
               : -1;
  if (fd < 0) {
    *result = LineOpenResult::kNoDevice;
    return nullptr;
  }
  termios saved;
  if (!isatty(fd) || tcgetattr(fd, &saved) != 0 || !ConfigureTty(fd, saved, bps)) {
    close(fd);
    *result = LineOpenResult::kNotATerminal;
    return nullptr;
  }
  KeepInheritedFromChildren(device);
  int status = 0;
  bool has_modem_status = ioctl(fd, TIOCMGET, &status) == 0;
  // The line keeps the flags it is given as the device's own: blocking.
  int flags = fcntl(fd, F_GETFL);
  if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  *result = LineOpenResult::kOk;
  return std::make_unique<TtyLine>(fd, saved, has_modem_status);
}

}  // namespace door
