// What the catalogue list keeps beside its records for the few entries that
// have any of it: the tag, the edited flag and the download count as last
// read from or written to the file. Held by position, sorted, so a catalogue
// of a million entries costs nothing here until entries are tagged or
// counted.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

inline constexpr uint8_t kMarkTagged = 1;
inline constexpr uint8_t kMarkEdited = 2;
inline constexpr uint8_t kMarkBase = 4;  // downloads base differs from the record's counter

struct EntryMark {
  size_t nPosition;
  uint8_t nFlags;
  int16_t nDownloadsBase;  // meaningful with kMarkBase
};

class EntryMarks {
 public:
  // The mark of position, null when it has none.
  const EntryMark* Find(size_t position) const;
  bool Has(size_t position, uint8_t flag) const;
  // Sets or clears flag; a mark left without flags goes.
  void Set(size_t position, uint8_t flag, bool on);
  // Keeps base for position (kMarkBase set).
  void SetBase(size_t position, int16_t base);
  // Positions from at on move up one: an entry was inserted at at.
  void Opened(size_t at);
  // The mark of at goes and later positions move down one.
  void Closed(size_t at);
  // Every position with flag, in order.
  std::vector<size_t> PositionsWith(uint8_t flag) const;
  // Clears flag everywhere.
  void ClearAll(uint8_t flag);
  void Clear() { marks_.clear(); }
  const std::vector<EntryMark>& All() const { return marks_; }

 private:
  std::vector<EntryMark>::iterator Lower(size_t position);
  std::vector<EntryMark>::const_iterator Lower(size_t position) const;
  void DropIfEmpty(std::vector<EntryMark>::iterator it);
  std::vector<EntryMark> marks_;
};
