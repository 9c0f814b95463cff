// Locking the catalogue among the nodes that share it, and the cheap test
// whether it changed since this node last read or wrote it.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <ctime>

enum class CatalogueLockMode { kShared, kExclusive };

// What identifies the catalogue's content as this node saw it.
struct CatalogueStamp {
  bool bValid;
  uint64_t nGeneration;  // write counter kept in the lock file
  dev_t dev;
  ino_t ino;
  off_t size;
  timespec mtime;
};

struct CataloguePaths;

// The catalogue lock among the nodes that share a catalogue, held from Take
// until Release or the object's end.
class CatalogueLock {
 public:
  CatalogueLock() = default;
  CatalogueLock(const CataloguePaths& at, CatalogueLockMode mode) { Take(at, mode); }
  ~CatalogueLock() { Release(); }
  CatalogueLock(const CatalogueLock&) = delete;
  CatalogueLock& operator=(const CatalogueLock&) = delete;

  // Takes the lock (its file in the home directory), waiting for other
  // nodes as long as needed; a lock already held is let go first.
  void Take(const CataloguePaths& at, CatalogueLockMode mode);
  // Lets it go (closing the lock file).
  void Release();
  // Counts one more write; call under the exclusive lock before writing.
  void AdvanceGeneration();
  // The stamp of the open catalogue descriptor fd under this lock.
  CatalogueStamp Stamp(int fd) const;

 private:
  bool ReadGeneration(uint64_t* generation) const;

  int fd_ = -1;  // the lock file, while held
};

bool SameCatalogue(const CatalogueStamp& a, const CatalogueStamp& b);
