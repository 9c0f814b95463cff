// The file-system driver: the calls through which the door and its tools
// change the files a crash or a full disk must not damage (the catalogue,
// its lock and backup, copies into the gallery, transfer directories, the
// drop files written back). Tests put a double in place that fails or ends
// the process at a chosen call.
#pragma once

#include <sys/types.h>

#include <cstddef>

namespace door {

// Each call behaves as the POSIX call of that name: -1 with errno set on a
// failure. Close releases the descriptor even when it reports a failure.
class FileSystem {
 public:
  virtual ~FileSystem() = default;
  virtual int Open(const char* path, int flags, mode_t mode) = 0;
  // mkostemp: the file is created from pattern (its last six characters
  // "XXXXXX" replaced) and opened for reading and writing.
  virtual int OpenTemporary(char* pattern, int flags) = 0;
  virtual ssize_t Read(int fd, void* bytes, size_t count) = 0;
  virtual ssize_t ReadAt(int fd, void* bytes, size_t count, off_t offset) = 0;
  virtual ssize_t Write(int fd, const void* bytes, size_t count) = 0;
  virtual ssize_t WriteAt(int fd, const void* bytes, size_t count, off_t offset) = 0;
  virtual int Sync(int fd) = 0;
  virtual int Truncate(int fd, off_t length) = 0;
  virtual int Close(int fd) = 0;
  virtual int Link(const char* from, const char* to) = 0;
  // Gives a file opened with O_TMPFILE the name to; fails with EEXIST when
  // that is taken (linkat through /proc/self/fd).
  virtual int LinkOpenFile(int fd, const char* to) = 0;
  virtual int Rename(const char* from, const char* to) = 0;
  // renameat2 with RENAME_NOREPLACE: EEXIST when to is taken.
  virtual int RenameNoReplaceAt(int from_dir, const char* from, int to_dir, const char* to) = 0;
  virtual int Unlink(const char* path) = 0;
  // unlinkat: name in the open directory dir_fd (AT_REMOVEDIR for a directory).
  virtual int UnlinkAt(int dir_fd, const char* name, int flags) = 0;
  virtual int MakeDirectory(const char* path, mode_t mode) = 0;
  virtual int RemoveDirectory(const char* path) = 0;
};

// The real one: the system calls themselves.
class SystemFileSystem final : public FileSystem {
 public:
  int Open(const char* path, int flags, mode_t mode) override;
  int OpenTemporary(char* pattern, int flags) override;
  ssize_t Read(int fd, void* bytes, size_t count) override;
  ssize_t ReadAt(int fd, void* bytes, size_t count, off_t offset) override;
  ssize_t Write(int fd, const void* bytes, size_t count) override;
  ssize_t WriteAt(int fd, const void* bytes, size_t count, off_t offset) override;
  int Sync(int fd) override;
  int Truncate(int fd, off_t length) override;
  int Close(int fd) override;
  int Link(const char* from, const char* to) override;
  int LinkOpenFile(int fd, const char* to) override;
  int Rename(const char* from, const char* to) override;
  int RenameNoReplaceAt(int from_dir, const char* from, int to_dir, const char* to) override;
  int Unlink(const char* path) override;
  int UnlinkAt(int dir_fd, const char* name, int flags) override;
  int MakeDirectory(const char* path, mode_t mode) override;
  int RemoveDirectory(const char* path) override;
};

SystemFileSystem& SystemFiles();

// The file-system driver in force (Drivers::files), the real one when none
// is installed: the catalogue tool runs without a session.
FileSystem& files();

// Opens path for reading without ever waiting on something that is no plain
// file: the open does not block (O_NONBLOCK, so a FIFO without a writer or a
// device returns at once), the descriptor must be a regular file, and then
// O_NONBLOCK is cleared again. extra_flags go with O_RDONLY | O_NOCTTY |
// O_CLOEXEC (O_NOFOLLOW, say). Opened and, on a refusal, closed through fs.
// The descriptor, or -1 with errno set; *kind (when given) is then the file
// type (S_IFIFO, S_IFCHR, S_IFDIR...) of a path that opened as something
// else than a regular file, and 0 for one that did not open at all.
int OpenPlainFile(FileSystem& fs, const char* path, int extra_flags = 0, mode_t* kind = nullptr);

// What a file type that OpenPlainFile refuses is, as a log line names it:
// "a FIFO", "a character device", ...
const char* FileTypeName(mode_t kind);

// Why OpenPlainFile gave -1: the file type when kind is one, else the text of error.
const char* WhyNotOpened(mode_t kind, int error);

// Owns a descriptor opened through files() and closes it there.
class OwnedFile {
 public:
  explicit OwnedFile(int fd) : fd_(fd) {}
  ~OwnedFile() { Close(); }
  OwnedFile(const OwnedFile&) = delete;
  OwnedFile& operator=(const OwnedFile&) = delete;
  int get() const { return fd_; }
  // False when closing failed (a write may then not have reached the disk).
  bool Close() {
    const bool closed = fd_ < 0 || files().Close(fd_) == 0;
    fd_ = -1;
    return closed;
  }

 private:
  int fd_;
};

}  // namespace door
