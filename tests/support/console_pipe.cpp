/*
 * Polls before every read, so an empty pipe whose writers still live ends the wait instead of
 * blocking the test.
 */
#include "support/console_pipe.h"

#include <poll.h>
#include <unistd.h>

namespace door_test {

ConsolePipe::ConsolePipe() {
  if (pipe(fds) != 0) fds[0] = fds[1] = -1;
}

ConsolePipe::~ConsolePipe() {
  for (int fd : fds) {
    if (fd >= 0) close(fd);
  }
}

std::string ConsolePipe::Read() const { return DrainWithoutWaiting(fds[0]); }

bool ConsolePipe::AllWritersGone(int ms) {
  // This end counts as a writer too: left open, the reading end would never see the end. The -1
  // keeps the destructor from closing it again.
  if (fds[1] >= 0) close(fds[1]);
  fds[1] = -1;
  for (;;) {
    pollfd p{fds[0], POLLIN, 0};
    if (poll(&p, 1, ms) <= 0) return false;
    char buffer[256];
    if (read(fds[0], buffer, sizeof buffer) <= 0) return true;
  }
}

std::string DrainWithoutWaiting(int fd) {
  std::string got;
  char buffer[512];
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 0) <= 0) break;
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) break;
    got.append(buffer, static_cast<size_t>(n));
  }
  return got;
}

}  // namespace door_test
