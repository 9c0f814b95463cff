// Clears away a transfer directory that is still there when the program
// ends, so a caller who hangs up mid-transfer leaves nothing in the gallery.
#include "app/mx_transfer_exit.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>

#include "app/mx_comm.h"
#include "door/drivers/drivers.h"

namespace {

constexpr size_t kMaxEntriesRemoved = 16384;  // per directory

door::Process* pRegisteredWith = nullptr;

// Opens a directory below parent (or a path when parent is AT_FDCWD)
// without following a link.
int OpenDirectoryNoFollow(int parent, const char* name) {
  return openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// Deletes the entries of the open directory fd: everything that is not a
// directory, and with depth left, the subdirectories emptied the same way.
// Takes over fd.
void EmptyDirectory(int fd, int depth) {
  DIR* listing = fdopendir(fd);
  if (listing == nullptr) {
    close(fd);
    return;
  }
  for (size_t seen = 0; seen < kMaxEntriesRemoved; ++seen) {
    const struct dirent* entry = readdir(listing);
    if (entry == nullptr) break;
    const char* name = entry->d_name;
    if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
    struct stat status {};
    if (fstatat(fd, name, &status, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (!S_ISDIR(status.st_mode)) {
      unlinkat(fd, name, 0);
    } else if (depth > 0) {
      const int sub = OpenDirectoryNoFollow(fd, name);
      if (sub >= 0) EmptyDirectory(sub, depth - 1);
      unlinkat(fd, name, AT_REMOVEDIR);
    }
  }
  closedir(listing);
}

void RemoveAtExit() { RemoveLeftTransferDirectory(); }

}  // namespace

void RegisterTransferCleanUp() {
  door::Process* process = door::drivers().process;
  if (process == nullptr || process == pRegisteredWith) return;
  pRegisteredWith = process;
  process->AtExit(RemoveAtExit);
}

void RemoveLeftTransferDirectory() {
  if (szTransferDir[0] == '\0') return;
  char szPath[kTransferPathSize];
  TransferDirectoryPath(szTransferDir, szPath, sizeof szPath);
  szTransferDir[0] = '\0';
  // Out of the directory first, so it can go.
  if (szArtDirPath[0] != '\0' && chdir(szArtDirPath) != 0) return;
  const int fd = OpenDirectoryNoFollow(AT_FDCWD, szPath);
  if (fd < 0) return;
  EmptyDirectory(fd, 1);
  rmdir(szPath);
}

void ResetTransferCleanUpForTest() { pRegisteredWith = nullptr; }
