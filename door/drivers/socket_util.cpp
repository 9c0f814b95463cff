// Socket options and checks the socket and TCP lines share.
#include "door/drivers/socket_util.h"

#include <sys/socket.h>
#include <sys/stat.h>

#include "door/drivers/fd_line.h"

namespace door {

bool IsStreamSocket(int fd) {
  if (fd < 0) return false;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISSOCK(st.st_mode)) return false;
  int type = 0;
  socklen_t len = sizeof type;
  return getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &len) == 0 && type == SOCK_STREAM;
}

void HangUpSocket(int fd) {
  if (fd < 0) return;
  shutdown(fd, SHUT_RDWR);
  CloseDescriptor(fd);
}

}  // namespace door
