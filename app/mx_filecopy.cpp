// FileCopy: one regular file copied byte for byte.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstddef>
#include <cstring>
#include <memory>
#include <new>

#include "app/mx_comm.h"
#include "door/drivers/whole_io.h"
#include "door/drivers/file_system.h"
#include "door/terminal/kit_log.h"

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
  mode_t kind = 0;
  const int fd = door::OpenPlainFile(door::files(), source, O_NOFOLLOW, &kind);
  if (kind != 0) door::LogNotPlainFile(source, kind);
  return fd;
}

namespace {

bool CopyContents(int from, int to, char* buffer, size_t size) {
  for (;;) {
    const ssize_t got = door::files().Read(from, buffer, size);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    if (got == 0) return true;
    if (!door::WriteFully(to, buffer, static_cast<size_t>(got))) return false;
  }
}

}  // namespace

namespace {

// The copy while it is written: a file without a name in the destination's
// directory, or where that cannot be had a temporary name beside it.
struct PendingCopy {
  int fd = -1;
  char szPartial[kPartialPathSize] = "";  // empty for a file without a name
  ~PendingCopy() {
    if (fd >= 0) door::files().Close(fd);
    if (szPartial[0] != '\0') door::files().Unlink(szPartial);
  }
};

// The directory part of path ("." for a bare name); false when it does not fit.
bool DirectoryOf(const char* path, char* directory, size_t size) {
  const char* slash = std::strrchr(path, '/');
  if (slash == nullptr) return std::snprintf(directory, size, ".") > 0;
  const int keep = slash == path ? 1 : static_cast<int>(slash - path);
  const int length = std::snprintf(directory, size, "%.*s", keep, path);
  return length > 0 && static_cast<size_t>(length) < size;
}

// A file without a name can only be given one through /proc.
bool OpenUnnamed(const char* destination, PendingCopy* copy) {
  char szDirectory[kPartialPathSize];
  if (access("/proc/self/fd", X_OK) != 0 || !DirectoryOf(destination, szDirectory, sizeof szDirectory)) return false;
  copy->fd = door::files().Open(szDirectory, O_TMPFILE | O_RDWR | O_CLOEXEC, 0644);
  return copy->fd >= 0;
}

// The temporary name carries the process number, so it is no other copy's;
// one left by a process of that number before is gone for good.
bool OpenPartial(const char* destination, PendingCopy* copy) {
  const int length = std::snprintf(copy->szPartial, sizeof copy->szPartial, "%s.%ld.$$$", destination,
                                   static_cast<long>(getpid()));
  if (length < 0 || static_cast<size_t>(length) >= sizeof copy->szPartial) {
    copy->szPartial[0] = '\0';
    return false;
  }
  door::files().Unlink(copy->szPartial);
  copy->fd = door::files().Open(copy->szPartial, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (copy->fd < 0) copy->szPartial[0] = '\0';
  return copy->fd >= 0;
}

bool LinksUnsupported(int error) {
  return error == EPERM || error == ENOTSUP || error == EOPNOTSUPP || error == ENOSYS;
}

// Gives the temporary file the destination's name unless that is taken.
bool PublishPartial(PendingCopy* copy, const char* destination) {
  if (door::files().Link(copy->szPartial, destination) == 0) return true;
  if (!LinksUnsupported(errno)) return false;
  if (door::files().RenameNoReplaceAt(AT_FDCWD, copy->szPartial, AT_FDCWD, destination) == 0) {
    copy->szPartial[0] = '\0';
    return true;
  }
  if (errno != EINVAL && errno != ENOSYS) return false;
  // Neither links nor a rename that refuses to replace: look, then rename.
  struct stat status {};
  if (lstat(destination, &status) == 0 || errno != ENOENT) return false;
  if (door::files().Rename(copy->szPartial, destination) != 0) return false;
  copy->szPartial[0] = '\0';
  return true;
}

// The complete copy takes the destination's name; never replaces a file.
bool Publish(PendingCopy* copy, const char* destination) {
  if (copy->szPartial[0] != '\0') return PublishPartial(copy, destination);
  return door::files().LinkOpenFile(copy->fd, destination) == 0;
}

}  // namespace

// The copy is complete and on disk before it gets the destination's name,
// and it never takes that name from an existing file: a copy that fails (a
// full disk) or is cut off leaves no partial file, and a destination that
// exists stays as it was while the copy fails.
int FileCopy(const char* source, const char* destination) {
  FileHandle from(OpenRegularFile(source));
  if (from.fd < 0) return 1;
  PendingCopy to;
  if (!OpenUnnamed(destination, &to) && !OpenPartial(destination, &to)) return 1;
  size_t size = 0;
  std::unique_ptr<char[]> buffer = GetCopyBuffer(&size);
  const bool written = buffer && CopyContents(from.fd, to.fd, buffer.get(), size) && door::files().Sync(to.fd) == 0;
  return written && Publish(&to, destination) ? 0 : 1;
}
