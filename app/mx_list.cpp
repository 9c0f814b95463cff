// The catalogue list: its array of records, the operations on it and its
// loading.
#include "app/mx_list.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "app/murantix.h"
#include "app/mx_advice.h"
#include "app/mx_list_marks.h"
#include "app/mx_list_memory.h"
#include "app/store/mx_datlock.h"

DescriptionEntry* FirstListEntry;
DescriptionEntry* LastListEntry;
int16_t nDescriptionsRead;
int16_t nTagged;
DescriptionRecord AnsiFile;

namespace {

bool AnyRoom(size_t /*entries*/) { return true; }

}  // namespace

bool (*ListHasRoomFor)(size_t entries) = AnyRoom;

namespace {

constexpr char kNoMemoryMessage[] = "  Not enough memory for the catalogue.  Murantix gives up!  ";
// Room added when an append finds the array full: an eighth more, at least
// this many entries, so appends seldom move the array.
constexpr size_t kLeastGrowth = 256;

DescriptionEntry* pEntries;  // see mx_list_memory.h
size_t nEntries;
size_t nCapacity;
EntryMarks gMarks;
DescriptionEntry gNewEntry;  // the entry GetNewListEntry hands out, until it is inserted

void RefreshEnds() {
  FirstListEntry = nEntries == 0 ? nullptr : pEntries;
  LastListEntry = nEntries == 0 ? nullptr : pEntries + nEntries - 1;
}

bool InList(const DescriptionEntry* entry) {
  return entry != nullptr && nEntries != 0 && entry >= pEntries && entry < pEntries + nEntries;
}

// Makes the array hold capacity entries; false when there is no memory.
bool Reallocate(size_t capacity) {
  if (capacity > SIZE_MAX / sizeof(DescriptionEntry)) return false;
  void* grown = ResizeListMemory(pEntries, nCapacity * sizeof(DescriptionEntry), capacity * sizeof(DescriptionEntry));
  if (grown == nullptr) return false;
  pEntries = static_cast<DescriptionEntry*>(grown);
  nCapacity = capacity;
  RefreshEnds();
  return true;
}

// Room for entries entries in all; exact asks for no more than that.
bool MakeRoomFor(size_t entries, bool exact) {
  if (!ListHasRoomFor(entries)) return false;
  if (entries <= nCapacity) return true;
  if (!exact) {
    const size_t growth = nCapacity / 8 > kLeastGrowth ? nCapacity / 8 : kLeastGrowth;
    if (nCapacity <= SIZE_MAX - growth && nCapacity + growth > entries && Reallocate(nCapacity + growth)) return true;
  }
  return Reallocate(entries);
}

int16_t Little16(const uint8_t* at) { return static_cast<int16_t>(at[0] | at[1] << 8); }

void PutLittle16(uint8_t* at, int16_t value) {
  at[0] = static_cast<uint8_t>(static_cast<uint16_t>(value));
  at[1] = static_cast<uint8_t>(static_cast<uint16_t>(value) >> 8);
}

// Puts a copy of entry's bytes in at position.
DescriptionEntry* InsertAt(const DescriptionEntry* entry, size_t position) {
  const DescriptionEntry bytes = *entry;
  if (!MakeRoomFor(nEntries + 1, false)) ExitOnListMemory();
  std::memmove(pEntries + position + 1, pEntries + position, (nEntries - position) * sizeof(DescriptionEntry));
  pEntries[position] = bytes;
  gMarks.Opened(position);
  ++nEntries;
  RefreshEnds();
  return pEntries + position;
}

// Room for count records after the entries there are, for the load.
uint8_t* RoomForLoad(size_t count) {
  if (nEntries > SIZE_MAX - count || !MakeRoomFor(nEntries + count, true)) ExitOnListMemory();
  return count == 0 ? nullptr : pEntries[nEntries].bytes;
}

// --- Bringing the list up to date from the file's records ---

std::string_view NameOf(const uint8_t* record) {
  const char* field = reinterpret_cast<const char*>(record + kOffsetFileName);
  return std::string_view(field, strnlen(field, kFileNameField - 1));
}

// Which occurrence of its name the entry at position is: 0 for the first.
size_t RankOfName(size_t position) {
  const std::string_view name = NameOf(pEntries[position].bytes);
  size_t rank = 0;
  for (size_t i = 0; i < position; ++i) rank += NameOf(pEntries[i].bytes) == name ? 1 : 0;
  return rank;
}

// The position of the rank-th record named name among records; -1 when
// there are fewer.
long NthRecordNamed(const uint8_t* records, size_t count, std::string_view name, size_t rank) {
  for (size_t i = 0; i < count; ++i) {
    if (NameOf(records + i * kRecordSize) == name && rank-- == 0) return static_cast<long>(i);
  }
  return -1;
}

// The old positions that matter to a sync, with where they end up.
struct Carried {
  size_t nOld;
  long nNew;  // -1: no record for it
  bool bTagged;
};

// Finds the new position of every carried entry in one pass over each array:
// only the carried entries' names are counted.
void MatchCarried(std::vector<Carried>& carried, const uint8_t* records, size_t count) {
  struct NameState {
    size_t nOldSeen = 0;
    size_t nNewSeen = 0;
    std::vector<std::pair<size_t, Carried*>> wanted;  // rank, entry
  };
  std::unordered_map<std::string_view, NameState> names;
  for (Carried& c : carried) names[NameOf(pEntries[c.nOld].bytes)];
  size_t next = 0;  // carried is sorted by old position
  for (size_t i = 0; i < nEntries && next < carried.size(); ++i) {
    auto found = names.find(NameOf(pEntries[i].bytes));
    if (found == names.end()) continue;
    const size_t rank = found->second.nOldSeen++;
    if (carried[next].nOld == i) found->second.wanted.emplace_back(rank, &carried[next++]);
  }
  for (size_t i = 0; i < count; ++i) {
    auto found = names.find(NameOf(records + i * kRecordSize));
    if (found == names.end()) continue;
    const size_t rank = found->second.nNewSeen++;
    for (auto& [wantedRank, c] : found->second.wanted) {
      if (wantedRank == rank) c->nNew = static_cast<long>(i);
    }
  }
}

// Where *ppKeep's entry (old position keep, gone) leaves the caller: the
// first old entry after it that has a record, else before it.
long SurvivorNear(size_t keep, const uint8_t* records, size_t count) {
  for (size_t i = keep + 1; i < nEntries; ++i) {
    const long at = NthRecordNamed(records, count, NameOf(pEntries[i].bytes), RankOfName(i));
    if (at >= 0) return at;
  }
  for (size_t i = keep; i-- > 0;) {
    const long at = NthRecordNamed(records, count, NameOf(pEntries[i].bytes), RankOfName(i));
    if (at >= 0) return at;
  }
  return -1;
}

}  // namespace

