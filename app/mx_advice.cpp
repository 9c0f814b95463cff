#include "app/mx_advice.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>

void AdviseOnStderr(const char* format, ...) {
  char szLine[768];
  int n = std::snprintf(szLine, sizeof szLine, "murantix: ");
  va_list args;
  va_start(args, format);
  const int more = std::vsnprintf(szLine + n, sizeof szLine - static_cast<size_t>(n), format, args);
  va_end(args);
  if (more < 0) return;
  n = std::min(static_cast<int>(sizeof szLine) - 2, n + more);
  szLine[n++] = '\n';
  const char* at = szLine;
  size_t left = static_cast<size_t>(n);
  while (left > 0) {
    const ssize_t written = write(STDERR_FILENO, at, left);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;
    at += written;
    left -= static_cast<size_t>(written);
  }
}
