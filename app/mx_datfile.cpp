// The accesses to the catalogue file: load, append, counter update in place,
// rewrite with backup, duplicate scan.
#include "app/mx_datfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "app/murantix.h"
#include "app/mx_config.h"
#include "app/mx_datlock.h"
#include "app/mx_list.h"
#include "app/mx_fdio.h"
#include "door/drivers/file_system.h"

int nRewriteCrashStepForTest;
int nRewriteStepsTaken;

namespace {

constexpr char kNoCatalogueMessage[] = "  Sorry.  No Ansis to be viewed.  Complain to the sysop  ";
constexpr char kOpenFailedMessage[] = "Error opening file MURANTIX.DAT.  Murantix quits in confusion!";
constexpr char kRenameFailedMessage[] = "  Unable to rename original  file.  Murantix is puzzled!  ";
constexpr char kRewriteFailedMessage[] = " Unable to rewrite original file.  Murantix quits in disgust  ";

constexpr size_t kChunkRecords = 1024;  // records moved per read or write
constexpr size_t kPathSize = kConfigTextSize + 16;

int nCatalogueHandle = -1;                  // the catalogue or its replacement, while an access runs
char szPendingReplacement[kPathSize];       // a replacement not yet renamed into place

// Closes the catalogue streams on every way out of an access.
struct CatalogueAccess {
  explicit CatalogueAccess(CatalogueLockMode mode) { LockCatalogue(mode); }
  ~CatalogueAccess() { CloseCatalogueStreams(); }
  CatalogueAccess(const CatalogueAccess&) = delete;
  CatalogueAccess& operator=(const CatalogueAccess&) = delete;
};

// Releases the file and the lock before the fatal message waits for a key,
// so other nodes are not held up by it.
[[noreturn]] void CatalogueFatal(const char* message) {
  CloseCatalogueStreams();
  ExitOnError(message);
}

void HomePath(char (&path)[kPathSize], const char* name) { std::snprintf(path, sizeof path, "%s%s", szAnsiBaseDir, name); }

size_t WholeRecords(off_t size) { return size > 0 ? static_cast<size_t>(size) / kRecordSize : 0; }

// Reads the first count records of fd; false on a read error.
bool ReadRecords(int fd, size_t count, std::vector<uint8_t>& bytes) {
  bytes.resize(count * kRecordSize);
  return count == 0 || ReadFullyAt(fd, bytes.data(), bytes.size(), 0);
}

// Opens the catalogue under the lock already held. Only a plain file is a
// catalogue: a directory of that name opens for reading here but reads as
// nothing, which would pass for an empty gallery.
int OpenCatalogue(int flags) {
  nCatalogueHandle = door::files().Open(szAnsiDatFile, flags | O_CLOEXEC, 0666);
  struct stat status {};
  if (nCatalogueHandle >= 0 && (fstat(nCatalogueHandle, &status) != 0 || !S_ISREG(status.st_mode))) {
    door::files().Close(nCatalogueHandle);
    nCatalogueHandle = -1;
  }
  return nCatalogueHandle;
}

// Finds records by file name in a copy of the file's records, preferring the
// record at a given position; each record is handed out once.
class RecordIndex {
 public:
  explicit RecordIndex(std::vector<uint8_t>* bytes) : bytes_(bytes), used_(bytes->size() / kRecordSize, 0) {}
  size_t Count() const { return used_.size(); }
  uint8_t* At(size_t i) { return bytes_->data() + i * kRecordSize; }
  // The first unused record named name, trying position hint first; -1 when none.
  long Take(const char* name, size_t hint) {
    if (hint < Count() && used_[hint] == 0 && RecordHasFileName(At(hint), name)) return Use(hint);
    if (!indexed_) BuildIndex();
    auto found = byName_.find(name);
    if (found == byName_.end()) return -1;
    for (uint32_t i : found->second) {
      if (used_[i] == 0) return Use(i);
    }
    return -1;
  }
  void Remove(size_t i) { used_[i] = 2; }
  // Marks a record handed out by position outside Take.
  void MarkTaken(size_t i) {
    if (i < Count()) used_[i] = 1;
  }
  // Drops the removed records from the bytes.
  void Compact() {
    size_t out = 0;
    for (size_t i = 0; i < Count(); ++i) {
      if (used_[i] == 2) continue;
      if (out != i) std::memmove(At(out), At(i), kRecordSize);
      ++out;
    }
    bytes_->resize(out * kRecordSize);
  }

