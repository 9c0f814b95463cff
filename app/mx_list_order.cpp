// Sorting the list's positions by a key taken from each record: a stable
// radix sort on the key's digits, which takes the same time whatever the
// names and dates look like, and only over the bytes that differ somewhere.
#include "app/mx_list_order.h"

#include <array>
#include <cstddef>
#include <cstring>
#include <memory>
#include <new>
#include <utility>

#include "app/mx_list.h"
#include "app/mx_list_memory.h"
#include "app/mx_text_fold.h"

namespace {

// A sort item: the key's bytes most significant first, the position last.
template <size_t kKeyBytes>
struct Keyed {
  std::array<uint8_t, kKeyBytes> key;
  uint32_t position;
};

// Scratch memory for count items from the list's allocator: a large sort
// gets huge pages, so its pages cost little to fault in.
template <typename T>
class Scratch {
 public:
  explicit Scratch(size_t count) : bytes_(count * sizeof(T)) {
    if (count <= SIZE_MAX / sizeof(T)) memory_ = static_cast<T*>(ResizeListMemory(nullptr, 0, bytes_ == 0 ? 1 : bytes_));
  }
  ~Scratch() { FreeListMemory(memory_, bytes_ == 0 ? 1 : bytes_); }
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;
  explicit operator bool() const { return memory_ != nullptr; }
  T& operator[](size_t i) { return memory_[i]; }
  T* get() { return memory_; }
  void swap(Scratch& other) {
    std::swap(memory_, other.memory_);
    std::swap(bytes_, other.bytes_);
  }

 private:
  size_t bytes_;
  T* memory_ = nullptr;
};

constexpr size_t kDigitValues = 65536;  // a digit is two key bytes

template <size_t kKeyBytes>
uint32_t Digit(const Keyed<kKeyBytes>& item, size_t d) {
  return static_cast<uint32_t>(item.key[2 * d] << 8 | item.key[2 * d + 1]);
}

// The least significant digit first, so each pass keeps the order of the
// passes before it; equal keys stay in catalogue order.
template <size_t kKeyBytes>
bool RadixSort(Scratch<Keyed<kKeyBytes>>& items, size_t count) {
  static_assert(kKeyBytes % 2 == 0, "whole digits");
  constexpr size_t kDigits = kKeyBytes / 2;
  Scratch<Keyed<kKeyBytes>> other(count);
  std::unique_ptr<uint32_t[]> counts(new (std::nothrow) uint32_t[kDigits * kDigitValues]());
  if (!other || !counts) return false;
  // The digits' counts do not depend on the order, so one pass counts all.
  for (size_t i = 0; i < count; ++i) {
    for (size_t d = 0; d < kDigits; ++d) ++counts[d * kDigitValues + Digit(items[i], d)];
  }
  for (size_t d = kDigits; d-- > 0;) {
    uint32_t* c = counts.get() + d * kDigitValues;
    bool allSame = false;
    uint32_t start = 0;
    for (size_t v = 0; v < kDigitValues; ++v) {
      allSame = allSame || c[v] == count;
      const uint32_t n = c[v];
      c[v] = start;
      start += n;
    }
    if (allSame) continue;
    for (size_t i = 0; i < count; ++i) other[c[Digit(items[i], d)]++] = items[i];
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
  Scratch<Keyed<kKeyBytes>> items(count);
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
