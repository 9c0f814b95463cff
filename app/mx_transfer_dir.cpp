// The transfer directory: a fresh directory in the art directory in which
// the archivers and protocol programs of one transfer run.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "app/murantix.h"
#include "app/mx_comm.h"
#include "app/mx_transfer_exit.h"
#include "door/drivers/file_system.h"

char szTransferDir[kTransferNameSize];
char szArtDirPath[kTransferPathSize];
int nNextTransferNumber = 1;
int nTransferLockHandle = -1;

namespace {

constexpr int kMaxTransferNumber = 32767;

}  // namespace

bool MakeTransferDirectory() {
  szTransferDir[0] = '\0';
  if (getcwd(szArtDirPath, sizeof szArtDirPath) == nullptr) {
    szArtDirPath[0] = '\0';
    return false;
  }
  RemoveAbandonedTransferDirectories();
  // One transfer directory at a time: one this session did not remove is
  // no longer held for it.
  if (nTransferLockHandle >= 0) close(nTransferLockHandle);
  nTransferLockHandle = -1;
  while (nNextTransferNumber <= kMaxTransferNumber) {
    char szName[kTransferNameSize];
    const int length = std::snprintf(szName, sizeof szName, "TMP%d.$$$", nNextTransferNumber++);
    if (length < 0 || static_cast<size_t>(length) >= sizeof szName) return false;
    struct stat status {};
    if (lstat(szName, &status) == 0) continue;
    if (door::files().MakeDirectory(szName, 0700) != 0) {
      if (errno != EEXIST) return false;
      continue;
    }
    nTransferLockHandle = LockNewTransferDirectory(szName);
    if (nTransferLockHandle < 0) continue;  // cleared away by another session meanwhile
    std::snprintf(szTransferDir, sizeof szTransferDir, "%s", szName);
    RegisterTransferCleanUp();
    return true;
  }
  return false;
}

bool ChangeToArtDirectory() {
  if (szArtDirPath[0] != '\0') return chdir(szArtDirPath) == 0;
  return szAnsiDir[0] == '\0' || chdir(szAnsiDir) == 0;
}

// A path that does not fit comes out empty, so that nothing acts on a cut one.
void TransferDirectoryPath(const char* directory, char* path, size_t size) {
  const bool relative = directory[0] != '/' && szArtDirPath[0] != '\0';
  const int length = relative ? std::snprintf(path, size, "%s/%s", szArtDirPath, directory)
                              : std::snprintf(path, size, "%s", directory);
  if (length < 0 || static_cast<size_t>(length) >= size) path[0] = '\0';
}

void TransferFilePath(const char* directory, const char* name, char* path, size_t size) {
  char szDirectory[kTransferPathSize];
  TransferDirectoryPath(directory, szDirectory, sizeof szDirectory);
  const int length = szDirectory[0] == '\0' ? -1 : std::snprintf(path, size, "%s/%s", szDirectory, name);
  if (length < 0 || static_cast<size_t>(length) >= size) path[0] = '\0';
}

bool RemoveTransferDirectory() {
  // Without a name there is nothing to remove: the path would be the art
  // directory's own.
  const bool named = szTransferDir[0] != '\0';
  char szPath[kTransferPathSize];
  TransferDirectoryPath(szTransferDir, szPath, sizeof szPath);
  szTransferDir[0] = '\0';
  ChangeToArtDirectory();
  const bool removed = !named || (szPath[0] != '\0' && RemoveTransferDirectoryAt(szPath, nTransferLockHandle));
  if (nTransferLockHandle >= 0) close(nTransferLockHandle);
  nTransferLockHandle = -1;
  return removed;
}

