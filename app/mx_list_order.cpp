// Sorting the list's positions by a key taken from each record: a stable
// radix sort on the key's bytes, which takes the same time whatever the
// names and dates look like, and only over the bytes that differ somewhere.
#include "app/mx_list_order.h"

#include <array>
#include <cstddef>
#include <cstring>
#include <memory>
#include <new>

#include "app/mx_list.h"
#include "app/mx_text_fold.h"

namespace {

// A sort item: the key's bytes most significant first, the position last.
template <size_t kKeyBytes>
struct Keyed {
  std::array<uint8_t, kKeyBytes> key;
  uint32_t position;
};

// The least significant byte first, so each pass keeps the order of the
// passes before it; equal keys stay in catalogue order.
template <size_t kKeyBytes>
bool RadixSort(std::unique_ptr<Keyed<kKeyBytes>[]>& items, size_t count) {
  std::unique_ptr<Keyed<kKeyBytes>[]> other(new (std::nothrow) Keyed<kKeyBytes>[count]);
  if (!other) return false;
  // The digits' counts do not depend on the order, so one pass counts all.
  std::vector<std::array<size_t, 256>> counts(kKeyBytes);
  for (auto& c : counts) c.fill(0);
  for (size_t i = 0; i < count; ++i) {
    for (size_t b = 0; b < kKeyBytes; ++b) ++counts[b][items[i].key[b]];
  }
  for (size_t b = kKeyBytes; b-- > 0;) {
    std::array<size_t, 256>& c = counts[b];
    bool allSame = false;
    for (size_t d = 0; d < 256; ++d) allSame = allSame || c[d] == count;
    if (allSame) continue;
    size_t start = 0;
    for (size_t d = 0; d < 256; ++d) {
      const size_t n = c[d];
      c[d] = start;
      start += n;
    }
    for (size_t i = 0; i < count; ++i) other[c[items[i].key[b]]++] = items[i];
    items.swap(other);
  }
  return true;
}

void PutBig(uint8_t* at, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) at[i] = static_cast<uint8_t>(value >> (8 * (bytes - 1 - i)));
}

// The name folded to lower case, cut to the 12 characters a name can have.
void NameKey(const DescriptionEntry* entry, uint8_t* key) {
  const uint8_t* name = entry->bytes + kOffsetFileName;
  bool ended = false;
  for (int i = 0; i < kFileNameField - 1; ++i) {
    ended = ended || name[i] == 0;
    key[i] = ended ? 0 : FoldCase(name[i]);
  }
}

// The date added in time order, newest smallest: the year is stored modulo
// 128 and counted from 1980 (60), the year DOS dates begin.
void NewestKey(const DescriptionEntry* entry, uint8_t* key) {
  const uint8_t* at = entry->bytes + kOffsetAdded;
  const uint32_t packed = static_cast<uint32_t>(at[0]) | static_cast<uint32_t>(at[1]) << 8 |
                          static_cast<uint32_t>(at[2]) << 16 | static_cast<uint32_t>(at[3]) << 24;
  const door::LocalTime when = UnpackAdded(packed);
  const uint32_t year = static_cast<uint32_t>(when.year + 128 - 60) % 128;
  const uint32_t time = year << 20 | static_cast<uint32_t>(when.month) << 16 | static_cast<uint32_t>(when.day) << 11 |
                        static_cast<uint32_t>(when.hour) << 6 | static_cast<uint32_t>(when.minute);
  PutBig(key, ~time, 4);
}

// The counter as a signed number, the largest smallest.
void MostDownloadedKey(const DescriptionEntry* entry, uint8_t* key) {
  const auto ascending = static_cast<uint16_t>(static_cast<uint16_t>(EntryDownloads(entry)) ^ 0x8000);
  PutBig(key, static_cast<uint16_t>(0xFFFF - ascending), 2);
}

template <size_t kKeyBytes>
bool SortBy(void (*keyOf)(const DescriptionEntry*, uint8_t*), std::vector<uint32_t>& positions) {
  const size_t count = ListEntryCount();
  std::unique_ptr<Keyed<kKeyBytes>[]> items(new (std::nothrow) Keyed<kKeyBytes>[count]);
  if (!items) return false;
  for (size_t i = 0; i < count; ++i) {
    keyOf(ListEntryAt(i), items[i].key.data());
    items[i].position = static_cast<uint32_t>(i);
  }
  if (!RadixSort<kKeyBytes>(items, count)) return false;
  positions.resize(count);
  for (size_t i = 0; i < count; ++i) positions[i] = items[i].position;
  return true;
}

}  // namespace

ListOrder NextListOrder(ListOrder order) {
  switch (order) {
    case ListOrder::kCatalogue: return ListOrder::kName;
    case ListOrder::kName: return ListOrder::kNewest;
    case ListOrder::kNewest: return ListOrder::kMostDownloaded;
    case ListOrder::kMostDownloaded: break;
  }
  return ListOrder::kCatalogue;
}

const char* ListOrderName(ListOrder order) {
  switch (order) {
    case ListOrder::kCatalogue: return "catalogue";
    case ListOrder::kName: return "name";
    case ListOrder::kNewest: return "newest first";
    case ListOrder::kMostDownloaded: return "most downloaded";
  }
  return "catalogue";
}

bool SortListPositions(ListOrder order, std::vector<uint32_t>& positions) {
  positions.clear();
  // Positions are 32 bits: a catalogue beyond that (420 GB) stays as it is.
  if (ListEntryCount() > UINT32_MAX) return false;
  bool sorted = true;
  switch (order) {
    case ListOrder::kCatalogue: return true;
    case ListOrder::kName: sorted = SortBy<kFileNameField - 1>(NameKey, positions); break;
    case ListOrder::kNewest: sorted = SortBy<4>(NewestKey, positions); break;
    case ListOrder::kMostDownloaded: sorted = SortBy<2>(MostDownloadedKey, positions); break;
  }
  if (!sorted) positions.clear();
  return sorted;
}
