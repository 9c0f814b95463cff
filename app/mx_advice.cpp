// The one-line start-up advice on standard error; the texts are the callers'.
#include "app/mx_advice.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>

#include "door/drivers/whole_io.h"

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
  door::WriteToStream(STDERR_FILENO, szLine, static_cast<size_t>(n));
}
