// Finding an entry whose file name or description holds a text, case-blind
// (code page 437 letters), for the listing's "/" and "N".
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct DescriptionEntry;

// A search text folded once.
class ListSearch {
 public:
  explicit ListSearch(const std::string& text);
  bool Empty() const { return folded_.empty(); }
  // True when the entry's name or description holds the text.
  bool Matches(const DescriptionEntry* entry) const;
  // The first shown place after from that matches, going on from the top
  // after the last and ending with from itself; -1 when no entry matches.
  // shown holds the list positions in the order shown (empty: catalogue
  // order); count is the number of places.
  long FindAfter(size_t from, size_t count, const std::vector<uint32_t>& shown) const;

 private:
  bool FieldHolds(const uint8_t* field, size_t width) const;
  // False when no byte of the record's fields can begin the text: most
  // records are passed over this way, eight bytes at a time.
  bool MayHold(const uint8_t* record) const;
  std::string folded_;
  uint64_t firstBytes_[2] = {0, 0};  // each byte that folds to the text's first, in every lane
};
