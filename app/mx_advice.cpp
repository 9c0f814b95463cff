// The one-line start-up advice on standard error; the texts are the callers'.
#include "app/mx_advice.h"

#include <cstdarg>

#include "door/drivers/whole_io.h"

void AdviseOnStderr(const char* format, ...) {
  va_list args;
  va_start(args, format);
  door::WriteStderrLine("murantix: ", format, args);
  va_end(args);
}
