/*
 * Counts file-system calls and makes one chosen call fail or kill the process, handing the rest to
 * door::SystemFiles(). The overrides ask Fails, which numbers the call and decides its fate; on
 * true they return -1 without the real call, except in Close. Open and OpenTemporary note each
 * descriptor's path in a map, so that later calls on the descriptor can be traced by path.
 * InstallFaultFromEnvironment reads the fault from the environment and must run before the file
 * work that is to be counted.
 */
#include "support/fault_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "door/drivers/drivers.h"

namespace door_test {
namespace {

// A negative descriptor means no trace is wanted. The write may change errno, so callers set
// theirs afterwards.
void WriteLine(int fd, const std::string& line) {
  if (fd < 0) return;
  const std::string text = line + "\n";
  // One append: lines of runs sharing a trace file never mix.
  if (::write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
    // A trace that cannot be written only loses its line.
  }
}

}  // namespace

const char* FaultKindName(FaultKind kind) {
  switch (kind) {
    case FaultKind::kNone: return "count";
    case FaultKind::kNoSpace: return "nospace";
    case FaultKind::kIoError: return "eio";
    case FaultKind::kKill: return "kill";
  }
  // Reached only for a value outside the enumerators.
  return "?";
}

bool FaultyFiles::Fails(const char* call, const std::string& path) {
  // Counted before any test, so a count run and a fault run number the same calls alike. With at_
  // 3, calls 1 and 2 pass, call 3 fails and call 4 passes again, though it is still counted.
  ++calls_;
  if (kind_ == FaultKind::kNone || fired_ || calls_ != at_) return false;
  fired_ = true;
  fired_call_ = std::to_string(calls_) + " " + FaultKindName(kind_) + " " + call + " " + path;
  WriteLine(trace_fd_, fired_call_);
  // The trace line is already written at this point: SIGKILL cannot be caught, so nothing after it
  // would run.
  if (kind_ == FaultKind::kKill) raise(SIGKILL);
  // Set last, because writing the trace can overwrite errno.
  errno = kind_ == FaultKind::kNoSpace ? ENOSPC : EIO;
  return true;
}

// A descriptor that was not opened through this object is shown by number, such as "fd 7".
std::string FaultyFiles::PathOf(int fd) const {
  const auto found = paths_.find(fd);
  return found != paths_.end() ? found->second : "fd " + std::to_string(fd);
}

// The path of name in the directory dir_fd, for the trace: the directory's
// descriptor may have been opened outside this double.
std::string FaultyFiles::InDirectory(int dir_fd, const char* name) const {
  // As in the *at system calls, an absolute name ignores dir_fd, and AT_FDCWD means the current
  // directory, so the name stands alone.
  if (dir_fd == AT_FDCWD || name[0] == '/') return name;
  char link[64];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", dir_fd);
  char target[4096];
  // readlink does not terminate its result, so the string is built from the length it returns.
  const ssize_t length = readlink(link, target, sizeof target - 1);
  if (length <= 0) return PathOf(dir_fd) + "/" + name;
  return std::string(target, static_cast<size_t>(length)) + "/" + name;
}

// Overwrites an older entry, since the kernel reuses descriptor numbers. A failed open is not
// recorded.
void FaultyFiles::Opened(int fd, const std::string& path) {
  if (fd >= 0) paths_[fd] = path;
}

int FaultyFiles::Open(const char* path, int flags, mode_t mode) {
  if (Fails("open", path)) return -1;
  const int fd = door::SystemFiles().Open(path, flags, mode);
  Opened(fd, path);
  return fd;
}

int FaultyFiles::OpenTemporary(char* pattern, int flags) {
  if (Fails("mkostemp", pattern)) return -1;
  const int fd = door::SystemFiles().OpenTemporary(pattern, flags);
  // Recorded after the call, so a name the call writes into pattern is the one later trace lines
  // show.
  Opened(fd, pattern);
  return fd;
}

ssize_t FaultyFiles::Read(int fd, void* bytes, size_t count) {
  if (Fails("read", PathOf(fd))) return -1;
  return door::SystemFiles().Read(fd, bytes, count);
}

ssize_t FaultyFiles::ReadAt(int fd, void* bytes, size_t count, off_t offset) {
  if (Fails("pread", PathOf(fd))) return -1;
  return door::SystemFiles().ReadAt(fd, bytes, count, offset);
}

ssize_t FaultyFiles::Write(int fd, const void* bytes, size_t count) {
  if (Fails("write", PathOf(fd))) return -1;
  return door::SystemFiles().Write(fd, bytes, count);
}

ssize_t FaultyFiles::WriteAt(int fd, const void* bytes, size_t count, off_t offset) {
  if (Fails("pwrite", PathOf(fd))) return -1;
  return door::SystemFiles().WriteAt(fd, bytes, count, offset);
}

int FaultyFiles::Sync(int fd) {
  if (Fails("fsync", PathOf(fd))) return -1;
  return door::SystemFiles().Sync(fd);
}

int FaultyFiles::Truncate(int fd, off_t length) {
  if (Fails("ftruncate", PathOf(fd))) return -1;
  return door::SystemFiles().Truncate(fd, length);
}

int FaultyFiles::Close(int fd) {
  // The path is looked up before the entry is erased, because the trace line still needs it. The
  // entry must go, as the next open may get the same number.
  const std::string path = PathOf(fd);
  paths_.erase(fd);
  const bool fails = Fails("close", path);
  // As on Linux: the descriptor is released even when close reports an error.
  const int closed = door::SystemFiles().Close(fd);
  if (!fails) return closed;
  // Set again: the real close ran after Fails and may have changed errno.
  errno = kind_ == FaultKind::kNoSpace ? ENOSPC : EIO;
  return -1;
}

int FaultyFiles::Link(const char* from, const char* to) {
  if (Fails("link", std::string(from) + " " + to)) return -1;
  return door::SystemFiles().Link(from, to);
}

int FaultyFiles::LinkOpenFile(int fd, const char* to) {
  if (Fails("link", PathOf(fd) + " " + to)) return -1;
  return door::SystemFiles().LinkOpenFile(fd, to);
}

int FaultyFiles::Rename(const char* from, const char* to) {
  if (Fails("rename", std::string(from) + " " + to)) return -1;
  return door::SystemFiles().Rename(from, to);
}

int FaultyFiles::RenameNoReplaceAt(int from_dir, const char* from, int to_dir, const char* to) {
  // Counts as one call, with both paths in the trace line. The readlink used to find them bypasses
  // this driver and is not counted.
  if (Fails("rename", InDirectory(from_dir, from) + " " + InDirectory(to_dir, to))) return -1;
  return door::SystemFiles().RenameNoReplaceAt(from_dir, from, to_dir, to);
}

int FaultyFiles::UnlinkAt(int dir_fd, const char* name, int flags) {
  // With AT_REMOVEDIR unlinkat removes a directory, so the trace calls it rmdir.
  if (Fails((flags & AT_REMOVEDIR) != 0 ? "rmdir" : "unlink", InDirectory(dir_fd, name))) return -1;
  return door::SystemFiles().UnlinkAt(dir_fd, name, flags);
}

int FaultyFiles::Unlink(const char* path) {
  if (Fails("unlink", path)) return -1;
  return door::SystemFiles().Unlink(path);
}

int FaultyFiles::MakeDirectory(const char* path, mode_t mode) {
  if (Fails("mkdir", path)) return -1;
  return door::SystemFiles().MakeDirectory(path, mode);
}

int FaultyFiles::RemoveDirectory(const char* path) {
  if (Fails("rmdir", path)) return -1;
  return door::SystemFiles().RemoveDirectory(path);
}

namespace {

// An atexit handler takes no argument, so WriteCount reaches the driver and the trace through
// these two variables.
FaultyFiles* pInstalled = nullptr;
int nTraceFd = -1;

void WriteCount() { WriteLine(nTraceFd, "calls " + std::to_string(pInstalled->Calls())); }

[[noreturn]] void BadFault(const char* value) {
  std::fprintf(stderr, "MURANTIX_FAULT=%s: expected nospace:N, eio:N, kill:N or count\n", value);
  std::exit(2);
}

}  // namespace

void InstallFaultFromEnvironment() {
  const char* value = std::getenv("MURANTIX_FAULT");
  if (value == nullptr || *value == '\0') return;
  FaultKind kind = FaultKind::kNone;
  long at = 0;
  // "count" skips the parsing and keeps kNone with at 0.
  if (std::strcmp(value, "count") != 0) {
    const char* colon = std::strchr(value, ':');
    if (colon == nullptr) BadFault(value);
    const std::string name(value, static_cast<size_t>(colon - value));
    if (name == "nospace") {
      kind = FaultKind::kNoSpace;
    } else if (name == "eio") {
      kind = FaultKind::kIoError;
    } else if (name == "kill") {
      kind = FaultKind::kKill;
    } else {
      BadFault(value);
    }
    char* end = nullptr;
    at = std::strtol(colon + 1, &end, 10);
    // Refuses "eio:" (no digits), "eio:3x" (text after the number) and "eio:0" (calls are numbered
    // from 1).
    if (end == colon + 1 || *end != '\0' || at < 1) BadFault(value);
  }
  // Static, as the driver pointer outlives this function. It is constructed before WriteCount is
  // registered, so at exit the handler runs before the object is destroyed.
  static FaultyFiles files(kind, at);
  pInstalled = &files;
  const char* trace = std::getenv("MURANTIX_FAULT_TRACE");
  if (trace != nullptr && *trace != '\0') {
    // Opened with the plain system call, so the trace file does not shift the numbering.
    nTraceFd = ::open(trace, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    files.TraceTo(nTraceFd);
  }
  if (kind == FaultKind::kNone) std::atexit(WriteCount);
  door::drivers().files = &files;
}

}  // namespace door_test