 private:
  long Use(size_t i) {
    used_[i] = 1;
    return static_cast<long>(i);
  }
  void BuildIndex() {
    DescriptionRecord record;
    for (size_t i = 0; i < Count(); ++i) {
      DecodeRecord(At(i), record);
      byName_[record.szFileName].push_back(static_cast<uint32_t>(i));
    }
    indexed_ = true;
  }
  std::vector<uint8_t>* bytes_;
  std::vector<uint8_t> used_;  // 0 free, 1 handed out, 2 removed
  std::unordered_map<std::string, std::vector<uint32_t>> byName_;
  bool indexed_ = false;
};

// --- Rewrite steps ---

// Counts one step of the rewrite; the test seam ends the process there.
void RewriteStep() {
  ++nRewriteStepsTaken;
  if (nRewriteCrashStepForTest != 0 && nRewriteStepsTaken == nRewriteCrashStepForTest) raise(SIGKILL);
}

// Applies this node's edits and deletions to the file's current records.
void ApplyThisNodesChanges(std::vector<uint8_t>& bytes, const std::vector<std::string>& deletedNames) {
  RecordIndex index(&bytes);
  for (const std::string& name : deletedNames) {
    const long i = index.Take(name.c_str(), index.Count());
    if (i >= 0) index.Remove(static_cast<size_t>(i));
  }
  size_t position = 0;
  uint8_t edited[kRecordSize];
  for (DescriptionEntry* e = FirstListEntry; e != nullptr; e = e->pNext, ++position) {
    if (e->bEdited == 0) continue;
    const long i = index.Take(e->Record.szFileName, position);
    if (i < 0) continue;  // deleted on another node meanwhile
    EncodeRecord(e->Record, edited);
    uint8_t* record = index.At(static_cast<size_t>(i));
    std::memcpy(record + kOffsetDescription, edited + kOffsetDescription, kDescriptionField);
    std::memcpy(record + kOffsetMinBaud, edited + kOffsetMinBaud, 2);
  }
  index.Compact();
}

// Where the records of the replacement come from: the file's records with
// this node's changes applied (a merge), or the list itself, encoded a chunk
// at a time so that no second copy of the catalogue is made.
struct ReplacementSource {
  const std::vector<uint8_t>* pMerged;  // null: the list
  DescriptionEntry* pNextEntry;
  size_t nOffset;

