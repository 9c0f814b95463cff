// Replacing a file whole: the new contents go to a temporary file in the same
// directory, which is then renamed over the old one.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <vector>

#include "door/drivers/file_system.h"
#include "door/drivers/whole_io.h"
#include "door/session/dropfile_internal.h"

namespace door::dropfile {

namespace {

// Appends the bytes of the file at path from offset on.
bool CopyTail(int fd, const std::string& path, size_t offset) {
  const int old = door::files().Open(path.c_str(), O_RDONLY | O_CLOEXEC, 0);
  if (old < 0) return false;
  // Seeking past the end succeeds, so an old file no longer than offset adds nothing and still
  // counts as success.
  bool ok = ::lseek(old, static_cast<off_t>(offset), SEEK_SET) >= 0;
  std::array<char, 16384> buffer;
  while (ok) {
    const ssize_t n = door::files().Read(old, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A read of 0 is the end of the old file and means success; a negative count, other than an
      // interrupted read, is a failure.
      ok = n == 0;
      break;
    }
    ok = WriteFully(fd, buffer.data(), static_cast<size_t>(n));
  }
  door::files().Close(old);
  return ok;
}

// "/bbs/DOOR.SYS" gives "/bbs/.DOOR.SYS.XXXXXX". The temporary file must share the directory
// because a rename cannot cross file systems.
std::string TemporaryPattern(const std::string& path) {
  const size_t slash = path.rfind('/');
  const std::string dir = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  return dir + "." + base + ".XXXXXX";
}

}  // namespace

bool ReplaceFile(const std::string& path, std::string_view content, bool keep_old_tail) {
  const std::string pattern = TemporaryPattern(path);
  std::vector<char> temp(pattern.begin(), pattern.end());
  temp.push_back('\0');
  const int fd = door::files().OpenTemporary(temp.data(), O_CLOEXEC);
  if (fd < 0) return false;

  // The first step that fails says why; the clean-up after it may set errno again.
  int error = 0;
  auto step = [&error](bool done) {
    if (!done && error == 0) error = errno != 0 ? errno : EIO;
    return error == 0;
  };
  struct stat old {};
  const mode_t mode = ::stat(path.c_str(), &old) == 0 ? (old.st_mode & 07777) : 0644;
  errno = 0;
  if (step(::fchmod(fd, mode) == 0) && step(WriteFully(fd, content.data(), content.size())) && keep_old_tail) {
    step(CopyTail(fd, path, content.size()));
  }
  if (error == 0) step(door::files().Sync(fd) == 0);
  const bool closed = door::files().Close(fd) == 0;
  if (error == 0) step(closed);
  if (error == 0) step(door::files().Rename(temp.data(), path.c_str()) == 0);
  if (error == 0) return true;
  door::files().Unlink(temp.data());
  errno = error;
  return false;
}

}  // namespace door::dropfile
