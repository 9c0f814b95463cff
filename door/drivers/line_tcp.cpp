// A raw TCP stream to a port the BBS opened for the door (no telnet).
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <memory>

#include "door/drivers/fd_line.h"
#include "door/drivers/host_port.h"
#include "door/drivers/socket_util.h"

namespace door {

namespace {

// How long one address may take to accept the connection.
constexpr int kConnectTimeoutMs = 10000;

class TcpLine final : public FdLine {
 public:
  explicit TcpLine(int fd) : FdLine(fd, fd, /*owns=*/true) {}

  void SetDtr(bool on) override {
    if (on || !open()) return;
    int fd = InputFd();
    Forget();
    HangUpSocket(fd);
  }
};

// Waits (bounded) for a non-blocking connect to finish; true when it
// succeeded, else errno says why.
bool FinishConnect(int fd) {
  pollfd p{fd, POLLOUT, 0};
  int ready;
  do {
    ready = poll(&p, 1, kConnectTimeoutMs);
  } while (ready < 0 && errno == EINTR);
  if (ready == 0) errno = ETIMEDOUT;
  if (ready <= 0) return false;
  int error = 0;
  socklen_t len = sizeof error;
  if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &len) != 0) return false;
  errno = error;
  return error == 0;
}

// A connected socket to one address, or -1.
int ConnectTo(const addrinfo* ai) {
  int fd = socket(ai->ai_family, ai->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, ai->ai_protocol);
  if (fd < 0) return -1;
  int rc = connect(fd, ai->ai_addr, ai->ai_addrlen);
  if (rc != 0 && (errno != EINPROGRESS || !FinishConnect(fd))) {
    const int error = errno;  // for the start-up message
    close(fd);
    errno = error;
    return -1;
  }
  // Handed to the line in blocking mode, like any socket it is given; the
  // line switches it to non-blocking itself.
  int flags = fcntl(fd, F_GETFL);
  if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  int one = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  return fd;
}

int Connect(const HostPort& target) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICSERV;
  char port[8];
  snprintf(port, sizeof port, "%u", static_cast<unsigned>(target.port));
  addrinfo* list = nullptr;
  if (getaddrinfo(target.host.c_str(), port, &hints, &list) != 0) {
    errno = EHOSTUNREACH;
    return -1;
  }
  int fd = -1;
  for (const addrinfo* ai = list; ai != nullptr && fd < 0; ai = ai->ai_next) fd = ConnectTo(ai);
  const int error = errno;
  freeaddrinfo(list);
  errno = error;
  return fd;
}

}  // namespace

std::unique_ptr<Line> MakeTcpLine(std::string_view host_port, LineOpenResult* result) {
  HostPort target;
  int fd = ParseHostPort(host_port, &target) ? Connect(target) : -1;
  if (fd < 0) {
    *result = LineOpenResult::kNoDevice;
    return nullptr;
  }
  *result = LineOpenResult::kOk;
  return std::make_unique<TcpLine>(fd);
}

}  // namespace door
