// Opening, reading and replacing the catalogue file.
#include "app/store/mx_catstore.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "door/drivers/whole_io.h"
#include "door/drivers/file_system.h"

namespace {

// Replaces the catalogue without writing into it: the records go to a separate file, which is
// synced, read back, compared and then renamed over the catalogue. The source is walked twice, to
// write and to verify, so it must give the same bytes after each Rewind. Writing, verifying and
// installing each report the step that failed, and the next begins only after kDone. The other
// functions open, read and stamp the catalogue in place.
constexpr size_t kPathSize = 4096;  // PATH_MAX on Linux

// Picks up errno as it stands, so nothing that may change it can come between the failing call and
// this one.
ReplaceResult Failed(ReplaceStep step) { return ReplaceResult{step, errno}; }

// Closes fd, keeping the errno of the failure that came before.
void CloseQuietly(int fd) {
  const int saved = errno;
  door::files().Close(fd);
  errno = saved;
}

// Only these errors let the backup fall back to a rename; another link error ends the replacement
// with the catalogue still in place.
bool HardLinksUnsupported(int error) { return error == EPERM || error == ENOTSUP || error == EOPNOTSUPP || error == ENOSYS; }

// Writes the records of source to the new file path; the bytes written in
// *written.
ReplaceResult WriteReplacement(const char* path, RecordSource& source, const mode_t* mode, off_t* written) {
  // A file left by an earlier run has to go first, since O_EXCL refuses an existing name. ENOENT
  // is the usual case.
  if (door::files().Unlink(path) != 0 && errno != ENOENT) return Failed(ReplaceStep::kCreate);
  const int fd = door::files().Open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) return Failed(ReplaceStep::kCreate);
  // fchmod sets the mode exactly, while the one given to Open is cut by the umask.
  if (mode != nullptr && fchmod(fd, *mode) != 0) {
    // The umask's default stays; the content is what matters.
  }
  std::vector<uint8_t> chunk(kChunkRecords * kRecordSize);
  source.Rewind();
  off_t at = 0;
  for (size_t count = source.Next(chunk.data(), chunk.size()); count > 0; count = source.Next(chunk.data(), chunk.size())) {
    if (!door::WriteFullyAt(fd, chunk.data(), count, at)) {
      CloseQuietly(fd);
      return Failed(ReplaceStep::kWrite);
    }
    at += static_cast<off_t>(count);
  }
  // The data must be on disk before the rename, or a crash could leave the catalogue's name on a
  // file with missing content.
  if (door::files().Sync(fd) != 0) {
    CloseQuietly(fd);
    return Failed(ReplaceStep::kWrite);
  }
  // Close can still report a delayed write error, so its result counts here.
  if (door::files().Close(fd) != 0) return Failed(ReplaceStep::kWrite);
  *written = at;
  return ReplaceResult{ReplaceStep::kDone, 0};
}

// Reads the new file back and compares it with source, record for record.
ReplaceResult VerifyReplacement(const char* path, RecordSource& source, off_t written) {
  const int fd = door::files().Open(path, O_RDONLY | O_NOFOLLOW | O_CLOEXEC, 0);
  if (fd < 0) return Failed(ReplaceStep::kReadBack);
  struct stat status {};
  // The loop below reads only as far as the source goes; the size test is what catches extra bytes
  // at the end.
  if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || status.st_size != written) {
    CloseQuietly(fd);
    return ReplaceResult{ReplaceStep::kMismatch, 0};
  }
  std::vector<uint8_t> expected(kChunkRecords * kRecordSize);
  std::vector<uint8_t> stored(expected.size());
  source.Rewind();
  off_t at = 0;
  for (size_t count = source.Next(expected.data(), expected.size()); count > 0;
       count = source.Next(expected.data(), expected.size())) {
    if (!door::ReadFullyAt(fd, stored.data(), count, at)) {
      CloseQuietly(fd);
      return Failed(ReplaceStep::kReadBack);
    }
    if (std::memcmp(stored.data(), expected.data(), count) != 0) {
      CloseQuietly(fd);
      return ReplaceResult{ReplaceStep::kMismatch, 0};
    }
    at += static_cast<off_t>(count);
  }
  door::files().Close(fd);  // read only: nothing of the file depends on it
  return ReplaceResult{ReplaceStep::kDone, 0};
}

