// The real file-system driver: each call is the system call of that name.
#include "door/drivers/file_system.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

namespace door {

// Hands the arguments to the system and returns its result unchanged. Failure is thus -1 with the
// reason in errno, and short transfers and EINTR are left to the caller.
int SystemFileSystem::Open(const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); }

// mkostemp writes the chosen name into pattern, so it must be a writable array ending in XXXXXX.
int SystemFileSystem::OpenTemporary(char* pattern, int flags) { return ::mkostemp(pattern, flags); }

ssize_t SystemFileSystem::Read(int fd, void* bytes, size_t count) { return ::read(fd, bytes, count); }

// Leaves the descriptor's file position where it was, unlike Read.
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

// Gives an already open file a name through its /proc entry, so /proc must be mounted.
// AT_SYMLINK_FOLLOW makes the link point to the file rather than to the entry. An existing target
// makes it fail.
int SystemFileSystem::LinkOpenFile(int fd, const char* to) {
  // Large enough: 14 characters of path, at most 11 for an int and the zero make 26.
  char self[32];
  std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
  return ::linkat(AT_FDCWD, self, AT_FDCWD, to, AT_SYMLINK_FOLLOW);
}

int SystemFileSystem::Rename(const char* from, const char* to) { return ::rename(from, to); }

// Fails with EEXIST when the target exists, where Rename would replace it.
int SystemFileSystem::RenameNoReplaceAt(int from_dir, const char* from, int to_dir, const char* to) {
  return ::renameat2(from_dir, from, to_dir, to, RENAME_NOREPLACE);
}

int SystemFileSystem::Unlink(const char* path) { return ::unlink(path); }

int SystemFileSystem::UnlinkAt(int dir_fd, const char* name, int flags) { return ::unlinkat(dir_fd, name, flags); }

int SystemFileSystem::MakeDirectory(const char* path, mode_t mode) { return ::mkdir(path, mode); }

int SystemFileSystem::RemoveDirectory(const char* path) { return ::rmdir(path); }

// Built on the first call and shared by the whole process.
SystemFileSystem& SystemFiles() {
  static SystemFileSystem files;
  return files;
}

}  // namespace door
