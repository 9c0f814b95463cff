// Opening the activity log and writing to it.
#include "app/mx_log.h"

#include <cerrno>
#include <cstdarg>
#include <cstring>

#include "app/murantix.h"
#include "app/mx_advice.h"
#include "app/mx_config.h"
#include "app/mx_datfile.h"
#include "door/record/od_control.h"
#include "door/session/od_session.h"

// Null until OpenLog succeeds and again after CloseAllStreams, so a LogPrintf outside that span
// returns at once instead of writing to a closed stream.
FILE* LOGFILE;

namespace {

constexpr char kNoLogMessage[] = "Cannot open Logfile.  Murantix quits in confustion!";

// Where the log was opened this session; empty before. The kit may hand over
// a text after the orderly exits closed the log (a drop file that could not
// be written back): it is appended with an open of its own.
char szOpenedLogPath[kLogPathSize];

// Writes text with every "\n" as CR LF (as much as fits the bounded buffer),
// in one write.
void WriteLogText(FILE* file, const char* text) {
  char converted[2 * kLogLineSize];
  size_t out = 0;
  for (const char* p = text; *p != '\0' && out + 2 <= sizeof converted; ++p) {
    if (*p == '\n') converted[out++] = '\r';
    converted[out++] = *p;
  }
  std::fwrite(converted, 1, out, file);
  std::fflush(file);
}

}  // namespace

void BuildLogPath(char* path, size_t size) {
  // No separator is added, so szAnsiBaseDir has to bring its own trailing slash: "/doors/" gives
  // "/doors/murantix.log".
  std::snprintf(path, size, "%smurantix.log", szAnsiBaseDir);
}

void LogPrintf(const char* format, ...) {
  if (LOGFILE == nullptr) return;
  char text[kLogLineSize];
  va_list args;
  va_start(args, format);
  const int length = std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  if (length < 0) return;
  WriteLogText(LOGFILE, text);
}

void LogDoorKitText(const char* text) {
  if (text == nullptr) return;
  if (LOGFILE != nullptr) {
    WriteLogText(LOGFILE, text);
    return;
  }
  if (szOpenedLogPath[0] == '\0') return;
  FILE* file = std::fopen(szOpenedLogPath, "abe");
  if (file == nullptr) return;
  WriteLogText(file, text);
  std::fclose(file);
}

void ForgetLogPathForTest() { szOpenedLogPath[0] = '\0'; }

void OpenLog() {
  char path[kLogPathSize];
  BuildLogPath(path, sizeof path);
  LOGFILE = std::fopen(path, "abe");  // e: not inherited by child programs
  if (LOGFILE == nullptr) {
    AdviseOnStderr("cannot open the log %s (%s); check that MurantixHomeDirectory in Murantix.cfg names a directory "
                   "the door's user may enter and write",
                   path, std::strerror(errno));
    ExitOnError(kNoLogMessage);
  }
  std::snprintf(szOpenedLogPath, sizeof szOpenedLogPath, "%s", path);
  const door::LocalTime now = od_local_time();
  // The name field may be filled to its last byte; log it terminated.
  char name[sizeof od_control.caller_name + 1];
  std::snprintf(name, sizeof name, "%.*s", static_cast<int>(sizeof od_control.caller_name), od_control.caller_name);
  LogPrintf("%s", "\n----------------------------------------");
  LogPrintf("\n%s %ld \n%d/%d/%d    %d:%d\n\n", name, static_cast<long>(od_control.caller_bps),
            now.day, now.month, now.year, now.hour, now.minute);
}

void CloseAllStreams() {
  if (LOGFILE != nullptr) {
    std::fclose(LOGFILE);
    // Reset so that a second call does not close the same stream twice.
    LOGFILE = nullptr;
  }
  CloseCatalogueStreams();
}
