// Opening the sysop's console terminal for a session.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "door/drivers/console.h"

namespace door {

// Finds the descriptors for the sysop's terminal and gives them back. A named tty is opened once
// for both directions, so CloseConsole closes it once.
bool OpenConsole(const char* name, ConsoleFds* fds) {
  *fds = ConsoleFds{};
  if (name == nullptr || name[0] == '\0') {
    if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) return false;
    fds->in_fd = STDIN_FILENO;
    fds->out_fd = STDOUT_FILENO;
    return true;
  }
  int fd = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return false;
  if (!isatty(fd)) {
    close(fd);
    // Set after close(), which may change errno itself.
    errno = ENOTTY;
    return false;
  }
  fds->in_fd = fd;
  fds->out_fd = fd;
  return true;
}

void CloseConsole(ConsoleFds* fds) {
  if (fds->in_fd > STDERR_FILENO) close(fds->in_fd);
  // The second test prevents closing a shared descriptor twice.
  if (fds->out_fd > STDERR_FILENO && fds->out_fd != fds->in_fd) close(fds->out_fd);
  *fds = ConsoleFds{};
}

}  // namespace door
