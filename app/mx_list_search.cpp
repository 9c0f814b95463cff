// The search over the list's records as they are stored: each field up to
// its NUL, compared through the case table, with no record decoded.
#include "app/mx_list_search.h"

#include <cstring>

#include "app/mx_list.h"
#include "app/mx_text_fold.h"

namespace {

constexpr uint64_t kLanes = 0x0101010101010101ULL;
constexpr uint64_t kHighBits = 0x8080808080808080ULL;

// Nonzero when a byte of word equals the byte repeated in pattern.
uint64_t HasByte(uint64_t word, uint64_t pattern) {
  const uint64_t x = word ^ pattern;
  return (x - kLanes) & ~x & kHighBits;
}

uint64_t WordAt(const uint8_t* at) {
  uint64_t word;
  std::memcpy(&word, at, sizeof word);
  return word;
}

}  // namespace

ListSearch::ListSearch(const std::string& text) {
  for (char c : text) folded_.push_back(static_cast<char>(FoldCase(static_cast<uint8_t>(c))));
  if (folded_.empty()) return;
  // A folded byte has at most two bytes that fold to it: itself and its capital.
  const auto first = static_cast<uint8_t>(folded_[0]);
  int found = 0;
  for (int b = 0; b < 256; ++b) {
    if (FoldCase(static_cast<uint8_t>(b)) == first && found < 2) firstBytes_[found++] = kLanes * static_cast<uint64_t>(b);
  }
  if (found == 1) firstBytes_[1] = firstBytes_[0];
}

bool ListSearch::MayHold(const uint8_t* record) const {
  // The name's 13 bytes in two overlapping words, the description's 40 in
  // five; bytes after a NUL may pass here, the exact look stops at the NUL.
  const uint64_t words[] = {WordAt(record + kOffsetFileName),          WordAt(record + kOffsetFileName + 5),
                            WordAt(record + kOffsetDescription),       WordAt(record + kOffsetDescription + 8),
                            WordAt(record + kOffsetDescription + 16),  WordAt(record + kOffsetDescription + 24),
                            WordAt(record + kOffsetDescription + 32)};
  uint64_t any = 0;
  for (uint64_t word : words) any |= HasByte(word, firstBytes_[0]) | HasByte(word, firstBytes_[1]);
  return any != 0;
}

bool ListSearch::FieldHolds(const uint8_t* field, size_t width) const {
  const size_t length = folded_.size();
  const auto first = static_cast<uint8_t>(folded_[0]);
  for (size_t i = 0; i + length <= width && field[i] != 0; ++i) {
    if (FoldCase(field[i]) != first) continue;
    size_t k = 1;
    // A NUL inside the field ends its text and never matches a text byte.
    while (k < length && FoldCase(field[i + k]) == static_cast<uint8_t>(folded_[k])) ++k;
    if (k == length) return true;
  }
  return false;
}

bool ListSearch::Matches(const DescriptionEntry* entry) const {
  if (Empty() || !MayHold(entry->bytes)) return false;
  // The name as read: at most 12 characters.
  return FieldHolds(entry->bytes + kOffsetFileName, kFileNameField - 1) ||
         FieldHolds(entry->bytes + kOffsetDescription, kDescriptionField);
}

long ListSearch::FindAfter(size_t from, size_t count, const std::vector<uint32_t>& shown) const {
  if (Empty() || count == 0) return -1;
  if (from >= count) from = count - 1;
  if (shown.empty()) {
    const DescriptionEntry* entries = ListEntryAt(0);
    for (size_t at = from + 1; at < count; ++at) {
      if (Matches(entries + at)) return static_cast<long>(at);
    }
    for (size_t at = 0; at <= from; ++at) {
      if (Matches(entries + at)) return static_cast<long>(at);
    }
    return -1;
  }
  // In another order the records are taken in the array's order, one pass,
  // and only the matches are then looked up in the shown order.
  std::vector<bool> hit(count, false);
  bool any = false;
  const DescriptionEntry* entries = ListEntryAt(0);
  for (size_t i = 0; i < count; ++i) {
    hit[i] = Matches(entries + i);
    any = any || hit[i];
  }
  if (!any) return -1;
  for (size_t step = 1; step <= count; ++step) {
    const size_t at = (from + step) % count;
    if (hit[shown[at]]) return static_cast<long>(at);
  }
  return -1;
}