  // Up to a chunk of records into chunk; the bytes put there, 0 at the end.
  size_t Next(std::vector<uint8_t>& chunk) {
    if (pMerged != nullptr) {
      const size_t count = pMerged->size() - nOffset < chunk.size() ? pMerged->size() - nOffset : chunk.size();
      std::memcpy(chunk.data(), pMerged->data() + nOffset, count);
      nOffset += count;
      return count;
    }
    size_t filled = 0;
    for (; pNextEntry != nullptr && filled + kRecordSize <= chunk.size(); pNextEntry = pNextEntry->pNext) {
      EncodeRecord(pNextEntry->Record, chunk.data() + filled);
      filled += kRecordSize;
    }
    return filled;
  }
};

// Writes the replacement next to the catalogue and flushes it to disk; the
// catalogue is untouched if anything fails.
void WriteReplacement(ReplacementSource source, mode_t mode) {
  HomePath(szPendingReplacement, "Murantix.new");
  RewriteStep();
  nCatalogueHandle = door::files().Open(szPendingReplacement, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (nCatalogueHandle < 0) {
    szPendingReplacement[0] = '\0';
    CatalogueFatal(kRewriteFailedMessage);
  }
  if (fchmod(nCatalogueHandle, mode) != 0) {
    // The umask's default stays; the content is what matters.
  }
  std::vector<uint8_t> chunk(kChunkRecords * kRecordSize);
  off_t at = 0;
  for (size_t count = source.Next(chunk); count > 0; count = source.Next(chunk)) {
    RewriteStep();
    if (!WriteFullyAt(nCatalogueHandle, chunk.data(), count, at)) CatalogueFatal(kRewriteFailedMessage);
    at += static_cast<off_t>(count);
  }
  RewriteStep();
  if (door::files().Sync(nCatalogueHandle) != 0) CatalogueFatal(kRewriteFailedMessage);
  RewriteStep();
  const int closed = door::files().Close(nCatalogueHandle);
  nCatalogueHandle = -1;
  if (closed != 0) CatalogueFatal(kRewriteFailedMessage);
}

bool HardLinksUnsupported(int error) { return error == EPERM || error == ENOTSUP || error == EOPNOTSUPP || error == ENOSYS; }

// Makes the catalogue the backup and puts the replacement in its place. The
// catalogue's name is never without a complete file: the backup is a second
// name for the old file, and the rename replaces it atomically. Only where
// the file system has no hard links is the old file renamed away first.
void InstallReplacement() {
  char backup[kPathSize];
  HomePath(backup, "mxansdat.bak");
  RewriteStep();
  door::files().Unlink(backup);
  RewriteStep();
  bool renamedAway = false;
  if (door::files().Link(szAnsiDatFile, backup) != 0) {
    if (!HardLinksUnsupported(errno) || door::files().Rename(szAnsiDatFile, backup) != 0) CatalogueFatal(kRenameFailedMessage);
    renamedAway = true;
  }
  RewriteStep();
  if (door::files().Rename(szPendingReplacement, szAnsiDatFile) != 0) {
    if (renamedAway && door::files().Rename(backup, szAnsiDatFile) != 0) {
      // Nothing more can be done; the backup keeps the catalogue.
    }
    CatalogueFatal(kRewriteFailedMessage);
  }
  szPendingReplacement[0] = '\0';
}

// Makes the rename itself durable.
void SyncHomeDirectory() {
  RewriteStep();
  const int dir = door::files().Open(szAnsiBaseDir[0] != '\0' ? szAnsiBaseDir : ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
  if (dir < 0) return;
  if (door::files().Sync(dir) != 0) {
    // The data itself is on disk already.
  }
  door::files().Close(dir);
}

// Takes the new catalogue's stamp by name, under the lock still held.
void RememberCatalogue() {
  const int fd = door::files().Open(szAnsiDatFile, O_RDONLY | O_CLOEXEC, 0);
  if (fd < 0) {
    LastSeenCatalogue = CatalogueStamp{};
    return;
  }
  LastSeenCatalogue = StampCatalogue(fd);
  door::files().Close(fd);
}

void MarkListWritten() {
  for (DescriptionEntry* e = FirstListEntry; e != nullptr; e = e->pNext) {
    e->nDownloadsBase = e->Record.nDownloads;
    e->bEdited = 0;
  }
}

// --- Counter update ---

int16_t StoredDownloads(const uint8_t* record) {
  return static_cast<int16_t>(record[kOffsetDownloads] | record[kOffsetDownloads + 1] << 8);
}

// Raises the stored counter of one record and writes only those two bytes.
bool RaiseStoredCounter(uint8_t* record, size_t index, DescriptionEntry* entry) {
  const int raise = entry->Record.nDownloads - entry->nDownloadsBase;
  const auto stored = static_cast<int16_t>(StoredDownloads(record) + raise);
  record[kOffsetDownloads] = static_cast<uint8_t>(static_cast<uint16_t>(stored));
  record[kOffsetDownloads + 1] = static_cast<uint8_t>(static_cast<uint16_t>(stored) >> 8);
  const off_t offset = static_cast<off_t>(index * kRecordSize + kOffsetDownloads);
  if (!WriteFullyAt(nCatalogueHandle, record + kOffsetDownloads, 2, offset)) return false;
  entry->Record.nDownloads = stored;
  entry->nDownloadsBase = stored;
  return true;
}

}  // namespace

void LoadCatalogue(RecordSink take, RecordCountSink expect) {
  CatalogueAccess access(CatalogueLockMode::kShared);
  if (OpenCatalogue(O_RDONLY) < 0) CatalogueFatal(kNoCatalogueMessage);
  const CatalogueStamp stamp = StampCatalogue(nCatalogueHandle);
  const size_t count = WholeRecords(stamp.size);
  if (expect != nullptr) expect(count);
  std::vector<uint8_t> chunk(kChunkRecords * kRecordSize);
  for (size_t done = 0; done < count;) {
    const size_t n = count - done < kChunkRecords ? count - done : kChunkRecords;
    if (!ReadFullyAt(nCatalogueHandle, chunk.data(), n * kRecordSize, static_cast<off_t>(done * kRecordSize))) break;
    for (size_t i = 0; i < n; ++i) take(chunk.data() + i * kRecordSize);
    done += n;
  }
  LastSeenCatalogue = stamp;
}

void AppendDescription() {
  CatalogueAccess access(CatalogueLockMode::kExclusive);
  if (OpenCatalogue(O_RDWR | O_CREAT) < 0) CatalogueFatal(kOpenFailedMessage);
  const CatalogueStamp before = StampCatalogue(nCatalogueHandle);
  const bool listInStep = nDescriptionsRead != 0 && SameCatalogue(before, LastSeenCatalogue);
  const off_t end = static_cast<off_t>(WholeRecords(before.size) * kRecordSize);
  AdvanceCatalogueGeneration();
  if (end != before.size && door::files().Truncate(nCatalogueHandle, end) != 0) CatalogueFatal(kOpenFailedMessage);
  uint8_t record[kRecordSize];
  EncodeRecord(AnsiFile, record);
  if (!WriteFullyAt(nCatalogueHandle, record, kRecordSize, end)) {
    if (door::files().Truncate(nCatalogueHandle, end) != 0) {
      // The next append cuts the partial record off.
    }
    CatalogueFatal(kOpenFailedMessage);
  }
  if (nDescriptionsRead != 0) {
    DescriptionEntry* entry = GetNewListEntry();
    if (entry != nullptr) {
      SetEntryFromRecord(entry, AnsiFile);
      InsertAfterListEntry(entry, LastListEntry);
    } else {
      // The record is in the file already: free the list (tags go with it)
      // and let the next listing reload it from the file instead of ending
      // the session here.
      DeleteAllListEntrys();
      nDescriptionsRead = 0;
      nTagged = 0;
    }
  }
  if (listInStep) LastSeenCatalogue = StampCatalogue(nCatalogueHandle);
}

int UpdateDownloadCounts() {
  CatalogueAccess access(CatalogueLockMode::kExclusive);
  if (OpenCatalogue(O_RDWR) < 0) CatalogueFatal(kOpenFailedMessage);
  const CatalogueStamp before = StampCatalogue(nCatalogueHandle);
  const bool listInStep = SameCatalogue(before, LastSeenCatalogue);
  const size_t count = WholeRecords(before.size);
  AdvanceCatalogueGeneration();

  // The whole file is read only when an entry is not at its position.
  std::vector<uint8_t> all;
  bool haveAll = false;
  RecordIndex index(&all);
  std::vector<size_t> takenByPosition;
  int raised = 0;
  size_t position = 0;
  for (DescriptionEntry* e = FirstListEntry; e != nullptr; e = e->pNext, ++position) {
    if (e->bTagged == 0) continue;
    uint8_t record[kRecordSize];
    if (position < count && ReadFullyAt(nCatalogueHandle, record, kRecordSize, static_cast<off_t>(position * kRecordSize)) &&
        RecordHasFileName(record, e->Record.szFileName)) {
      if (RaiseStoredCounter(record, position, e)) ++raised;
      if (haveAll) {
        std::memcpy(index.At(position), record, kRecordSize);
        index.MarkTaken(position);
      } else {
        takenByPosition.push_back(position);
      }
      continue;
    }
    if (!haveAll) {
      if (!ReadRecords(nCatalogueHandle, count, all)) continue;
      index = RecordIndex(&all);
      for (size_t taken : takenByPosition) index.MarkTaken(taken);
      haveAll = true;
    }
    const long i = index.Take(e->Record.szFileName, count);
    if (i >= 0 && RaiseStoredCounter(index.At(static_cast<size_t>(i)), static_cast<size_t>(i), e)) ++raised;
  }
  if (listInStep) LastSeenCatalogue = StampCatalogue(nCatalogueHandle);
  return raised;
}

int RewriteDescriptions(const std::vector<std::string>& deletedNames, DescriptionEntry** ppKeep) {
  CatalogueAccess access(CatalogueLockMode::kExclusive);
  nRewriteStepsTaken = 0;
  // Without a catalogue to make the backup of, nothing is touched.
  if (OpenCatalogue(O_RDONLY) < 0) CatalogueFatal(kRenameFailedMessage);
  const CatalogueStamp now = StampCatalogue(nCatalogueHandle);
  struct stat status {};
  const mode_t mode = fstat(nCatalogueHandle, &status) == 0 ? (status.st_mode & 0777) : 0644;
  const bool merge = !SameCatalogue(now, LastSeenCatalogue);
  std::vector<uint8_t> bytes;
  if (merge) {
    if (!ReadRecords(nCatalogueHandle, WholeRecords(now.size), bytes)) CatalogueFatal(kRenameFailedMessage);
    ApplyThisNodesChanges(bytes, deletedNames);
  }
  door::files().Close(nCatalogueHandle);
  nCatalogueHandle = -1;

  AdvanceCatalogueGeneration();
  WriteReplacement(ReplacementSource{merge ? &bytes : nullptr, FirstListEntry, 0}, mode);
  InstallReplacement();
  SyncHomeDirectory();
  if (merge) {
    SyncListWithRecords(bytes.data(), bytes.size() / kRecordSize, ppKeep);
  } else {
    MarkListWritten();
  }
  RememberCatalogue();
  return merge ? 1 : 0;
}

int CatalogueHasFileName(const char* name) {
  CatalogueAccess access(CatalogueLockMode::kShared);
  if (OpenCatalogue(O_RDONLY) < 0) return 0;
  std::vector<uint8_t> chunk(kChunkRecords * kRecordSize);
  for (off_t at = 0;;) {
    ssize_t got;
    do {
      got = door::files().ReadAt(nCatalogueHandle, chunk.data(), chunk.size(), at);
    } while (got < 0 && errno == EINTR);
    if (got <= 0) return 0;
    const size_t whole = static_cast<size_t>(got) / kRecordSize;
    for (size_t i = 0; i < whole; ++i) {
      if (RecordHasFileName(chunk.data() + i * kRecordSize, name)) return 1;
    }
    if (static_cast<size_t>(got) < chunk.size()) return 0;
    at += got;
  }
}

void CloseCatalogueStreams() {
  if (nCatalogueHandle >= 0) door::files().Close(nCatalogueHandle);
  nCatalogueHandle = -1;
  if (szPendingReplacement[0] != '\0') door::files().Unlink(szPendingReplacement);
  szPendingReplacement[0] = '\0';
  UnlockCatalogue();
}
