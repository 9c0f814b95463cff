// The sysop's keyboard: the console terminal read in raw mode and decoded to BIOS keys.
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "door/drivers/console.h"
#include "door/drivers/terminal_mode.h"

namespace door {

TerminalKeyboard::TerminalKeyboard(int in_fd, Clock* clock) : fd_(in_fd), clock_(clock) {
  saved_flags_ = fcntl(fd_, F_GETFL);
  if (saved_flags_ < 0) {
    closed_ = true;
    return;
  }
  RememberDescriptorFlags(fd_, saved_flags_);
  fcntl(fd_, F_SETFL, saved_flags_ | O_NONBLOCK);
}

TerminalKeyboard::~TerminalKeyboard() {
  if (saved_flags_ < 0) return;
  RememberDescriptorFlags(-1, 0);
  fcntl(fd_, F_SETFL, saved_flags_);
}

bool TerminalKeyboard::KeyWaiting() {
  int64_t now = clock_->Millis();
  ReadAvailable(now);
  return decoder_.Ready(now);
}

uint16_t TerminalKeyboard::ReadKey() {
  if (!KeyWaiting()) return 0;
  return decoder_.Take();
}

void TerminalKeyboard::ReadAvailable(int64_t now_ms) {
  uint8_t buffer[64];
  while (!closed_) {
    size_t room = decoder_.Room();
    if (room == 0) return;  // the decoded keys have to be taken first
    // Poll first, so a descriptor that is blocking again (the mode was
    // restored around a child program) never blocks here.
    pollfd p{fd_, POLLIN, 0};
    if (poll(&p, 1, 0) <= 0 || (p.revents & (POLLIN | POLLHUP | POLLERR)) == 0) return;
    size_t want = room < sizeof buffer ? room : sizeof buffer;
    ssize_t n = read(fd_, buffer, want);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
    if (n <= 0) {
      closed_ = true;  // end of file or a read error: the terminal is gone
      return;
    }
    for (ssize_t i = 0; i < n; ++i) decoder_.Feed(buffer[i], now_ms);
    if (static_cast<size_t>(n) < want) return;
  }
}

}  // namespace door
