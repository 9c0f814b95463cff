// Sorting the list's positions by a key taken from each record: a stable
// radix sort, which takes the same time whatever the names and dates look
// like. A first look over the list finds the values each key byte takes;
// each key is then packed to the bits those values need (a byte that is the
// same everywhere takes none) in 32-bit words, kept in arrays of their own
// beside the positions. The sort so moves few bytes an entry and needs
// little fresh scratch: 12 bytes an entry for names like A0000000.ANS, at
// most 28, where items of the whole key and the position took 32.
#include "app/mx_list_order.h"

#include <array>
#include <bit>
#include <cstddef>
#include <memory>
#include <new>
#include <utility>

#include "app/mx_list.h"
#include "app/mx_list_memory.h"
#include "app/mx_text_fold.h"

namespace {

constexpr size_t kMostKeyBytes = kFileNameField - 1;
// A byte packs to at most 8 bits and stays within one word, so four bytes
// at least share a word.
constexpr size_t kMostWords = (kMostKeyBytes + 3) / 4;
constexpr int kWordBits = 32;
// A digit's counts (8 KiB) stay in the first-level cache.
constexpr int kDigitBits = 11;
constexpr size_t kDigitValues = size_t{1} << kDigitBits;
constexpr size_t kMostDigits = kMostWords * ((kWordBits + kDigitBits - 1) / kDigitBits);

// A key: the bytes, most significant first, an entry is sorted by.
using KeyOf = void (*)(const DescriptionEntry*, uint8_t*);

void PutBig(uint8_t* at, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) at[i] = static_cast<uint8_t>(value >> (8 * (bytes - 1 - i)));
}

