// Advisory locking of the catalogue.
//
// Scheme: one stable companion file, "Murantix.lck" in the home directory,
// carries the lock for the catalogue, its backup and the replacement file.
// Readers (load, duplicate scan) take it shared, writers (append, counter
// update, rewrite) exclusive, with open-file-description locks
// (F_OFD_SETLKW: per open file, not per process, released when the
// descriptor closes or the process dies, never inherited by child programs
// thanks to O_CLOEXEC). The catalogue itself is opened by name only after the
// lock is held. The rewrite replaces the catalogue by rename, so a lock on
// the catalogue's own inode would not do: a node waiting on the old inode
// would, once let in, write into the file that just became the backup.
// The lock file is never replaced, so whoever holds it sees the current file.
//
// The lock file also holds an 8-byte little-endian write counter that every
// writer raises before it writes. A node remembers the counter together with
// the file's device, inode, size and modification time when it reads or
// writes the file; if any of them differs later, the file changed meanwhile.
//
// When the lock file cannot be made (a read-only home directory) the
// accesses run unlocked, as a single node always did.
#include "app/store/mx_datlock.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "app/store/mx_catstore.h"
#include "door/drivers/file_system.h"

bool CatalogueLock::ReadGeneration(uint64_t* generation) const {
  uint8_t bytes[8] = {};
  const ssize_t got = door::files().ReadAt(fd_, bytes, sizeof bytes, 0);
  *generation = 0;
  if (got != static_cast<ssize_t>(sizeof bytes)) return got >= 0;
  for (int i = 7; i >= 0; --i) *generation = *generation << 8 | bytes[i];
  return true;
}

void CatalogueLock::Take(const CataloguePaths& at, CatalogueLockMode mode) {
  Release();
  char path[4096];
  CatalogueHomePath(at, "Murantix.lck", path, sizeof path);
  fd_ = door::files().Open(path, O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (fd_ < 0) return;
  struct flock lock {};
  lock.l_type = mode == CatalogueLockMode::kShared ? F_RDLCK : F_WRLCK;
  lock.l_whence = SEEK_SET;
  lock.l_start = 0;
  lock.l_len = 0;
  while (fcntl(fd_, F_OFD_SETLKW, &lock) != 0) {
    if (errno != EINTR) {
      // Locks not supported here: carry on unlocked.
      Release();
      return;
    }
  }
}

void CatalogueLock::Release() {
  if (fd_ >= 0) door::files().Close(fd_);
  fd_ = -1;
}

void CatalogueLock::AdvanceGeneration() {
  if (fd_ < 0) return;
  uint64_t generation = 0;
  // A counter that cannot be read is left as it is rather than started
  // again from one, which could repeat a value another node remembers.
  if (!ReadGeneration(&generation)) return;
  ++generation;
  uint8_t bytes[8];
  for (int i = 0; i < 8; ++i) bytes[i] = static_cast<uint8_t>(generation >> (8 * i));
  if (door::files().WriteAt(fd_, bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) {
    // The stat part of the stamp still tells a change apart.
  }
}

CatalogueStamp CatalogueLock::Stamp(int fd) const {
  CatalogueStamp stamp{};
  struct stat status {};
  if (fstat(fd, &status) != 0) return stamp;
  stamp.bValid = true;
  if (fd_ >= 0) ReadGeneration(&stamp.nGeneration);
  stamp.dev = status.st_dev;
  stamp.ino = status.st_ino;
  stamp.size = status.st_size;
  stamp.mtime = status.st_mtim;
  return stamp;
}

bool SameCatalogue(const CatalogueStamp& a, const CatalogueStamp& b) {
  return a.bValid && b.bValid && a.nGeneration == b.nGeneration && a.dev == b.dev && a.ino == b.ino &&
         a.size == b.size && a.mtime.tv_sec == b.mtime.tv_sec && a.mtime.tv_nsec == b.mtime.tv_nsec;
}
