// The catalogue store: opening, reading and replacing Murantix.dat, the one
// implementation the door and murantix-catalogue share. Callers hold the
// catalogue lock (mx_datlock.h) around every call: shared to read, exclusive
// to write.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "app/store/mx_datlock.h"
#include "app/store/mx_record.h"

inline constexpr size_t kChunkRecords = 1024;  // records moved per read or write

// Names in the home directory beside the catalogue.
inline constexpr char kReplacementName[] = "Murantix.new";
inline constexpr char kBackupName[] = "mxansdat.bak";

// Where a catalogue lives: its file, and the home directory (empty for the
// working directory, else ending in a separator) that holds its lock file,
// its replacement while one is written, and its backup. The store keeps no
// paths of its own: every call is given them.
struct CataloguePaths {
  const char* datFile;
  const char* homeDir;
};

// The path of name in the home directory, for opening and for messages;
// empty (so that nothing opens) when it does not fit.
void CatalogueHomePath(const CataloguePaths& at, const char* name, char* path, size_t size);

size_t WholeRecords(off_t size);

enum class CatalogueOpen { kOpened, kMissing, kNotPlain, kFailed };

// Opens the catalogue with flags (O_CLOEXEC added) and puts the descriptor
// in *fd. Only a plain file is a catalogue: a directory of that name opens
// for reading but reads as nothing, which would pass for an empty gallery,
// and a pipe is never waited on. errno tells why it failed.
CatalogueOpen OpenCatalogueFile(const CataloguePaths& at, int flags, int* fd);

// Reads the first count records of fd; false on a read error.
bool ReadCatalogueRecords(int fd, size_t count, std::vector<uint8_t>& bytes);

// The records a replacement is made of, handed out a chunk at a time: once
// to write them and once more to compare what reads back.
class RecordSource {
 public:
  virtual ~RecordSource() = default;
  // Up to size bytes of whole records into chunk; the bytes put there, 0
  // at the end.
  virtual size_t Next(uint8_t* chunk, size_t size) = 0;
  // Starts again at the first record.
  virtual void Rewind() = 0;
};

// Records already encoded, one after another.
class EncodedRecords final : public RecordSource {
 public:
  explicit EncodedRecords(const std::vector<uint8_t>& bytes) : bytes_(bytes) {}
  size_t Next(uint8_t* chunk, size_t size) override;
  void Rewind() override { offset_ = 0; }

 private:
  const std::vector<uint8_t>& bytes_;
  size_t offset_ = 0;
};

// Where a replacement stopped.
enum class ReplaceStep {
  kDone,
  kCreate,    // Murantix.new could not be made
  kWrite,     // writing, flushing or closing it failed
  kReadBack,  // it could not be read back
  kMismatch,  // it did not read back as written
  kBackup,    // the old backup could not be removed or the new one made
  kInstall,   // the rename over the catalogue failed
};

struct ReplaceResult {
  ReplaceStep step;
  int nErrno;  // of the call that failed
};

// Replaces the catalogue with the records of source, under the exclusive
// lock held: counts one more write in the lock file; writes Murantix.new afresh
// (a file left by an earlier crash removed first; created exclusively, so a
// link planted there is never followed) with mode when given, and flushes
// it; reads it back and compares it with source; with keepBackup makes the
// catalogue mxansdat.bak as a second name for it (renamed away only where
// the file system has no hard links); renames Murantix.new over the
// catalogue and flushes the directory. The catalogue's name never lacks a
// complete file: whatever fails, the catalogue is as it was and
// Murantix.new is gone.
ReplaceResult ReplaceCatalogue(const CataloguePaths& at, CatalogueLock& lock, RecordSource& source, const mode_t* mode,
                               bool keepBackup);

// The stamp of the catalogue as it now is, opened by name under the lock
// still held; not valid when it cannot be opened.
CatalogueStamp StampCatalogueByName(const CataloguePaths& at, const CatalogueLock& lock);