DescriptionEntry* GetFirstListEntry() { return FirstListEntry; }
DescriptionEntry* GetLastListEntry() { return LastListEntry; }

DescriptionEntry* NextListEntry(const DescriptionEntry* entry) {
  return InList(entry) && entry + 1 < pEntries + nEntries ? const_cast<DescriptionEntry*>(entry + 1) : nullptr;
}

DescriptionEntry* PreviousListEntry(const DescriptionEntry* entry) {
  return InList(entry) && entry > pEntries ? const_cast<DescriptionEntry*>(entry - 1) : nullptr;
}

size_t ListEntryCount() { return nEntries; }

size_t ListEntryPosition(const DescriptionEntry* entry) { return static_cast<size_t>(entry - pEntries); }

DescriptionEntry* ListEntryAt(size_t position) { return position < nEntries ? pEntries + position : nullptr; }

DescriptionEntry* GetNewListEntry() {
  if (nEntries == SIZE_MAX || !MakeRoomFor(nEntries + 1, false)) return nullptr;
  gNewEntry = DescriptionEntry{};
  return &gNewEntry;
}

void ForgetNewListEntryForTest() { gNewEntry = DescriptionEntry{}; }

DescriptionEntry* InsertAfterListEntry(DescriptionEntry* entry, DescriptionEntry* anchor) {
  return InsertAt(entry, InList(anchor) ? ListEntryPosition(anchor) + 1 : nEntries);
}

DescriptionEntry* InsertBeforeListEntry(DescriptionEntry* entry, DescriptionEntry* anchor) {
  return InsertAt(entry, InList(anchor) ? ListEntryPosition(anchor) : 0);
}

DescriptionEntry* DeleteListEntry(DescriptionEntry* entry) {
  if (!InList(entry)) return nullptr;
  const size_t position = ListEntryPosition(entry);
  std::memmove(pEntries + position, pEntries + position + 1, (nEntries - position - 1) * sizeof(DescriptionEntry));
  gMarks.Closed(position);
  --nEntries;
  RefreshEnds();
  return ListEntryAt(position);
}

void DeleteAllListEntrys() {
  FreeListMemory(pEntries, nCapacity * sizeof(DescriptionEntry));
  pEntries = nullptr;
  nEntries = nCapacity = 0;
  gMarks.Clear();
  RefreshEnds();
}

void ReadDescriptions() {
  if (access(szAnsiDatFile, R_OK) != 0) {
    AdviseOnStderr("cannot read the catalogue %s (%s); check MurantixHomeDirectory in Murantix.cfg, or add art with "
                   "murantix-catalogue add",
                   szAnsiDatFile, std::strerror(errno));
  }
  const size_t count = LoadCatalogue(RoomForLoad);
  nEntries += count;
  RefreshEnds();
  // The last record read stays in the record buffer, as when each record
  // passed through it.
  if (count != 0) AnsiFile = EntryRecord(LastListEntry);
  nDescriptionsRead = 1;
}

DescriptionRecord EntryRecord(const DescriptionEntry* entry) {
  DescriptionRecord record;
  DecodeRecord(entry->bytes, record);
  return record;
}

