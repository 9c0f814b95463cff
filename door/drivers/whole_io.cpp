// The whole-read and whole-write loops (files through the file-system driver)
// and the one-line messages on standard error.
#include "door/drivers/whole_io.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>

#include "door/drivers/file_system.h"

namespace door {

namespace {

// Calls step(done, left) until count bytes have moved, a step fails or moves
// nothing; a step stopped by a signal is retried. The number moved, or -1
// with errno from the failed step.
template <typename Step>
ssize_t Transfer(size_t count, Step step) {
  size_t done = 0;
  while (done < count) {
    const ssize_t n = step(done, count - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  return static_cast<ssize_t>(done);
}

bool Whole(ssize_t moved, size_t count) { return moved >= 0 && static_cast<size_t>(moved) == count; }

}  // namespace

bool ReadFullyAt(int fd, void* bytes, size_t count, off_t offset) {
  auto* at = static_cast<uint8_t*>(bytes);
  const ssize_t got = Transfer(count, [&](size_t done, size_t left) {
    return files().ReadAt(fd, at + done, left, offset + static_cast<off_t>(done));
  });
  if (got >= 0 && static_cast<size_t>(got) < count) errno = EIO;
  return Whole(got, count);
}

bool WriteFullyAt(int fd, const void* bytes, size_t count, off_t offset) {
  const auto* at = static_cast<const uint8_t*>(bytes);
  return Whole(Transfer(count,
                        [&](size_t done, size_t left) {
                          return files().WriteAt(fd, at + done, left, offset + static_cast<off_t>(done));
                        }),
               count);
}

bool WriteFully(int fd, const void* bytes, size_t count) {
  const auto* at = static_cast<const uint8_t*>(bytes);
  return Whole(Transfer(count, [&](size_t done, size_t left) { return files().Write(fd, at + done, left); }), count);
}

bool WriteToStream(int fd, const void* bytes, size_t count) {
  const auto* at = static_cast<const uint8_t*>(bytes);
  return Whole(Transfer(count, [&](size_t done, size_t left) { return ::write(fd, at + done, left); }), count);
}

ssize_t ReadUpTo(int fd, void* bytes, size_t count) {
  auto* at = static_cast<uint8_t*>(bytes);
  return Transfer(count, [&](size_t done, size_t left) { return ::read(fd, at + done, left); });
}

void WriteStderrLine(const char* prefix, const char* format, va_list args) {
  char line[768];
  int n = std::snprintf(line, sizeof line, "%s", prefix);
  if (n < 0) return;
  n = std::min(n, static_cast<int>(sizeof line) - 2);
  const int more = std::vsnprintf(line + n, sizeof line - static_cast<size_t>(n), format, args);
  if (more < 0) return;
  n = std::min(static_cast<int>(sizeof line) - 2, n + more);
  line[n++] = '\n';
  WriteToStream(STDERR_FILENO, line, static_cast<size_t>(n));
}

}  // namespace door
