// The accesses to the catalogue file: load, append, counter update in place,
// rewrite with backup, duplicate scan.
#include "app/mx_datfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "app/murantix.h"
#include "app/mx_config.h"
#include "app/mx_list.h"
#include "app/store/mx_catstore.h"
#include "door/drivers/whole_io.h"
#include "door/drivers/file_system.h"

// The stamp of the catalogue as this node last read or wrote it; not valid
// before the first load.
CatalogueStamp LastSeenCatalogue;

namespace {

constexpr char kNoCatalogueMessage[] = "  Sorry.  No Ansis to be viewed.  Complain to the sysop  ";
constexpr char kOpenFailedMessage[] = "Error opening file MURANTIX.DAT.  Murantix quits in confusion!";
constexpr char kRenameFailedMessage[] = "  Unable to rename original  file.  Murantix is puzzled!  ";
constexpr char kRewriteFailedMessage[] = " Unable to rewrite original file.  Murantix quits in disgust  ";

int nCatalogueHandle = -1;  // the catalogue, while an access runs
CatalogueLock gCatalogueLock;  // held while an access runs

// Closes the catalogue streams on every way out of an access.
struct CatalogueAccess {
  explicit CatalogueAccess(CatalogueLockMode mode) { gCatalogueLock.Take(ConfiguredCatalogue(), mode); }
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

bool ReadRecords(int fd, size_t count, std::vector<uint8_t>& bytes) { return ReadCatalogueRecords(fd, count, bytes); }

// Opens the catalogue under the lock already held; -1 when it is not there
// as a plain file or cannot be opened.
int OpenCatalogue(int flags) {
  OpenCatalogueFile(ConfiguredCatalogue(), flags, &nCatalogueHandle);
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

// --- Rewrite ---

// Applies this node's edits and deletions to the file's current records.
void ApplyThisNodesChanges(std::vector<uint8_t>& bytes, const std::vector<std::string>& deletedNames) {
  RecordIndex index(&bytes);
  for (const std::string& name : deletedNames) {
    const long i = index.Take(name.c_str(), index.Count());
    if (i >= 0) index.Remove(static_cast<size_t>(i));
  }
  size_t position = 0;
  uint8_t edited[kRecordSize];
  for (DescriptionEntry* e = FirstListEntry; e != nullptr; e = NextListEntry(e), ++position) {
    if (!EntryEdited(e)) continue;
    const long i = index.Take(EntryRecord(e).szFileName, position);
    if (i < 0) continue;  // deleted on another node meanwhile
    EncodeRecord(EntryRecord(e), edited);
    uint8_t* record = index.At(static_cast<size_t>(i));
    std::memcpy(record + kOffsetDescription, edited + kOffsetDescription, kDescriptionField);
    std::memcpy(record + kOffsetMinBaud, edited + kOffsetMinBaud, 2);
  }
  index.Compact();
}

// Where the records of the replacement come from: the file's records with
// this node's changes applied (a merge, see EncodedRecords), or the list
// itself, a chunk at a time so that no second copy of the catalogue is
// made. Each entry is written as its decoded record encodes: the text fields
// up to their NUL, zero after it.
class ListRecords final : public RecordSource {
 public:
  size_t Next(uint8_t* chunk, size_t size) override {
    size_t filled = 0;
    for (; pNextEntry_ != nullptr && filled + kRecordSize <= size; pNextEntry_ = NextListEntry(pNextEntry_)) {
      EncodeRecord(EntryRecord(pNextEntry_), chunk + filled);
      filled += kRecordSize;
    }
    return filled;
  }
  void Rewind() override { pNextEntry_ = FirstListEntry; }

 private:
  DescriptionEntry* pNextEntry_ = FirstListEntry;
};

// A failed replacement leaves the catalogue as it was; the message tells
// whether the old catalogue could not become the backup or the new one could
// not be written.
[[noreturn]] void ReplacementFatal(ReplaceStep step) {
  CatalogueFatal(step == ReplaceStep::kBackup ? kRenameFailedMessage : kRewriteFailedMessage);
}

// --- Counter update ---

int16_t StoredDownloads(const uint8_t* record) {
  return static_cast<int16_t>(record[kOffsetDownloads] | record[kOffsetDownloads + 1] << 8);
}

// Raises the stored counter of one record and writes only those two bytes.
bool RaiseStoredCounter(uint8_t* record, size_t index, DescriptionEntry* entry) {
  const int raise = EntryDownloads(entry) - EntryDownloadsBase(entry);
  const auto stored = static_cast<int16_t>(StoredDownloads(record) + raise);
  record[kOffsetDownloads] = static_cast<uint8_t>(static_cast<uint16_t>(stored));
  record[kOffsetDownloads + 1] = static_cast<uint8_t>(static_cast<uint16_t>(stored) >> 8);
  const off_t offset = static_cast<off_t>(index * kRecordSize + kOffsetDownloads);
  if (!door::WriteFullyAt(nCatalogueHandle, record + kOffsetDownloads, 2, offset)) return false;
  SetEntryDownloads(entry, stored);
  SetEntryDownloadsBase(entry, stored);
  return true;
}

}  // namespace

size_t LoadCatalogue(RecordRoom room) {
  CatalogueAccess access(CatalogueLockMode::kShared);
  if (OpenCatalogue(O_RDONLY) < 0) CatalogueFatal(kNoCatalogueMessage);
  const CatalogueStamp stamp = gCatalogueLock.Stamp(nCatalogueHandle);
  const size_t count = WholeRecords(stamp.size);
  uint8_t* into = room(count);
  // Half a catalogue must never pass for the whole: a later rewrite would
  // write the half back.
  if (count != 0 && !door::ReadFullyAt(nCatalogueHandle, into, count * kRecordSize, 0)) {
    CatalogueFatal(kNoCatalogueMessage);
  }
  LastSeenCatalogue = stamp;
  return count;
}

namespace {

// The append itself, on the catalogue opened for it under the exclusive
// lock; false when the record could not be written (nothing of it stays).
bool AppendToOpenCatalogue() {
  const CatalogueStamp before = gCatalogueLock.Stamp(nCatalogueHandle);
  const bool listInStep = nDescriptionsRead != 0 && SameCatalogue(before, LastSeenCatalogue);
  const off_t end = static_cast<off_t>(WholeRecords(before.size) * kRecordSize);
  gCatalogueLock.AdvanceGeneration();
  if (end != before.size && door::files().Truncate(nCatalogueHandle, end) != 0) return false;
  uint8_t record[kRecordSize];
  EncodeRecord(AnsiFile, record);
  if (!door::WriteFullyAt(nCatalogueHandle, record, kRecordSize, end)) {
    if (door::files().Truncate(nCatalogueHandle, end) != 0) {
      // The next append cuts the partial record off.
    }
    return false;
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
  if (listInStep) LastSeenCatalogue = gCatalogueLock.Stamp(nCatalogueHandle);
  return true;
}

// The duplicate scan on the open catalogue.
// A read that fails reports the name as taken: an upload is then refused
// rather than put over catalogued art.
bool OpenCatalogueHasFileName(const char* name) {
  std::vector<uint8_t> chunk(kChunkRecords * kRecordSize);
  for (off_t at = 0;;) {
    ssize_t got;
    do {
      got = door::files().ReadAt(nCatalogueHandle, chunk.data(), chunk.size(), at);
    } while (got < 0 && errno == EINTR);
    if (got < 0) return true;
    if (got == 0) return false;
    const size_t whole = static_cast<size_t>(got) / kRecordSize;
    for (size_t i = 0; i < whole; ++i) {
      if (RecordHasFileName(chunk.data() + i * kRecordSize, name)) return true;
    }
    if (static_cast<size_t>(got) < chunk.size()) return false;
    at += got;
  }
}

}  // namespace

void AppendDescription() {
  CatalogueAccess access(CatalogueLockMode::kExclusive);
  if (OpenCatalogue(O_RDWR | O_CREAT) < 0 || !AppendToOpenCatalogue()) CatalogueFatal(kOpenFailedMessage);
}

NewArtResult AppendNewArtDescription(const NewArtPlacement& placement) {
  CatalogueAccess access(CatalogueLockMode::kExclusive);
  if (OpenCatalogue(O_RDWR | O_CREAT) < 0) CatalogueFatal(kOpenFailedMessage);
  if (OpenCatalogueHasFileName(AnsiFile.szFileName)) return NewArtResult::kNameTaken;
  const NewArtResult placed = placement.place(AnsiFile.szFileName);
  if (placed == NewArtResult::kAdded && !AppendToOpenCatalogue()) {
    // No file in the gallery that its entry does not describe.
    placement.takeBack(AnsiFile.szFileName);
    CatalogueFatal(kOpenFailedMessage);
  }
  return placed;
}

int UpdateDownloadCounts() {
  CatalogueAccess access(CatalogueLockMode::kExclusive);
  if (OpenCatalogue(O_RDWR) < 0) CatalogueFatal(kOpenFailedMessage);
  const CatalogueStamp before = gCatalogueLock.Stamp(nCatalogueHandle);
  const bool listInStep = SameCatalogue(before, LastSeenCatalogue);
  const size_t count = WholeRecords(before.size);
  gCatalogueLock.AdvanceGeneration();

  // The whole file is read only when an entry is not at its position.
  std::vector<uint8_t> all;
  bool haveAll = false;
  RecordIndex index(&all);
  std::vector<size_t> takenByPosition;
  int raised = 0;
  size_t position = 0;
  for (DescriptionEntry* e = FirstListEntry; e != nullptr; e = NextListEntry(e), ++position) {
    if (!EntryTagged(e)) continue;
    uint8_t record[kRecordSize];
    if (position < count && door::ReadFullyAt(nCatalogueHandle, record, kRecordSize, static_cast<off_t>(position * kRecordSize)) &&
        RecordHasFileName(record, EntryRecord(e).szFileName)) {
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
    const long i = index.Take(EntryRecord(e).szFileName, count);
    if (i >= 0 && RaiseStoredCounter(index.At(static_cast<size_t>(i)), static_cast<size_t>(i), e)) ++raised;
  }
  if (listInStep) LastSeenCatalogue = gCatalogueLock.Stamp(nCatalogueHandle);
  return raised;
}

int RewriteDescriptions(const std::vector<std::string>& deletedNames, DescriptionEntry** ppKeep) {
  CatalogueAccess access(CatalogueLockMode::kExclusive);
  // Without a catalogue to make the backup of, nothing is touched.
  if (OpenCatalogue(O_RDONLY) < 0) CatalogueFatal(kRenameFailedMessage);
  const CatalogueStamp now = gCatalogueLock.Stamp(nCatalogueHandle);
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

  EncodedRecords merged(bytes);
  ListRecords list;
  const ReplaceResult replaced = ReplaceCatalogue(ConfiguredCatalogue(), gCatalogueLock, merge ? static_cast<RecordSource&>(merged) : list, &mode, true);
  if (replaced.step != ReplaceStep::kDone) ReplacementFatal(replaced.step);
  if (merge) {
    SyncListWithRecords(bytes.data(), bytes.size() / kRecordSize, ppKeep);
  } else {
    MarkAllListEntriesWritten();
  }
  LastSeenCatalogue = StampCatalogueByName(ConfiguredCatalogue(), gCatalogueLock);
  return merge ? 1 : 0;
}

// A catalogue that is there but cannot be read reports the name as taken:
// an upload is then refused rather than put over catalogued art.
int CatalogueHasFileName(const char* name) {
  CatalogueAccess access(CatalogueLockMode::kShared);
  switch (OpenCatalogueFile(ConfiguredCatalogue(), O_RDONLY, &nCatalogueHandle)) {
    case CatalogueOpen::kOpened:
      break;
    case CatalogueOpen::kMissing:
      return 0;
    case CatalogueOpen::kNotPlain:
    case CatalogueOpen::kFailed:
      return 1;
  }
  return OpenCatalogueHasFileName(name) ? 1 : 0;
}

void CloseCatalogueStreams() {
  if (nCatalogueHandle >= 0) door::files().Close(nCatalogueHandle);
  nCatalogueHandle = -1;
  gCatalogueLock.Release();
}
