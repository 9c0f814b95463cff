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
#include <cstdio>
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "app/murantix.h"
#include "app/mx_comm.h"
#include "door/drivers/file_system.h"

namespace {

constexpr int kMaxTreeDepth = 32;
constexpr size_t kMaxEntriesPerPass = 16384;
constexpr int kMaxPasses = 64;
constexpr size_t kMaxStaleChecked = 1024;  // transfer directory names looked at per scan

int OpenDirectoryNoFollow(int parent, const char* name) {
  return openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

bool IsDots(const char* name) { return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0')); }

// What is left to do below one directory: its descriptor, the top of the
// tree, and the device the tree is on.
struct Tree {
  int top;
  dev_t device;
  unsigned moved;  // subtrees moved up so far
  unsigned named;  // names tried for them
};

bool EmptyDirectory(int fd, Tree* tree, int depth);

enum class Removal { kGone, kMovedUp, kStays };

// A subdirectory too deep for this pass is moved up to the top under a name
// of its own, for a later pass to go on with: a tree of any depth goes, and
// never more than kMaxTreeDepth directories are open at once.
Removal MoveUp(int fd, const char* name, Tree* tree) {
  char szName[32];
  std::snprintf(szName, sizeof szName, ".deep%u", ++tree->named);
  if (door::files().RenameNoReplaceAt(fd, name, tree->top, szName) != 0) return Removal::kStays;
  ++tree->moved;
  return Removal::kMovedUp;
}

// Removes one entry of the directory fd.
Removal RemoveEntry(int fd, const char* name, Tree* tree, int depth) {
  struct stat status {};
  if (fstatat(fd, name, &status, AT_SYMLINK_NOFOLLOW) != 0) return errno == ENOENT ? Removal::kGone : Removal::kStays;
  if (!S_ISDIR(status.st_mode)) {
    return door::files().UnlinkAt(fd, name, 0) == 0 || errno == ENOENT ? Removal::kGone : Removal::kStays;
  }
  if (status.st_dev != tree->device) return Removal::kStays;  // a mount point: not ours to go into
  if (depth <= 0) return MoveUp(fd, name, tree);
  const int sub = OpenDirectoryNoFollow(fd, name);
  if (sub < 0) return Removal::kStays;
  EmptyDirectory(sub, tree, depth - 1);
  close(sub);
  return door::files().UnlinkAt(fd, name, AT_REMOVEDIR) == 0 || errno == ENOENT ? Removal::kGone : Removal::kStays;
}

// One pass over the directory fd; counts what went or moved and whether
// anything stayed.
void EmptyPass(int fd, Tree* tree, int depth, size_t* progress, bool* left) {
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
    const Removal removal = RemoveEntry(fd, entry->d_name, tree, depth);
    if (removal != Removal::kGone) *left = true;
    if (removal != Removal::kStays) ++*progress;
  }
  closedir(listing);
}

// Deletes everything below the open directory fd; true when it is empty.
bool EmptyDirectory(int fd, Tree* tree, int depth) {
  for (int pass = 0; pass < kMaxPasses; ++pass) {
    size_t progress = 0;
    bool left = false;
    const unsigned movedBefore = tree->moved;
    EmptyPass(fd, tree, depth, &progress, &left);
    // What was moved up during the pass may not have been listed by it.
    if (!left && (fd != tree->top || tree->moved == movedBefore)) return true;
    if (progress == 0 && tree->moved == movedBefore) return false;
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
    if (RemoveTransferTree(fd) && door::files().UnlinkAt(art, name, AT_REMOVEDIR) == 0) {
      LogPrintf("\nRemoved transfer directory %s left by an ended session", name);
    }
  }
  close(fd);
}

}  // namespace

bool RemoveTransferTree(int fd) {
  struct stat status {};
  if (fstat(fd, &status) != 0 || !S_ISDIR(status.st_mode)) return false;
  Tree tree{fd, status.st_dev, 0, 0};
  return EmptyDirectory(fd, &tree, kMaxTreeDepth);
}

bool RemoveTransferDirectoryAt(const char* path, int locked) {
  // Emptied through the descriptor this session locked when that is the
  // directory the path names, so nothing else is ever emptied in its place.
  const bool useLocked = locked >= 0 && StillNamed(AT_FDCWD, path, locked);
  const int fd = useLocked ? locked : OpenDirectoryNoFollow(AT_FDCWD, path);
  if (fd < 0) return false;
  const bool removed = RemoveTransferTree(fd) && door::files().RemoveDirectory(path) == 0;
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