// The name folded to lower case, cut to the 12 characters a name can have.
void NameKey(const DescriptionEntry* entry, uint8_t* key) {
  const uint8_t* name = entry->bytes + kOffsetFileName;
  uint8_t before = 0xFF;  // all ones until the NUL, no branch on where it is
  for (int i = 0; i < kFileNameField - 1; ++i) {
    before &= static_cast<uint8_t>(-static_cast<int>(name[i] != 0));
    key[i] = FoldCase(name[i]) & before;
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

// An array of words of the sort's scratch, not initialised; false without
// the memory.
class Words {
 public:
  Words() = default;
  explicit Words(size_t count)
      : bytes_(count * sizeof(uint32_t)), words_(static_cast<uint32_t*>(NewScratchMemory(bytes_))) {}
  ~Words() { FreeScratchMemory(words_, bytes_); }
  Words(const Words&) = delete;
  Words& operator=(const Words&) = delete;
  Words(Words&& other) noexcept { *this = std::move(other); }
  Words& operator=(Words&& other) noexcept {
    std::swap(bytes_, other.bytes_);
    std::swap(words_, other.words_);
    return *this;
  }
  explicit operator bool() const { return words_ != nullptr; }
  uint32_t* get() const { return words_; }
  uint32_t& operator[](size_t i) const { return words_[i]; }

 private:
  size_t bytes_ = 0;
  uint32_t* words_ = nullptr;
};

// The values each key byte takes over the list: seen[byte][value] is 1.
using SeenValues = std::array<std::array<uint8_t, 256>, kMostKeyBytes>;

// How a key's bytes pack: each byte that differs somewhere becomes its
// value's rank among the values that byte takes, in as many bits as the
// ranks need, at a place in a word that keeps the order of the bytes. Word 0
// holds the least significant bits.
struct Packing {
  // A byte's rank already at its place in its word, by the byte's value.
  std::array<std::array<uint32_t, 256>, kMostKeyBytes> part{};
  std::array<uint8_t, kMostKeyBytes> column{};  // the bytes that differ, word by word
  std::array<size_t, kMostWords + 1> firstColumn{};  // word w packs columns firstColumn[w] on
  std::array<int, kMostWords> wordBits{};
  size_t words = 0;

  uint32_t Word(size_t w, const uint8_t* key) const {
    uint32_t packed = 0;
    for (size_t k = firstColumn[w]; k < firstColumn[w + 1]; ++k) packed |= part[k][key[column[k]]];
    return packed;
  }
};

// The key's bytes, kept in as many words as they fill (four a word, the
// first lowest) until they are packed.
template <size_t kKeyBytes>
constexpr size_t kRawWords = (kKeyBytes + 3) / 4;
using RawKeys = std::array<Words, kMostWords>;

uint32_t RawWord(const uint8_t* bytes) {
  return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
         static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

void PutRawWord(uint32_t word, uint8_t* bytes) {
  for (int b = 0; b < 4; ++b) bytes[b] = static_cast<uint8_t>(word >> (8 * b));
}

// The first look over the list: the values each key byte takes, and the
// keys kept in raw, so that packing them needs no second look at the
// records.
template <KeyOf keyOf, size_t kKeyBytes>
SeenValues SeeKeyValues(const DescriptionEntry* entries, size_t count, const RawKeys& raw) {
  SeenValues seen{};
  std::array<uint8_t, 4 * kRawWords<kKeyBytes>> key{};
  for (size_t i = 0; i < count; ++i) {
    keyOf(entries + i, key.data());
    for (size_t c = 0; c < kKeyBytes; ++c) seen[c][key[c]] = 1;
    for (size_t r = 0; r < kRawWords<kKeyBytes>; ++r) raw[r][i] = RawWord(key.data() + 4 * r);
  }
  return seen;
}

// Each raw key becomes its packed words, in the first of the same arrays:
// an entry's raw words are read before its packed ones are written, and
// there are never more packed words than raw ones.
template <size_t kKeyBytes>
void PackInPlace(const Packing& packing, const RawKeys& raw, size_t count) {
  static_assert(kRawWords<kKeyBytes> <= kMostWords, "the packed words fit where the raw ones were");
  std::array<uint8_t, 4 * kRawWords<kKeyBytes>> key{};
  for (size_t i = 0; i < count; ++i) {
    for (size_t r = 0; r < kRawWords<kKeyBytes>; ++r) PutRawWord(raw[r][i], key.data() + 4 * r);
    for (size_t w = 0; w < packing.words; ++w) raw[w][i] = packing.Word(w, key.data());
  }
}

Packing MakePacking(const SeenValues& seen, size_t keyBytes) {
  Packing p;
  size_t columns = 0;
  int used = 0;
  for (size_t c = keyBytes; c-- > 0;) {  // the least significant byte first
    std::array<uint32_t, 256> rank{};
    unsigned values = 0;
    for (size_t v = 0; v < 256; ++v) {
      rank[v] = values;
      values += seen[c][v];
    }
    const int bits = values < 2 ? 0 : std::bit_width(values - 1);
    if (bits == 0) continue;
    if (p.words == 0 || used + bits > kWordBits) {
      p.firstColumn[p.words++] = columns;
      used = 0;
    }
    for (size_t v = 0; v < 256; ++v) p.part[columns][v] = rank[v] << used;
    p.column[columns++] = static_cast<uint8_t>(c);
    used += bits;
    p.wordBits[p.words - 1] = used;
  }
  p.firstColumn[p.words] = columns;
  return p;
}

// A digit of the packed key: bits of one word. As a rank's bits all vary
// (every bit is set in some rank and clear in rank 0), no digit is the same
// in every entry, so every digit takes a pass.
struct Digit {
  size_t word;
  int shift;
  uint32_t mask;
};

struct Digits {
  std::array<Digit, kMostDigits> digit{};
  size_t count = 0;
};

// The least significant first: each word's bits in near-equal digits.
Digits MakeDigits(const Packing& p) {
  Digits d;
  for (size_t w = 0; w < p.words; ++w) {
    const int bits = p.wordBits[w];
    const int n = (bits + kDigitBits - 1) / kDigitBits;
    int shift = 0;
    for (int j = 0; j < n; ++j) {
      const int width = bits / n + (j < bits % n ? 1 : 0);
      d.digit[d.count++] = {w, shift, (uint32_t{1} << width) - 1};
      shift += width;
    }
  }
  return d;
}

bool LastDigitOfItsWord(const Digits& d, size_t i) {
  return i + 1 == d.count || d.digit[i + 1].word != d.digit[i].word;
}

uint32_t DigitOf(uint32_t word, const Digit& d) { return word >> d.shift & d.mask; }

// The arrays one pass reads or writes: the positions (null: catalogue
// order) and the key words still to come.
struct Arrays {
  uint32_t* positions = nullptr;
  std::array<uint32_t*, kMostWords> keys{};
};

// One stable counting pass on digit d: entries go to the places starts
// gives, in the order they come, with kMoved key words from carried on; the
// first pass takes the entries in catalogue order.
template <size_t kMoved, bool kFirst>
void ScatterMoving(const Digit& d, uint32_t* starts, size_t count, const Arrays& from, const Arrays& to,
                   size_t carried) {
  const uint32_t* key = from.keys[d.word];
  std::array<const uint32_t*, kMoved> in{};
  std::array<uint32_t*, kMoved> out{};
  for (size_t k = 0; k < kMoved; ++k) {
    in[k] = from.keys[carried + k];
    out[k] = to.keys[carried + k];
  }
  for (size_t i = 0; i < count; ++i) {
    const uint32_t at = starts[DigitOf(key[i], d)]++;
    to.positions[at] = kFirst ? static_cast<uint32_t>(i) : from.positions[i];
    for (size_t k = 0; k < kMoved; ++k) out[k][at] = in[k][i];
  }
}

template <bool kFirst>
void ScatterFrom(const Digit& d, uint32_t* starts, size_t count, const Arrays& from, const Arrays& to, size_t carried,
                 size_t words) {
  static_assert(kMostWords == 3, "one case for each number of words moved");
  switch (words - carried) {
    case 0: ScatterMoving<0, kFirst>(d, starts, count, from, to, carried); break;
    case 1: ScatterMoving<1, kFirst>(d, starts, count, from, to, carried); break;
    case 2: ScatterMoving<2, kFirst>(d, starts, count, from, to, carried); break;
    default: ScatterMoving<3, kFirst>(d, starts, count, from, to, carried); break;
  }
}

void Scatter(const Digit& d, uint32_t* starts, size_t count, const Arrays& from, const Arrays& to, size_t carried,
             size_t words) {
  if (from.positions == nullptr) {
    ScatterFrom<true>(d, starts, count, from, to, carried, words);
  } else {
    ScatterFrom<false>(d, starts, count, from, to, carried, words);
  }
}

void PutCatalogueOrder(std::vector<uint32_t>& positions, size_t count) {
  positions.resize(count);
  for (size_t i = 0; i < count; ++i) positions[i] = static_cast<uint32_t>(i);
}

// The list's positions sorted by the keys of kKeyBytes bytes keyOf gives, the
// least significant digit first, so each pass keeps the order of the passes
// before it and equal keys stay in catalogue order.
template <KeyOf keyOf, size_t kKeyBytes>
bool SortBy(std::vector<uint32_t>& positions) {
  const size_t count = ListEntryCount();
  if (count == 0) return true;
  RawKeys arrays;
  for (size_t r = 0; r < kRawWords<kKeyBytes>; ++r) {
    arrays[r] = Words(count);
    if (!arrays[r]) return false;
  }
  const Packing packing = MakePacking(SeeKeyValues<keyOf, kKeyBytes>(GetFirstListEntry(), count, arrays), kKeyBytes);
  if (packing.words == 0) {
    PutCatalogueOrder(positions, count);  // every key the same
    return true;
  }
  PackInPlace<kKeyBytes>(packing, arrays, count);
  const Digits digits = MakeDigits(packing);

  // The arrays the raw keys took beyond the packed ones serve first.
  size_t spare = packing.words;
  auto newArray = [&]() { return spare < kRawWords<kKeyBytes> ? std::move(arrays[spare++]) : Words(count); };
  // Each word but the first moves in every pass before its own last one;
  // the first only between its own digits. The last pass writes positions.
  std::array<Words, kMostWords> moved;
  Arrays from;
  Arrays to;
  for (size_t w = 0; w < packing.words; ++w) {
    from.keys[w] = arrays[w].get();
    if (w == 0 && LastDigitOfItsWord(digits, 0)) continue;
    moved[w] = newArray();
    if (!moved[w]) return false;
    to.keys[w] = moved[w].get();
  }
  Words otherPositions;
  if (digits.count > 1) {
    otherPositions = newArray();
    if (!otherPositions) return false;
  }
  std::unique_ptr<uint32_t[]> counts(new (std::nothrow) uint32_t[digits.count * kDigitValues]());
  if (!counts) return false;

  // The counts do not depend on the order, so they are taken before any pass.
  for (size_t j = 0; j < digits.count; ++j) {
    const Digit& d = digits.digit[j];
    uint32_t* c = counts.get() + j * kDigitValues;
    const uint32_t* word = arrays[d.word].get();
    for (size_t i = 0; i < count; ++i) ++c[DigitOf(word[i], d)];
    uint32_t start = 0;
    for (size_t v = 0; v < kDigitValues; ++v) {
      const uint32_t n = c[v];
      c[v] = start;
      start += n;
    }
  }

  positions.resize(count);
  for (size_t j = 0; j < digits.count; ++j) {
    const Digit& d = digits.digit[j];
    to.positions = (digits.count - 1 - j) % 2 == 0 ? positions.data() : otherPositions.get();
    const size_t carried = LastDigitOfItsWord(digits, j) ? d.word + 1 : d.word;
    Scatter(d, counts.get() + j * kDigitValues, count, from, to, carried, packing.words);
    from.positions = to.positions;
    for (size_t w = carried; w < packing.words; ++w) std::swap(from.keys[w], to.keys[w]);
  }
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
  if (order == ListOrder::kCatalogue) {
    positions = {};  // its memory too: catalogue order may be shown for long
    return true;
  }
  positions.clear();
  // Positions are 32 bits: a catalogue beyond that (420 GB) stays as it is.
  if (ListEntryCount() > UINT32_MAX) return false;
  bool sorted = true;
  switch (order) {
    case ListOrder::kCatalogue: break;
    case ListOrder::kName: sorted = SortBy<NameKey, kMostKeyBytes>(positions); break;
    case ListOrder::kNewest: sorted = SortBy<NewestKey, 4>(positions); break;
    case ListOrder::kMostDownloaded: sorted = SortBy<MostDownloadedKey, 2>(positions); break;
  }
  if (!sorted) positions = {};
  return sorted;
}
