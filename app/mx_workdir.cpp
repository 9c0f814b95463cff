// Directory listings sorted by name, so every run sees the same order, and
// the art-file name tests.
#include "app/mx_workdir.h"

#include <limits.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "door/terminal/art_kind.h"

// Lists a directory in a fixed order and judges names by their text, or by lstat where the kind of
// entry matters. A listing comes unfiltered, with directories, links and dot entries still in it,
// so callers apply the name and kind tests to each entry themselves.
bool ReadWorkDir(const char* path, std::vector<struct dirent>* entries) {
  entries->clear();
  DIR* listing = opendir(path);
  if (listing == nullptr) return false;
  // The cap applies before the sort: a larger directory keeps the entries readdir happened to give
  // first, not the first by name.
  while (entries->size() < kMaxWorkDirEntries) {
    const struct dirent* entry = readdir(listing);
    if (entry == nullptr) break;
    entries->push_back(*entry);
  }
  closedir(listing);
  std::sort(entries->begin(), entries->end(), [](const struct dirent& a, const struct dirent& b) {
    return std::strcmp(a.d_name, b.d_name) < 0;
  });
  return true;
}

bool IsDotEntry(const char* name) { return std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0; }

bool HasExtension(const char* name) { return std::strchr(name, '.') != nullptr; }

bool IsArtFileName(const char* name) {
  const size_t length = std::strlen(name);
  if (length > kMaxArtNameLength) return false;
  const door::ArtKind kind = door::ArtKindOfName(name);
  return kind == door::ArtKind::kAnsi || kind == door::ArtKind::kRip;
}

bool IsFileNameCharacter(int c) {
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
  // strchr also finds the terminating NUL, so without the first test 0 would count as a name
  // character.
  return c != '\0' && std::strchr("@`()-.^_", c) != nullptr;
}

bool IsPlainFileName(const char* name) {
  for (const char* c = name; *c != '\0'; ++c) {
    if (!IsFileNameCharacter(static_cast<unsigned char>(*c))) return false;
  }
  return name[0] != '\0';
}

long RegularFileSize(const char* name) {
  struct stat status {};
  if (lstat(name, &status) != 0 || !S_ISREG(status.st_mode)) return -1;
  return static_cast<long>(status.st_size);
}

bool SysopFileTarget(const char* name, char* path, size_t size) {
  path[0] = '\0';
  char target[PATH_MAX];
  // realpath has resolved the links by now, so the lstat in RegularFileSize sees the target
  // itself.
  if (realpath(name, target) == nullptr || RegularFileSize(target) < 0) return false;
  const int length = std::snprintf(path, size, "%s", target);
  // A length equal to size means the terminator did not fit and the path was cut.
  if (length >= 0 && static_cast<size_t>(length) < size) return true;
  path[0] = '\0';
  return false;
}
