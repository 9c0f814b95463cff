// Where a child program's file lies: a path as given, or a name looked up in
// the directories of PATH.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "door/session/spawn_internal.h"

namespace door {
namespace {

// The search path when the environment gives none.
constexpr const char* kDefaultPath = "/usr/bin:/bin";

enum class Candidate { kMissing, kNotRunnable, kRunnable };

Candidate Examine(const char* path) {
  struct stat st {};
  if (stat(path, &st) != 0) return Candidate::kMissing;
  if (!S_ISREG(st.st_mode) || access(path, X_OK) != 0) return Candidate::kNotRunnable;
  return Candidate::kRunnable;
}

bool Copy(const char* path, char* out, size_t size) {
  const int n = std::snprintf(out, size, "%s", path);
  if (n < 0 || static_cast<size_t>(n) >= size) {
    errno = ENAMETOOLONG;
    return false;
  }
  return true;
}

}  // namespace

bool FindProgram(const char* program, char* out, size_t size) {
  if (program == nullptr || program[0] == '\0' || size == 0) {
    errno = ENOENT;
    return false;
  }
  if (std::strchr(program, '/') != nullptr) {
    switch (Examine(program)) {
      case Candidate::kRunnable:
        return Copy(program, out, size);
      case Candidate::kNotRunnable:
        errno = EACCES;
        return false;
      case Candidate::kMissing:
        errno = ENOENT;
        return false;
    }
  }
  const char* path = std::getenv("PATH");
  if (path == nullptr) path = kDefaultPath;
  bool seen_unrunnable = false;
  std::string_view rest(path);
  for (;;) {
    const size_t colon = rest.find(':');
    std::string_view dir = rest.substr(0, colon);
    // An empty entry is the current directory. One too long to join is passed over.
    if (dir.empty()) dir = ".";
    const char* slash = dir.back() == '/' ? "" : "/";
    const int n = std::snprintf(out, size, "%.*s%s%s", static_cast<int>(dir.size()), dir.data(), slash, program);
    if (n >= 0 && static_cast<size_t>(n) < size) {
      const Candidate c = Examine(out);
      if (c == Candidate::kRunnable) return true;
      if (c == Candidate::kNotRunnable) seen_unrunnable = true;
    }
    if (colon == std::string_view::npos) break;
    rest.remove_prefix(colon + 1);
  }
  out[0] = '\0';
  errno = seen_unrunnable ? EACCES : ENOENT;
  return false;
}

}  // namespace door
