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

// The stamp of the file as this node last read or wrote it; not valid before
// the first load.
extern CatalogueStamp LastSeenCatalogue;

struct CataloguePaths;

// Takes the catalogue lock (its file in the home directory), waiting for
// other nodes as long as needed.
void LockCatalogue(const CataloguePaths& at, CatalogueLockMode mode);
// Releases it (closing the lock file).
void UnlockCatalogue();
// Counts one more write; call under the exclusive lock before writing.
void AdvanceCatalogueGeneration();
// The stamp of the open catalogue descriptor fd under the current lock.
CatalogueStamp StampCatalogue(int fd);
bool SameCatalogue(const CatalogueStamp& a, const CatalogueStamp& b);
