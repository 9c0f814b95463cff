// The sorted marks beside the catalogue list's records.
#include "app/mx_list_marks.h"

#include <algorithm>

namespace {

bool Before(const EntryMark& mark, size_t position) { return mark.nPosition < position; }

}  // namespace

// Gives the first mark at or after position, or the end; that is also where a new mark must go to
// keep marks_ sorted.
std::vector<EntryMark>::iterator EntryMarks::Lower(size_t position) {
  return std::lower_bound(marks_.begin(), marks_.end(), position, Before);
}

std::vector<EntryMark>::const_iterator EntryMarks::Lower(size_t position) const {
  return std::lower_bound(marks_.begin(), marks_.end(), position, Before);
}

const EntryMark* EntryMarks::Find(size_t position) const {
  const auto it = Lower(position);
  // Lower may stop at a later position's mark, so the position is compared too.
  return it != marks_.end() && it->nPosition == position ? &*it : nullptr;
}

bool EntryMarks::Has(size_t position, uint8_t flag) const {
  const EntryMark* mark = Find(position);
  return mark != nullptr && (mark->nFlags & flag) != 0;
}

void EntryMarks::DropIfEmpty(std::vector<EntryMark>::iterator it) {
  if (it->nFlags == 0) marks_.erase(it);
}

void EntryMarks::Set(size_t position, uint8_t flag, bool on) {
  auto it = Lower(position);
  const bool found = it != marks_.end() && it->nPosition == position;
  if (!found) {
    if (!on) return;
    // The insertion can move the whole vector, so only the iterator it returns is good from here
    // on.
    it = marks_.insert(it, EntryMark{position, 0, 0});
  }
  it->nFlags = static_cast<uint8_t>(on ? it->nFlags | flag : it->nFlags & ~flag);
  DropIfEmpty(it);
}

void EntryMarks::SetBase(size_t position, int16_t base) {
  // Set makes sure the mark exists, so the lookup below can be dereferenced unchecked.
  Set(position, kMarkBase, true);
  Lower(position)->nDownloadsBase = base;
}

void EntryMarks::Opened(size_t at) {
  // With marks at 2, 5 and 7, opening 5 gives 2, 6 and 8: the inserted entry starts unmarked.
  for (auto it = Lower(at); it != marks_.end(); ++it) ++it->nPosition;
}

void EntryMarks::Closed(size_t at) {
  auto it = Lower(at);
  // Erased before the shift: with marks at 2, 5 and 7, closing 5 leaves 2 and 6.
  if (it != marks_.end() && it->nPosition == at) it = marks_.erase(it);
  for (; it != marks_.end(); ++it) --it->nPosition;
}

std::vector<size_t> EntryMarks::PositionsWith(uint8_t flag) const {
  std::vector<size_t> positions;
  // Ascending order matters: MatchCarried walks the old positions once.
  for (const EntryMark& mark : marks_) {
    if ((mark.nFlags & flag) != 0) positions.push_back(mark.nPosition);
  }
  return positions;
}

void EntryMarks::ClearAll(uint8_t flag) {
  for (EntryMark& mark : marks_) mark.nFlags = static_cast<uint8_t>(mark.nFlags & ~flag);
  marks_.erase(std::remove_if(marks_.begin(), marks_.end(), [](const EntryMark& m) { return m.nFlags == 0; }),
               marks_.end());
}