// Makes the catalogue the backup (when keepBackup) and puts the new file in
// its place.
ReplaceResult InstallReplacement(const CataloguePaths& at, const char* replacement, bool keepBackup) {
  bool renamedAway = false;
  char backup[kPathSize];
  CatalogueHomePath(at, kBackupName, backup, sizeof backup);
  if (keepBackup) {
    // Link fails on an existing name, so the old backup is removed first.
    if (door::files().Unlink(backup) != 0 && errno != ENOENT) return Failed(ReplaceStep::kBackup);
    // A link leaves the catalogue under its own name throughout. The rename fallback leaves that
    // name empty until the new file is installed.
    if (door::files().Link(at.datFile, backup) != 0) {
      if (!HardLinksUnsupported(errno) || door::files().Rename(at.datFile, backup) != 0) {
        return Failed(ReplaceStep::kBackup);
      }
      renamedAway = true;
    }
  }
  // The rename swaps the name in one step; a linked backup still holds the old content.
  if (door::files().Rename(replacement, at.datFile) != 0) {
    // Taken before the rename back, which could overwrite errno.
    const ReplaceResult failed = Failed(ReplaceStep::kInstall);
    if (renamedAway && door::files().Rename(backup, at.datFile) != 0) {
      // Nothing more can be done; the backup keeps the catalogue.
    }
    return failed;
  }
  return ReplaceResult{ReplaceStep::kDone, 0};
}

// Makes the rename itself durable.
void SyncHomeDirectory(const CataloguePaths& at) {
  const int dir = door::files().Open(at.homeDir[0] != '\0' ? at.homeDir : ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
  if (dir < 0) return;
  if (door::files().Sync(dir) != 0) {
    // The data itself is on disk already.
  }
  door::files().Close(dir);
}

}  // namespace

// The two parts are joined with no separator, so a non-empty homeDir must end in a slash. A path
// that does not fit becomes empty rather than cut, so no other file is opened by mistake.
void CatalogueHomePath(const CataloguePaths& at, const char* name, char* path, size_t size) {
  const int made = std::snprintf(path, size, "%s%s", at.homeDir, name);
  if (made < 0 || static_cast<size_t>(made) >= size) path[0] = '\0';
}

// An incomplete record at the end is not counted: two and a half records give 2.
size_t WholeRecords(off_t size) { return size > 0 ? static_cast<size_t>(size) / kRecordSize : 0; }

// O_NONBLOCK keeps the open from waiting on a FIFO under this name. The caller owns the descriptor
// after kOpened; otherwise it is negative.
CatalogueOpen OpenCatalogueFile(const CataloguePaths& at, int flags, int* fd) {
  *fd = door::files().Open(at.datFile, flags | O_NONBLOCK | O_CLOEXEC, 0666);
  if (*fd < 0) return errno == ENOENT ? CatalogueOpen::kMissing : CatalogueOpen::kFailed;
  struct stat status {};
  if (fstat(*fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    CloseQuietly(*fd);
    *fd = -1;
    return CatalogueOpen::kNotPlain;
  }
  return CatalogueOpen::kOpened;
}

bool ReadCatalogueRecords(int fd, size_t count, std::vector<uint8_t>& bytes) {
  bytes.resize(count * kRecordSize);
  return count == 0 || door::ReadFullyAt(fd, bytes.data(), bytes.size(), 0);
}

size_t EncodedRecords::Next(uint8_t* chunk, size_t size) {
  const size_t left = bytes_.size() - offset_;
  // Rounded down to whole records. A chunk smaller than one record gives 0, which callers take for
  // the end.
  const size_t count = (left < size ? left : size) / kRecordSize * kRecordSize;
  std::memcpy(chunk, bytes_.data() + offset_, count);
  offset_ += count;
  return count;
}

ReplaceResult ReplaceCatalogue(const CataloguePaths& at, CatalogueLock& lock, RecordSource& source, const mode_t* mode,
                               bool keepBackup) {
  char replacement[kPathSize];
  CatalogueHomePath(at, kReplacementName, replacement, sizeof replacement);
  // Comes before the first write, so the generation advances even when the replacement then fails.
  lock.AdvanceGeneration();
  off_t written = 0;
  ReplaceResult result = WriteReplacement(replacement, source, mode, &written);
  if (result.step == ReplaceStep::kDone) result = VerifyReplacement(replacement, source, written);
  if (result.step == ReplaceStep::kDone) result = InstallReplacement(at, replacement, keepBackup);
  if (result.step != ReplaceStep::kDone) {
    if (result.step != ReplaceStep::kCreate) door::files().Unlink(replacement);  // nothing of this run's is there otherwise
    return result;
  }
  // The new catalogue is already in place, so a failed directory sync does not change the result.
  SyncHomeDirectory(at);
  return result;
}

// Opens by name to stamp the file there now; a descriptor opened before a replacement still refers
// to the old one. A failed open gives a default stamp.
CatalogueStamp StampCatalogueByName(const CataloguePaths& at, const CatalogueLock& lock) {
  const int fd = door::files().Open(at.datFile, O_RDONLY | O_NONBLOCK | O_CLOEXEC, 0);
  if (fd < 0) return CatalogueStamp{};
  const CatalogueStamp stamp = lock.Stamp(fd);
  door::files().Close(fd);
  return stamp;
}
