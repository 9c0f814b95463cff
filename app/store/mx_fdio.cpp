/*
 * Loops over the file driver's partial transfers until the whole count has moved, starting again
 * after a signal; both public writers share one loop. After a false return, part of the data may
 * already have been transferred.
 */
#include "app/store/mx_fdio.h"

#include <sys/types.h>

#include <cerrno>
#include <cstdint>

#include "door/drivers/file_system.h"

bool ReadFullyAt(int fd, void* bytes, size_t count, off_t offset) {
  auto* at = static_cast<uint8_t*>(bytes);
  while (count > 0) {
    const ssize_t got = door::files().ReadAt(fd, at, count, offset);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      // End of file leaves errno untouched, so it is set here; a caller would otherwise report a
      // stale error.
      if (got == 0) errno = EIO;
      return false;
    }
    at += got;
    count -= static_cast<size_t>(got);
    offset += got;
  }
  return true;
}

namespace {

bool WriteLoop(int fd, const void* bytes, size_t count, bool positioned, off_t offset) {
  const auto* at = static_cast<const uint8_t*>(bytes);
  while (count > 0) {
    const ssize_t put = positioned ? door::files().WriteAt(fd, at, count, offset) : door::files().Write(fd, at, count);
    if (put < 0 && errno == EINTR) continue;
    // Zero bytes written counts as failure, so the loop cannot spin without progress.
    if (put <= 0) return false;
    at += put;
    count -= static_cast<size_t>(put);
    offset += put;
  }
  return true;
}

}  // namespace

bool WriteFullyAt(int fd, const void* bytes, size_t count, off_t offset) {
  return WriteLoop(fd, bytes, count, true, offset);
}

bool WriteFully(int fd, const void* bytes, size_t count) { return WriteLoop(fd, bytes, count, false, 0); }
