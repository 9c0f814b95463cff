// The catalogue list operations and the loading of the list.
#include "app/mx_list.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <deque>
#include <new>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "app/murantix.h"
#include "app/mx_advice.h"
#include "app/store/mx_datlock.h"
#include "app/mx_list_blocks.h"

DescriptionEntry* FirstListEntry;
DescriptionEntry* LastListEntry;
int16_t nDescriptionsRead;
int16_t nTagged;
DescriptionRecord AnsiFile;
DescriptionEntry* (*NewListEntry)() = TakeListEntry;

namespace {

constexpr char kNoMemoryMessage[] = "  Not enough memory for the catalogue.  Murantix gives up!  ";

// Links entry as the only entry of an empty list.
void MakeSoleEntry(DescriptionEntry* entry) {
  entry->pPrev = nullptr;
  entry->pNext = nullptr;
  FirstListEntry = entry;
  LastListEntry = entry;
}

// Decodes a record read from the file straight into a new entry at the tail.
// Every field is written once: the entry is not zeroed first.
void AppendRecordToList(const uint8_t* record) {
  DescriptionEntry* entry = NewListEntry();
  if (entry == nullptr) ExitOnListMemory();
  DecodeRecord(record, entry->Record);
  entry->nDownloadsBase = entry->Record.nDownloads;
  entry->bTagged = 0;
  entry->bEdited = 0;
  InsertAfterListEntry(entry, LastListEntry);
}

// The entry that stays where *ppKeep pointed: the first surviving one after
// it, else before it, else none. Called before anything is freed.
DescriptionEntry* SurvivingNeighbour(DescriptionEntry* gone, const std::unordered_set<DescriptionEntry*>& kept) {
  for (DescriptionEntry* e = gone->pNext; e != nullptr; e = e->pNext) {
    if (kept.count(e) != 0) return e;
  }
  for (DescriptionEntry* e = gone->pPrev; e != nullptr; e = e->pPrev) {
    if (kept.count(e) != 0) return e;
  }
  return nullptr;
}

}  // namespace

DescriptionEntry* GetFirstListEntry() { return FirstListEntry; }
DescriptionEntry* GetLastListEntry() { return LastListEntry; }

DescriptionEntry* GetNewListEntry() {
  DescriptionEntry* entry = NewListEntry();
  if (entry != nullptr) *entry = DescriptionEntry{};
  return entry;
}

void InsertAfterListEntry(DescriptionEntry* entry, DescriptionEntry* anchor) {
  if (anchor == nullptr) {
    MakeSoleEntry(entry);
    return;
  }
  entry->pPrev = anchor;
  entry->pNext = anchor->pNext;
  anchor->pNext = entry;
  if (entry->pNext == nullptr) {
    LastListEntry = entry;
  } else {
    entry->pNext->pPrev = entry;
  }
}

void InsertBeforeListEntry(DescriptionEntry* entry, DescriptionEntry* anchor) {
  if (anchor == nullptr) {
    MakeSoleEntry(entry);
    return;
  }
  entry->pNext = anchor;
  entry->pPrev = anchor->pPrev;
  anchor->pPrev = entry;
  if (entry->pPrev == nullptr) {
    FirstListEntry = entry;
  } else {
    entry->pPrev->pNext = entry;
  }
}

void DeleteListEntry(DescriptionEntry* entry) {
  DescriptionEntry* before = entry->pPrev;
  DescriptionEntry* after = entry->pNext;
  if (before != nullptr) before->pNext = after;
  if (after != nullptr) after->pPrev = before;
  if (entry == FirstListEntry) FirstListEntry = after;
  if (entry == LastListEntry) LastListEntry = before;
  ReleaseListEntry(entry);
}

void DeleteAllListEntrys() {
  ReleaseAllListEntries();
  FirstListEntry = nullptr;
  LastListEntry = nullptr;
}

void ReadDescriptions() {
  if (access(szAnsiDatFile, R_OK) != 0) {
    AdviseOnStderr("cannot read the catalogue %s (%s); check MurantixHomeDirectory in Murantix.cfg, or add art with "
                   "murantix-catalogue add",
                   szAnsiDatFile, std::strerror(errno));
  }
  DescriptionEntry* const tailBefore = LastListEntry;
  LoadCatalogue(AppendRecordToList, ReserveListEntries);
  // The last record read stays in the record buffer, as when each record
  // passed through it.
  if (LastListEntry != tailBefore) AnsiFile = LastListEntry->Record;
  nDescriptionsRead = 1;
}

void SetEntryFromRecord(DescriptionEntry* entry, const DescriptionRecord& record) {
  entry->Record = record;
  entry->bTagged = 0;
  entry->nDownloadsBase = record.nDownloads;
  entry->bEdited = 0;
}

void SyncListWithRecords(const uint8_t* records, size_t count, DescriptionEntry** ppKeep) {
  std::unordered_map<std::string, std::deque<DescriptionEntry*>> byName;
  for (DescriptionEntry* e = FirstListEntry; e != nullptr; e = e->pNext) byName[e->Record.szFileName].push_back(e);

  std::vector<DescriptionEntry*> order;
  order.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    DecodeRecord(records + i * kRecordSize, AnsiFile);
    DescriptionEntry* entry = nullptr;
    auto found = byName.find(AnsiFile.szFileName);
    if (found != byName.end() && !found->second.empty()) {
      entry = found->second.front();
      found->second.pop_front();
    } else {
      entry = GetNewListEntry();
      if (entry == nullptr) ExitOnListMemory();
      entry->bTagged = 0;
    }
    const int8_t tagged = entry->bTagged;
    SetEntryFromRecord(entry, AnsiFile);
    entry->bTagged = tagged;
    order.push_back(entry);
  }

  const std::unordered_set<DescriptionEntry*> kept(order.begin(), order.end());
  if (ppKeep != nullptr && *ppKeep != nullptr && kept.count(*ppKeep) == 0) *ppKeep = SurvivingNeighbour(*ppKeep, kept);
  for (DescriptionEntry* e = FirstListEntry; e != nullptr;) {
    DescriptionEntry* next = e->pNext;
    if (kept.count(e) == 0) {
      if (e->bTagged != 0) --nTagged;
      ReleaseListEntry(e);
    }
    e = next;
  }
  FirstListEntry = LastListEntry = nullptr;
  for (DescriptionEntry* e : order) InsertAfterListEntry(e, LastListEntry);
}

void ExitOnListMemory() {
  CloseCatalogueStreams();
  ExitOnError(kNoMemoryMessage);
}

