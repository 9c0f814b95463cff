// Transfer directories as a session owns them: each is locked (flock on the
// directory itself) by the session that made it for as long as that session
// lives, so one that is not locked was left by a session that ended without
// clearing it away (killed outright, a power cut) and can go. Removal takes a
// directory's whole tree, links removed themselves and never followed, never
// leaving the directory's own file system.
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "app/murantix.h"
#include "app/mx_comm.h"

namespace {

constexpr int kMaxTreeDepth = 32;
constexpr size_t kMaxEntriesPerPass = 16384;
constexpr int kMaxPasses = 64;
constexpr size_t kMaxStaleChecked = 1024;  // transfer directory names looked at per scan

int OpenDirectoryNoFollow(int parent, const char* name) {
  return openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

bool IsDots(const char* name) { return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0')); }

bool EmptyDirectory(int fd, dev_t device, int depth);

// Removes one entry of the directory fd; true when it is gone.
bool RemoveEntry(int fd, const char* name, dev_t device, int depth) {
  struct stat status {};
  if (fstatat(fd, name, &status, AT_SYMLINK_NOFOLLOW) != 0) return errno == ENOENT;
  if (!S_ISDIR(status.st_mode)) return unlinkat(fd, name, 0) == 0 || errno == ENOENT;
  if (depth <= 0 || status.st_dev != device) return false;
  const int sub = OpenDirectoryNoFollow(fd, name);
  if (sub < 0) return false;
  EmptyDirectory(sub, device, depth - 1);
  close(sub);
  return unlinkat(fd, name, AT_REMOVEDIR) == 0 || errno == ENOENT;
}

// One pass over the directory fd; counts what went and whether anything stayed.
void EmptyPass(int fd, dev_t device, int depth, size_t* removed, bool* left) {
  // A description of its own each pass, so every pass reads from the start.
  DIR* listing = fdopendir(OpenDirectoryNoFollow(fd, "."));
  if (listing == nullptr) {
    *left = true;
    return;
  }
  size_t seen = 0;
  for (const struct dirent* entry = readdir(listing); entry != nullptr; entry = readdir(listing)) {
    if (IsDots(entry->d_name)) continue;
    if (++seen > kMaxEntriesPerPass) {
      *left = true;
      break;
    }
    if (RemoveEntry(fd, entry->d_name, device, depth)) {
      ++*removed;
    } else {
      *left = true;
    }
  }
  closedir(listing);
}

// Deletes everything below the open directory fd; true when it is empty.
bool EmptyDirectory(int fd, dev_t device, int depth) {
  for (int pass = 0; pass < kMaxPasses; ++pass) {
    size_t removed = 0;
    bool left = false;
    EmptyPass(fd, device, depth, &removed, &left);
    if (!left) return true;
    if (removed == 0) return false;
  }
  return false;
}

// "TMP", one to five digits, ".$$$".
bool IsTransferDirectoryName(const char* name) {
  if (std::strncmp(name, "TMP", 3) != 0) return false;
  const char* p = name + 3;
  const char* digits = p;
  while (*p >= '0' && *p <= '9') ++p;
  return p > digits && p - digits <= 5 && std::strcmp(p, ".$$$") == 0;
}

// fd is the directory the name in parent names now.
bool StillNamed(int parent, const char* name, int fd) {
  struct stat held {};
  struct stat named {};
  return fstat(fd, &held) == 0 && fstatat(parent, name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
         held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

// Removes the transfer directory name of the art directory (fd art) when no
// live session holds it.
void RemoveIfLeft(int art, const char* name) {
  const int fd = OpenDirectoryNoFollow(art, name);
  if (fd < 0) return;
  if (flock(fd, LOCK_EX | LOCK_NB) == 0 && StillNamed(art, name, fd)) {
    if (RemoveTransferTree(fd) && unlinkat(art, name, AT_REMOVEDIR) == 0) {
      LogPrintf("\nRemoved transfer directory %s left by an ended session", name);
    }
  }
  close(fd);
}

}  // namespace

bool RemoveTransferTree(int fd) {
  struct stat status {};
  if (fstat(fd, &status) != 0 || !S_ISDIR(status.st_mode)) return false;
  return EmptyDirectory(fd, status.st_dev, kMaxTreeDepth);
}

bool RemoveTransferDirectoryAt(const char* path, int locked) {
  // Emptied through the descriptor this session locked when that is the
  // directory the path names, so nothing else is ever emptied in its place.
  const bool useLocked = locked >= 0 && StillNamed(AT_FDCWD, path, locked);
  const int fd = useLocked ? locked : OpenDirectoryNoFollow(AT_FDCWD, path);
  if (fd < 0) return false;
  const bool removed = RemoveTransferTree(fd) && rmdir(path) == 0;
  if (!useLocked) close(fd);
  return removed;
}

void RemoveAbandonedTransferDirectories() {
  const int art = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (art < 0) return;
  std::vector<std::string> names;
  if (DIR* listing = fdopendir(OpenDirectoryNoFollow(art, "."))) {
    for (const struct dirent* entry = readdir(listing); entry != nullptr && names.size() < kMaxStaleChecked;
         entry = readdir(listing)) {
      if (IsTransferDirectoryName(entry->d_name)) names.emplace_back(entry->d_name);
    }
    closedir(listing);
  }
  for (const std::string& name : names) RemoveIfLeft(art, name.c_str());
  close(art);
}

int LockNewTransferDirectory(const char* name) {
  const int fd = OpenDirectoryNoFollow(AT_FDCWD, name);
  if (fd < 0) return -1;
  // Held by another session: one clearing it away as left (it was made and
  // not yet locked). Where flock is not to be had, it goes unlocked.
  if (flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
    close(fd);
    return -1;
  }
  if (!StillNamed(AT_FDCWD, name, fd)) {
    close(fd);
    return -1;
  }
  return fd;
}
