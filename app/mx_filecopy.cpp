// FileCopy: one regular file copied byte for byte.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstddef>
#include <memory>
#include <new>

#include "app/mx_comm.h"
#include "app/store/mx_fdio.h"
#include "door/drivers/file_system.h"

namespace {

constexpr size_t kLargestCopyBuffer = 16384;
constexpr size_t kSmallestCopyBuffer = 128;
constexpr size_t kPartialPathSize = 4096 + 8;  // a full path and the temporary suffix

// Closes a descriptor when it goes.
struct FileHandle {
  int fd;
  explicit FileHandle(int descriptor) : fd(descriptor) {}
  ~FileHandle() {
    if (fd >= 0) door::files().Close(fd);
  }
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
};

// The largest buffer to be had, halving from 16384 down to 128 bytes.
std::unique_ptr<char[]> GetCopyBuffer(size_t* size) {
  for (size_t want = kLargestCopyBuffer; want >= kSmallestCopyBuffer; want /= 2) {
    std::unique_ptr<char[]> buffer(new (std::nothrow) char[want]);
    if (buffer) {
      *size = want;
      return buffer;
    }
  }
  return nullptr;
}

}  // namespace

int OpenRegularFile(const char* source) {
  const int fd = door::files().Open(source, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0);
  if (fd < 0) return -1;
  struct stat status {};
  if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    door::files().Close(fd);
    return -1;
  }
  return fd;
}

namespace {

bool CopyContents(int from, int to, char* buffer, size_t size) {
  for (;;) {
    const ssize_t got = door::files().Read(from, buffer, size);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    if (got == 0) return true;
    if (!WriteFully(to, buffer, static_cast<size_t>(got))) return false;
  }
}

}  // namespace

// The copy is written under a temporary name beside the destination and
// renamed into place only when it is complete: a copy that fails (a full
// disk) leaves no partial file and an existing destination as it was.
int FileCopy(const char* source, const char* destination) {
  FileHandle from(OpenRegularFile(source));
  if (from.fd < 0) return 1;
  char szPartial[kPartialPathSize];
  const int length = std::snprintf(szPartial, sizeof szPartial, "%s.$$$", destination);
  if (length < 0 || static_cast<size_t>(length) >= sizeof szPartial) return 1;
  door::files().Unlink(szPartial);  // left by an earlier copy that was cut off
  FileHandle to(door::files().Open(szPartial, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
  if (to.fd < 0) return 1;
  size_t size = 0;
  std::unique_ptr<char[]> buffer = GetCopyBuffer(&size);
  bool complete = buffer && CopyContents(from.fd, to.fd, buffer.get(), size);
  const int closed = door::files().Close(to.fd);
  to.fd = -1;
  complete = complete && closed == 0 && door::files().Rename(szPartial, destination) == 0;
  if (!complete) door::files().Unlink(szPartial);
  return complete ? 0 : 1;
}
