// The real file-system driver: each call is the system call of that name.
#include "door/drivers/file_system.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace door {

// Forwards file operations straight to the kernel, so return values and errno arrive unchanged,
// and short transfers and EINTR are left to the caller. OpenPlainFile builds on any FileSystem to
// accept regular files only, reporting a refusal through errno and the file type. WhyNotOpened
// turns that pair into text for a log line.
int SystemFileSystem::Open(const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); }

int SystemFileSystem::OpenTemporary(char* pattern, int flags) { return ::mkostemp(pattern, flags); }

ssize_t SystemFileSystem::Read(int fd, void* bytes, size_t count) { return ::read(fd, bytes, count); }

ssize_t SystemFileSystem::ReadAt(int fd, void* bytes, size_t count, off_t offset) {
  return ::pread(fd, bytes, count, offset);
}

ssize_t SystemFileSystem::Write(int fd, const void* bytes, size_t count) { return ::write(fd, bytes, count); }

ssize_t SystemFileSystem::WriteAt(int fd, const void* bytes, size_t count, off_t offset) {
  return ::pwrite(fd, bytes, count, offset);
}

int SystemFileSystem::Sync(int fd) { return ::fsync(fd); }

int SystemFileSystem::Truncate(int fd, off_t length) { return ::ftruncate(fd, length); }

int SystemFileSystem::Close(int fd) { return ::close(fd); }

int SystemFileSystem::Link(const char* from, const char* to) { return ::link(from, to); }

// For descriptor 7 the source is /proc/self/fd/7, a symbolic link; AT_SYMLINK_FOLLOW makes the new
// name refer to the open file instead of that link. This needs /proc mounted.
int SystemFileSystem::LinkOpenFile(int fd, const char* to) {
  char self[32];
  std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
  return ::linkat(AT_FDCWD, self, AT_FDCWD, to, AT_SYMLINK_FOLLOW);
}

int SystemFileSystem::Rename(const char* from, const char* to) { return ::rename(from, to); }

int SystemFileSystem::RenameNoReplaceAt(int from_dir, const char* from, int to_dir, const char* to) {
  return ::renameat2(from_dir, from, to_dir, to, RENAME_NOREPLACE);
}

int SystemFileSystem::Unlink(const char* path) { return ::unlink(path); }

int SystemFileSystem::UnlinkAt(int dir_fd, const char* name, int flags) { return ::unlinkat(dir_fd, name, flags); }

int SystemFileSystem::MakeDirectory(const char* path, mode_t mode) { return ::mkdir(path, mode); }

int SystemFileSystem::RemoveDirectory(const char* path) { return ::rmdir(path); }

int OpenPlainFile(FileSystem& fs, const char* path, int extra_flags, mode_t* kind) {
  if (kind != nullptr) *kind = 0;
  const int fd = fs.Open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | extra_flags, 0);
  if (fd < 0) return -1;
  struct stat status {};
  // fstat and fcntl bypass fs, so a double's Open must return a real descriptor.
  if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    // Saved before Close, which may overwrite errno. It counts only when fstat failed; status is
    // then still zeroed and type is 0.
    const int error = errno;
    const mode_t type = status.st_mode & S_IFMT;
    fs.Close(fd);
    if (kind != nullptr) *kind = type;
    // A directory gives EISDIR, a FIFO EINVAL, a failed fstat its own error.
    errno = type == 0 ? error : (S_ISDIR(status.st_mode) ? EISDIR : EINVAL);
    return -1;
  }
  // A regular file's reads never wait; the flag goes so that nothing reading
  // the descriptor later takes it for a stream that may.
  const int flags = fcntl(fd, F_GETFL);
  if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  return fd;
}

const char* FileTypeName(mode_t kind) {
  // The mask lets a full st_mode be passed as well as a bare type.
  switch (kind & S_IFMT) {
    case S_IFIFO: return "a FIFO";
    case S_IFCHR: return "a character device";
    case S_IFBLK: return "a block device";
    case S_IFSOCK: return "a socket";
    case S_IFDIR: return "a directory";
    case S_IFLNK: return "a symbolic link";
    default: return "no plain file";
  }
}

// A refused FIFO reads "a FIFO"; with kind 0, ENOENT gives the system's text for it.
const char* WhyNotOpened(mode_t kind, int error) { return kind != 0 ? FileTypeName(kind) : std::strerror(error); }

// Built on the first call and shared by the whole process; it holds no state.
SystemFileSystem& SystemFiles() {
  static SystemFileSystem files;
  return files;
}

}  // namespace door
