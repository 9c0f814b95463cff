// Where a child program's file lies: a path as given, or a name looked up in
// the directories of PATH.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "door/session/search_path.h"
#include "door/session/spawn_internal.h"

namespace door {
namespace {

// Turns a program name into a path in the caller's buffer, or sets errno to tell why it could not.
// A name with a slash is examined as given; another is joined to the PATH directories until
// Examine finds a runnable file. The middle state lets a file that exists but cannot be run end in
// EACCES instead of ENOENT.
enum class Candidate { kMissing, kNotRunnable, kRunnable };

Candidate Examine(const char* path) {
  struct stat st {};
  if (stat(path, &st) != 0) return Candidate::kMissing;
  // Directories can pass the X_OK test too, so the file type is checked as well.
  if (!S_ISREG(st.st_mode) || access(path, X_OK) != 0) return Candidate::kNotRunnable;
  return Candidate::kRunnable;
}

bool Copy(const char* path, char* out, size_t size) {
  const int n = std::snprintf(out, size, "%s", path);
  // The count leaves out the terminator: 8 characters in a buffer of 8 are already cut.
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
  bool seen_unrunnable = false;
  // An entry too long to join is passed over.
  const bool found = ForEachPathDirectory([&](std::string_view dir) {
    const char* slash = dir.back() == '/' ? "" : "/";
    const int n = std::snprintf(out, size, "%.*s%s%s", static_cast<int>(dir.size()), dir.data(), slash, program);
    if (n < 0 || static_cast<size_t>(n) >= size) return false;
    const Candidate c = Examine(out);
    if (c == Candidate::kNotRunnable) seen_unrunnable = true;
    return c == Candidate::kRunnable;
  });
  if (found) return true;
  // The search builds its candidates in out, so the last miss is wiped here.
  out[0] = '\0';
  errno = seen_unrunnable ? EACCES : ENOENT;
  return false;
}

}  // namespace door
