// Handing the kit's lines to the program's activity log.
#include "door/terminal/kit_log.h"

#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "door/drivers/file_system.h"
#include "door/record/od_control.h"

namespace door {

namespace {

constexpr size_t kTextSize = 1024;
// Paths told already; the oldest is forgotten past this many, so the list stays small.
constexpr size_t kMostRemembered = 64;

std::vector<std::string>& Logged() {
  static std::vector<std::string> paths;
  return paths;
}

bool LoggedBefore(const char* path) {
  std::vector<std::string>& paths = Logged();
  for (const std::string& logged : paths) {
    if (logged == path) return true;
  }
  if (paths.size() >= kMostRemembered) paths.erase(paths.begin());
  paths.emplace_back(path);
  return false;
}

}  // namespace

void LogThroughProgram(const char* format, ...) {
  if (od_control.activity_log_hook == nullptr) return;
  char text[kTextSize];
  va_list args;
  va_start(args, format);
  const int length = std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  if (length < 0) return;
  od_control.activity_log_hook(text);
}

void LogNotPlainFile(const char* path, mode_t kind) {
  if (path == nullptr || od_control.activity_log_hook == nullptr || LoggedBefore(path)) return;
  LogThroughProgram("\nFile %s is %s, not a plain file; passed over\n", path, FileTypeName(kind));
}

void ForgetNotPlainFilesLogged() { std::vector<std::string>().swap(Logged()); }

}  // namespace door