void SetEntryRecord(DescriptionEntry* entry, const DescriptionRecord& record) {
  SetEntryDownloads(entry, record.nDownloads);
  EncodeRecord(record, entry->bytes);
}

bool EntryHasFileName(const DescriptionEntry* entry, const char* name) { return NameOf(entry->bytes) == name; }

int16_t EntryDownloads(const DescriptionEntry* entry) { return Little16(entry->bytes + kOffsetDownloads); }

void SetEntryDownloads(DescriptionEntry* entry, int16_t downloads) {
  if (InList(entry) && !gMarks.Has(ListEntryPosition(entry), kMarkBase) && downloads != EntryDownloads(entry)) {
    gMarks.SetBase(ListEntryPosition(entry), EntryDownloads(entry));
  }
  PutLittle16(entry->bytes + kOffsetDownloads, downloads);
}

uint16_t EntryMinBaud(const DescriptionEntry* entry) {
  return static_cast<uint16_t>(Little16(entry->bytes + kOffsetMinBaud));
}

bool EntryTagged(const DescriptionEntry* entry) {
  return InList(entry) && gMarks.Has(ListEntryPosition(entry), kMarkTagged);
}

void SetEntryTagged(DescriptionEntry* entry, bool tagged) {
  if (InList(entry)) gMarks.Set(ListEntryPosition(entry), kMarkTagged, tagged);
}

bool EntryEdited(const DescriptionEntry* entry) {
  return InList(entry) && gMarks.Has(ListEntryPosition(entry), kMarkEdited);
}

void SetEntryEdited(DescriptionEntry* entry, bool edited) {
  if (InList(entry)) gMarks.Set(ListEntryPosition(entry), kMarkEdited, edited);
}

int16_t EntryDownloadsBase(const DescriptionEntry* entry) {
  const EntryMark* mark = InList(entry) ? gMarks.Find(ListEntryPosition(entry)) : nullptr;
  return mark != nullptr && (mark->nFlags & kMarkBase) != 0 ? mark->nDownloadsBase : EntryDownloads(entry);
}

void SetEntryDownloadsBase(DescriptionEntry* entry, int16_t base) {
  if (!InList(entry)) return;
  if (base == EntryDownloads(entry)) {
    gMarks.Set(ListEntryPosition(entry), kMarkBase, false);
  } else {
    gMarks.SetBase(ListEntryPosition(entry), base);
  }
}

void UntagAllListEntries() { gMarks.ClearAll(kMarkTagged); }

void MarkAllListEntriesWritten() { gMarks.ClearAll(kMarkBase | kMarkEdited); }

void SetEntryFromRecord(DescriptionEntry* entry, const DescriptionRecord& record) {
  EncodeRecord(record, entry->bytes);
  if (!InList(entry)) return;
  gMarks.Set(ListEntryPosition(entry), kMarkTagged | kMarkEdited | kMarkBase, false);
}

void SyncListWithRecords(const uint8_t* records, size_t count, DescriptionEntry** ppKeep) {
  std::vector<Carried> carried;
  for (size_t position : gMarks.PositionsWith(kMarkTagged)) carried.push_back(Carried{position, -1, true});
  const bool keepGiven = ppKeep != nullptr && InList(*ppKeep);
  const size_t keep = keepGiven ? ListEntryPosition(*ppKeep) : 0;
  if (keepGiven && !gMarks.Has(keep, kMarkTagged)) {
    carried.push_back(Carried{keep, -1, false});
    std::sort(carried.begin(), carried.end(), [](const Carried& a, const Carried& b) { return a.nOld < b.nOld; });
  }
  MatchCarried(carried, records, count);
  long keptAt = -1;
  for (const Carried& c : carried) {
    if (c.bTagged && c.nNew < 0) --nTagged;
    if (keepGiven && c.nOld == keep) keptAt = c.nNew >= 0 ? c.nNew : SurvivorNear(keep, records, count);
  }

  auto* replaced =
      static_cast<DescriptionEntry*>(count == 0 ? nullptr : ResizeListMemory(nullptr, 0, count * sizeof(DescriptionEntry)));
  if (count != 0 && replaced == nullptr) ExitOnListMemory();
  if (count != 0) std::memcpy(replaced, records, count * sizeof(DescriptionEntry));
  FreeListMemory(pEntries, nCapacity * sizeof(DescriptionEntry));
  pEntries = replaced;
  nEntries = nCapacity = count;
  gMarks.Clear();
  for (const Carried& c : carried) {
    if (c.bTagged && c.nNew >= 0) gMarks.Set(static_cast<size_t>(c.nNew), kMarkTagged, true);
  }
  RefreshEnds();
  // The records pass through the record buffer, as when each was read.
  if (count != 0) DecodeRecord(records + (count - 1) * kRecordSize, AnsiFile);
  if (ppKeep != nullptr) *ppKeep = keptAt >= 0 ? ListEntryAt(static_cast<size_t>(keptAt)) : nullptr;
}

void ExitOnListMemory() {
  CloseCatalogueStreams();
  ExitOnError(kNoMemoryMessage);
}
