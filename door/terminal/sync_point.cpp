// Finding where a stretch of art decides the screen by itself.
#include "door/terminal/sync_point.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "door/terminal/emulator_tables.h"

namespace door {

namespace {

using namespace emulator_tables;

// An AVATAR command with its arguments is never longer (^V ^Y with a pattern
// of 255 bytes); none may be in progress at a point.
constexpr size_t kAvatarReach = 260;
// The longest sequence followed; longer ones are given up on, well short of
// the emulator's own limits on a sequence's length and parameter count.
constexpr size_t kLongestSequence = 30;
constexpr int kMostParameters = 15;
// A carriage return the emulator could swallow as the byte that makes a
// sequence too long has at least this many sequence bytes before it.
constexpr size_t kRunawaySequence = 60;

const uint8_t* LastOf(const uint8_t* bytes, size_t n, uint8_t c) {
  return static_cast<const uint8_t*>(memrchr(bytes, c, n));
}

// How many of bytes[0, n) are c, where c is rare: one memchr per hit.
int CountOf(const uint8_t* bytes, size_t n, uint8_t c) {
  int count = 0;
  for (const uint8_t* end = bytes + n; bytes < end; ++count) {
    bytes = static_cast<const uint8_t*>(std::memchr(bytes, c, static_cast<size_t>(end - bytes)));
    if (bytes == nullptr) break;
    ++bytes;
  }
  return count;
}

bool IsSequenceByte(uint8_t c) { return c >= 0x20 && c <= 0x3F; }

// Digits and separators: a sequence with any other byte before its final one
// (a private marker, an intermediate) is not acted on.
bool IsParameterByte(uint8_t c) { return (c >= '0' && c <= ';'); }

// True when the byte at `at` may end a CSI sequence that is acted on:
// parameter bytes back to ESC [, or back to the start, where what came
// before is not known.
bool MayEndSequence(const uint8_t* bytes, size_t at) {
  size_t k = at;
  while (k > 0 && at - k < 2 * kRunawaySequence && IsParameterByte(bytes[k - 1])) --k;
  if (k < 2) return true;
  return bytes[k - 1] == '[' && bytes[k - 2] == kEscape;
}

constexpr size_t kNone = SIZE_MAX;

// Sixteen bytes at a time, where the compiler has vectors (GCC, Clang).
using Lanes = uint8_t __attribute__((vector_size(16)));

Lanes LanesAt(const uint8_t* p) {
  Lanes v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

Lanes EscapeSevenLanes(const uint8_t* p) { return (LanesAt(p) == kEscape) & (LanesAt(p + 1) == '7'); }

// Where the first ESC 7 before limit is (limit < n: the byte after it is read), or limit.
// Four lanes of sixteen are looked at together: hits are rare.
size_t EscapeSevenBefore(const uint8_t* bytes, size_t n, size_t limit) {
  constexpr size_t kBlock = 64;
  size_t i = 0;
  for (; i + kBlock < std::min(limit + 1, n); i += kBlock) {
    const uint8_t* p = bytes + i;
    const Lanes hit = EscapeSevenLanes(p) | EscapeSevenLanes(p + 16) | EscapeSevenLanes(p + 32) | EscapeSevenLanes(p + 48);
    uint64_t halves[2];
    std::memcpy(halves, &hit, sizeof halves);
    if ((halves[0] | halves[1]) != 0) break;
  }
  for (; i < limit; ++i) {
    if (bytes[i] == kEscape && i + 1 < n && bytes[i + 1] == '7') return i;
  }
  return limit;
}

// True when the byte at `at` may be swallowed as the one that makes a
// sequence too long: at least kRunawaySequence sequence bytes before it, or
// sequence bytes back to the start, where what came before is not known.
bool MaySwallow(const uint8_t* bytes, size_t at) {
  size_t k = at;
  while (k > 0 && at - k < kRunawaySequence && IsSequenceByte(bytes[k - 1])) --k;
  return k == 0 || at - k >= kRunawaySequence;
}

// True when a bell at `at` may not ring: where Ctrl-V and Ctrl-Y are AVATAR
// commands it may be a command's argument (or ^V ^G itself), else it may be
// swallowed by a sequence grown too long. Any other bell rings, whatever
// state the emulator is in (a control byte breaks a sequence off).
bool BellInDoubt(const uint8_t* bytes, size_t at, bool avatar) {
  return avatar || MaySwallow(bytes, at);
}

// The first byte in bytes[0, n) that may start something whose effect
// outlasts the cursor and the colours, or n: a bell that may not ring (the
// others are counted) or ^V ^I (AVATAR insert mode, where ^V is a command).
// Looked at loosely: a byte that only might be one counts as one.
size_t FirstLastingByte(const uint8_t* bytes, size_t n, bool avatar) {
  size_t first = n;
  auto search = [&](uint8_t c, auto lasting) {
    for (size_t from = 0; from < first;) {
      const auto* q = static_cast<const uint8_t*>(std::memchr(bytes + from, c, first - from));
      if (q == nullptr) return;
      const auto at = static_cast<size_t>(q - bytes);
      if (lasting(at)) {
        first = at;
        return;
      }
      from = at + 1;
    }
  };
  search(7, [&](size_t at) { return BellInDoubt(bytes, at, avatar); });
  if (avatar) search(kAvatarCommandByte, [&](size_t at) { return at + 1 == n || bytes[at + 1] == 9; });
  return first;
}

// Where the first byte in bytes[0, n) is that may save the cursor (ESC 7 or
// a CSI s, looked at loosely), or n.
size_t FirstSave(const uint8_t* bytes, size_t n) {
  size_t first = n;
  for (size_t from = 0; from < first;) {
    const auto* q = static_cast<const uint8_t*>(std::memchr(bytes + from, 's', first - from));
    if (q == nullptr) break;
    const auto at = static_cast<size_t>(q - bytes);
    if (MayEndSequence(bytes, at)) first = at;
    from = at + 1;
  }
  // ESC 7: '7' is common in colour sequences, so the pair is looked for.
  if (first > 0 && bytes[0] == '7') return 0;  // an ESC may have come before
  return EscapeSevenBefore(bytes, n, first);
}

// Where the last ESC 7 that starts in bytes[from, limit) is, or kNone;
// looked at backwards sixteen bytes at a time.
size_t EscapeSevenFrom(const uint8_t* bytes, size_t from, size_t limit) {
  size_t i = limit;
  while (i >= from + 16) {
    const Lanes hit = EscapeSevenLanes(bytes + i - 16);
    uint64_t halves[2];
    std::memcpy(halves, &hit, sizeof halves);
    if ((halves[0] | halves[1]) != 0) break;
    i -= 16;
  }
  for (; i > from; --i) {
    if (bytes[i - 1] == kEscape && bytes[i] == '7') return i - 1;
  }
  return kNone;
}

// Where the last byte before limit is that may save the cursor (ESC 7, or
// the s of a CSI s, looked at loosely), or kNone; limit < n.
size_t LastSaveBefore(const uint8_t* bytes, size_t limit) {
  size_t last = kNone;
  for (size_t to = limit; to > 0;) {
    const auto* q = static_cast<const uint8_t*>(memrchr(bytes, 's', to));
    if (q == nullptr) break;
    const auto at = static_cast<size_t>(q - bytes);
    if (MayEndSequence(bytes, at)) {
      last = at;
      break;
    }
    to = at;
  }
  const size_t escape = EscapeSevenFrom(bytes, last == kNone ? 0 : last + 1, limit);
  if (escape != kNone) return escape;
  if (last == kNone && bytes[0] == '7') return 0;  // an ESC may have come before
  return last;
}

// Follows the bytes from a start (right after a carriage return, where the
// column is 1 and nothing else is known, or a byte that sets the column and
// the row) until the row and every colour bit are known (and the saved
// cursor, where the bytes before may have saved it), and on until the window
// has scrolled by its height or been cleared since then.
class Follower {
 public:
  enum class Result { kFound, kStopped, kEnded };

  // saved: the cursor saved before the start, where it is known; else
  // saved_before tells whether the bytes before may have saved it.
  Follower(SyncFrame frame, bool saved_before, SavedCursor saved = SavedCursor{})
      : glyph_(GlyphsOf(frame.avatar)),
        saved_before_(saved_before),
        saved_(saved),
        avatar_(frame.avatar),
        rows_(frame.rows),
        columns_(frame.columns),
        row_high_(frame.rows) {}

  // Follows from start until the save that ends after save_at has been
  // taken: the cursor it saved, or none known.
  SavedCursor Learn(const uint8_t* bytes, size_t from, size_t n, bool column_known, size_t save_at, size_t* stop) {
    size_t i = from;
    const Result first = Begin(bytes, &i, n, column_known);
    if (first != Result::kFound) {
      *stop = from;
      return SavedCursor{};
    }
    while (i <= save_at + 1 && i < n) {
      const size_t at = i;
      if (Step(bytes, &i, n) != Result::kFound) {
        *stop = at;
        return SavedCursor{};
      }
      if (saved_end_ > save_at) return saved_;
    }
    *stop = i;
    return SavedCursor{};
  }

  // From a carriage return's next byte, where the column is 1, or from a
  // byte that sets the column itself (a form feed, a CSI H or 2 J).
  Result Run(const uint8_t* bytes, size_t from, size_t n, bool column_known, SyncPoint* point, size_t* stop) {
    size_t i = from;
    const Result first = Begin(bytes, &i, n, column_known);
    if (first != Result::kFound) {
      *stop = from;
      return first;
    }
    for (;;) {
      if (!synced_ && row_low_ == row_high_ && unknown_colours_ == 0 && (saved_.known || !saved_before_)) {
        synced_ = true;
        *point = SyncPoint{i, row_low_, column_, colours_, bells_, saved_};
      }
      if (synced_ && (scrolled_since_ >= rows_ || cleared_since_)) return Result::kFound;
      if (i >= n) return Result::kEnded;
      const size_t at = i;
      const Result result = Step(bytes, &i, n);
      if (result == Result::kEnded) return result;
      if (result == Result::kStopped) {
        *stop = at;
        return result;
      }
    }
  }

 private:
  // Where the column is not known at the start, the first step must set it
  // (the start is a form feed, a clear or a cursor position).
  Result Begin(const uint8_t* bytes, size_t* i, size_t n, bool column_known) {
    if (column_known) return Result::kFound;
    const Result first = Step(bytes, i, n);
    if (first == Result::kFound && !column_set_) return Result::kStopped;
    return first;
  }

  // Takes the glyphs, the control or the sequence at *i on; kFound when
  // followed, kStopped when not, kEnded when n comes first.
  Result Step(const uint8_t* bytes, size_t* i, size_t n) {
    const uint8_t c = bytes[*i];
    if (glyph_[c]) {
      size_t k = 1;
      while (*i + k < n && glyph_[bytes[*i + k]]) ++k;
      Glyphs(k);
      *i += k;
      return Result::kFound;
    }
    size_t used = 1;
    Result result = Result::kFound;
    switch (c) {
      case 0:
        break;
      case 7:
        ++bells_;
        break;
      case 8:
        column_ = std::max(1, column_ - 1);
        break;
      case 9:
        column_ = std::min(((column_ - 1) / 8 + 1) * 8 + 1, columns_);
        break;
      case 10:
        LineFeed();
        break;
      case 12:
        // A form feed clears the window and homes the cursor; to an AVATAR
        // terminal it also sets the colours.
        if (avatar_) {
          result = Result::kStopped;
        } else {
          Cleared();
        }
        break;
      case 13:
        column_ = 1;
        break;
      case kEscape:
        just_saved_ = false;
        result = Sequence(bytes + *i, n - *i, &used);
        if (just_saved_) saved_end_ = *i + used;
        break;
      default:
        result = Result::kStopped;  // AVATAR
        break;
    }
    if (result == Result::kFound) *i += used;
    return result;
  }

  void LineFeed() {
    if (row_high_ < rows_) {
      ++row_low_;
      ++row_high_;
    } else if (row_low_ < rows_) {
      ++row_low_;
    } else if (synced_) {
      ++scrolled_since_;
    }
  }

  // Glyphs move the cursor right; the one at the right edge wraps.
  void Glyphs(size_t k) {
    while (k > 0) {
      const auto room = static_cast<size_t>(columns_ - column_);
      if (k <= room) {
        column_ += static_cast<int>(k);
        return;
      }
      k -= room + 1;
      column_ = 1;
      LineFeed();
    }
  }

  // The window blanked and the cursor home. It decides the screen only once
  // the colours are known: the blanks take them.
  void Cleared() {
    row_low_ = row_high_ = column_ = 1;
    column_set_ = true;
    cleared_since_ = cleared_since_ || synced_;
  }

  bool AtHome() const { return row_low_ == 1 && row_high_ == 1 && column_ == 1; }

  // ESC 7 and CSI s save the cursor; known only where its row is.
  Result Save() {
    if (row_low_ != row_high_) return Result::kStopped;
    saved_ = SavedCursor{true, row_low_, column_};
    just_saved_ = true;
    return Result::kFound;
  }

  // ESC 8 and CSI u: a cursor saved before the bytes followed is not known.
  Result Restore() {
    if (!saved_.known) return Result::kStopped;
    row_low_ = row_high_ = saved_.row;
    column_ = saved_.col;
    return Result::kFound;
  }

  void MoveRows(int by) {
    row_low_ = std::clamp(row_low_ + by, 1, rows_);
    row_high_ = std::clamp(row_high_ + by, 1, rows_);
  }

  // A CSI sequence of digits and separators at p, parsed as the emulator
  // parses it; kFound (taken) with its length, kStopped or kEnded.
  Result Sequence(const uint8_t* p, size_t n, size_t* used) {
    if (n < 2) return Result::kEnded;
    if (p[1] == '7' || p[1] == '8') {
      *used = 2;
      return p[1] == '7' ? Save() : Restore();
    }
    if (p[1] != '[') return Result::kStopped;
    std::array<uint16_t, kMostParameters + 1> params{};
    int count = 0;
    unsigned value = 0;
    bool marked = false;  // a private marker or an intermediate: not acted on
    size_t j = 2;
    for (; j < n && j < 2 + kLongestSequence; ++j) {
      const uint8_t c = p[j];
      const unsigned digit = static_cast<unsigned>(c) - '0';
      if (digit <= 9) {
        value = std::min(value * 10 + digit, static_cast<unsigned>(kMaxParameterValue));
      } else if (c == ';') {
        if (count == kMostParameters && !marked) return Result::kStopped;
        if (count < kMostParameters) params[static_cast<size_t>(count++)] = static_cast<uint16_t>(value);
        value = 0;
      } else if ((c >= 0x3C && c <= 0x3F) || (c >= 0x20 && c <= 0x2F)) {
        marked = true;  // ESC [ ? 33 h, the iCE switch, is the common one
      } else if (c == ':' && marked) {
        // a separator, in a sequence that is not acted on
      } else {
        break;
      }
    }
    if (j == n) return Result::kEnded;
    const uint8_t final_byte = p[j];
    if (j == 2 + kLongestSequence || final_byte < 0x40 || final_byte > 0x7E) return Result::kStopped;
    if (marked) {
      *used = j + 1;
      return Result::kFound;
    }
    if (j > 2) params[static_cast<size_t>(count++)] = static_cast<uint16_t>(value);
    *used = j + 1;
    auto parameter = [&](int k, int fallback) {
      return k < count && params[static_cast<size_t>(k)] != 0 ? static_cast<int>(params[static_cast<size_t>(k)])
                                                              : fallback;
    };
    switch (final_byte) {
      case 'A':
        MoveRows(-parameter(0, 1));
        break;
      case 'B':
        MoveRows(parameter(0, 1));
        break;
      case 'C':
        column_ = std::min(column_ + parameter(0, 1), columns_);
        break;
      case 'D':
        column_ = std::max(column_ - parameter(0, 1), 1);
        break;
      case 'H':
      case 'f':
        row_low_ = row_high_ = std::clamp(parameter(0, 1), 1, rows_);
        column_ = std::clamp(parameter(1, 1), 1, columns_);
        column_set_ = true;
        break;
      case 'J':
        // ESC [ 2 J clears and homes; from the home, ESC [ J blanks as much.
        if (parameter(0, 0) == 2) {
          Cleared();
        } else if (parameter(0, 0) == 0 && AtHome()) {
          cleared_since_ = cleared_since_ || synced_;
        }
        break;
      case 's':
        return Save();
      case 'u':
        return Restore();
      case 'L':
      case 'M':
        return Result::kStopped;  // rows copied
      case 'm': {
        const ColourChange change = SgrChangeOf(params.data(), count);
        colours_ = static_cast<uint16_t>((colours_ & change.keep) | change.set);
        unknown_colours_ &= change.keep;
        break;
      }
      default:
        break;  // the emulator acts on no other
    }
    return Result::kFound;
  }

  const GlyphTable& glyph_;
  const bool saved_before_;  // the bytes before the start may have saved the cursor
  SavedCursor saved_;
  size_t saved_end_ = 0;  // just after the last save taken
  bool just_saved_ = false;
  const bool avatar_;
  const int rows_, columns_;
  int row_low_ = 1, row_high_;
  int column_ = 1;
  bool column_set_ = false;  // by a clear or a cursor position
  uint16_t colours_ = 0;
  uint16_t unknown_colours_ = 0x0FFF;
  int bells_ = 0;
  bool synced_ = false;
  int scrolled_since_ = 0;
  bool cleared_since_ = false;
};

// Where the ESC of the CSI sequence of digits and separators that ends with
// the byte at `at` is, or kNone.
size_t SequenceEndingAt(const uint8_t* bytes, size_t at) {
  size_t k = at;
  while (k > 0 && at - k < kLongestSequence && IsParameterByte(bytes[k - 1])) --k;
  if (k < 2 || bytes[k - 1] != '[' || bytes[k - 2] != kEscape) return kNone;
  return k - 2;
}

// Finds, in order, the bytes that set the column whatever came before: a
// carriage return; a form feed, ESC [ 2 J or a cursor position, which set
// the row too. Art ends its lines with a carriage return, theme screens
// often with a bare line feed, where only their clears and positions set
// the column. Where the next carriage return and form feed are is kept, so
// art without them is not searched through again for every start.
class StartFinder {
 public:
  StartFinder(const uint8_t* bytes, size_t n, bool avatar) : bytes_(bytes), n_(n), avatar_(avatar) {}

  // The first such byte in [from, n), or n.
  size_t Next(size_t from) {
    size_t end = NextOf(13, from, &cr_);
    if (!avatar_) end = std::min(end, NextOf(12, from, &ff_));
    for (const uint8_t final_byte : {uint8_t{'H'}, uint8_t{'f'}, uint8_t{'J'}}) end = std::min(end, Position(final_byte, from, end));
    return end;
  }

 private:
  struct Found {
    size_t from = 0, at = 0;  // c's first place at or after from; n when none
    bool known = false;
  };

  size_t NextOf(uint8_t c, size_t from, Found* found) {
    if (!found->known || from < found->from || from > found->at) {
      const void* q = std::memchr(bytes_ + from, c, n_ - from);
      *found = Found{from, q == nullptr ? n_ : static_cast<size_t>(static_cast<const uint8_t*>(q) - bytes_), true};
    }
    return found->at;
  }

  // The ESC of the first cursor position (or ESC [ 2 J) in [from, end), or end.
  size_t Position(uint8_t final_byte, size_t from, size_t end) const {
    for (size_t k = from; k < end;) {
      const auto* q = static_cast<const uint8_t*>(std::memchr(bytes_ + k, final_byte, end - k));
      if (q == nullptr) break;
      const auto at = static_cast<size_t>(q - bytes_);
      size_t esc = kNone;
      if (final_byte != 'J') {
        esc = SequenceEndingAt(bytes_, at);
      } else if (at >= 3 && bytes_[at - 1] == '2' && bytes_[at - 2] == '[' && bytes_[at - 3] == kEscape) {
        esc = at - 3;
      }
      if (esc != kNone && esc >= from) return esc;
      k = at + 1;
    }
    return end;
  }

  const uint8_t* bytes_;
  size_t n_;
  bool avatar_;
  Found cr_, ff_;
};

// True when the byte at `at` might not be taken as itself: part of an AVATAR
// command (where Ctrl-V and Ctrl-Y are commands), or the byte that makes a
// sequence too long.
bool StartInDoubt(const uint8_t* bytes, size_t at, bool avatar, size_t* next) {
  const size_t from = at - kAvatarReach;
  size_t avatar_past = 0;
  for (uint8_t c : {kAvatarCommandByte, kAvatarRepeatByte}) {
    const uint8_t* q = avatar ? LastOf(bytes + from, kAvatarReach, c) : nullptr;
    if (q != nullptr) avatar_past = std::max(avatar_past, static_cast<size_t>(q - bytes) + 1);
  }
  if (avatar_past != 0) {
    *next = avatar_past + kAvatarReach;
    return true;
  }
  if (MaySwallow(bytes, at)) {
    *next = at + 1;
    return true;
  }
  return false;
}

// What the search knows of the saved cursor: where the first byte that may
// save it is, and the cursor the last save before earliest saved (learned),
// which holds for starts at or before next_save, where the first byte after
// it that may save one is.
struct SaveSearch {
  size_t first_save = kNone;
  SavedCursor learned;
  size_t next_save = 0;
};

// How far before the last save its start is looked for.
constexpr size_t kLearnReach = 8 * 1024;

// Learns the cursor the last save before limit saved, following from a
// start before it where the row comes to be known.
SavedCursor LearnLastSave(const uint8_t* bytes, size_t limit, SyncFrame frame) {
  const size_t save_at = LastSaveBefore(bytes, limit);
  if (save_at == kNone) return SavedCursor{};
  size_t at = std::max(kAvatarReach, save_at < kLearnReach ? 0 : save_at - kLearnReach);
  StartFinder starts(bytes, save_at, frame.avatar);
  while (at < save_at) {
    const size_t start = starts.Next(at);
    if (start >= save_at) break;
    size_t next = 0;
    if (StartInDoubt(bytes, start, frame.avatar, &next)) {
      at = next;
      continue;
    }
    const bool carriage_return = bytes[start] == 13;
    Follower follower(frame, false);
    size_t stop = start;
    const SavedCursor saved = follower.Learn(bytes, carriage_return ? start + 1 : start, limit + 1, carriage_return, save_at, &stop);
    if (saved.known) return saved;
    at = std::max(stop, start) + 1;
  }
  return SavedCursor{};
}

SaveSearch SaveSearchFor(const uint8_t* bytes, size_t n, size_t first_save, size_t earliest, SyncFrame frame) {
  SaveSearch search;
  search.first_save = first_save;
  if (first_save < earliest) {
    search.learned = LearnLastSave(bytes, earliest, frame);
    search.next_save = earliest + FirstSave(bytes + earliest, n - earliest);
  }
  return search;
}

// A skip point after a start at or after earliest and before latest.
bool FindSkipPointFrom(const uint8_t* bytes, size_t n, size_t earliest, size_t latest, const SaveSearch& saves,
                       SyncFrame frame, SyncPoint* point) {
  size_t at = std::max(earliest, kAvatarReach);
  StartFinder starts(bytes, n, frame.avatar);
  while (at < latest && at < n) {
    const size_t start = starts.Next(at);
    if (start >= latest) return false;
    size_t next = 0;
    if (StartInDoubt(bytes, start, frame.avatar, &next)) {
      at = next;
      continue;
    }
    const bool carriage_return = bytes[start] == 13;
    const bool learned = saves.learned.known && start <= saves.next_save;
    Follower follower(frame, saves.first_save < start && !learned, learned ? saves.learned : SavedCursor{});
    size_t stop = n;
    switch (follower.Run(bytes, carriage_return ? start + 1 : start, n, carriage_return, point, &stop)) {
      case Follower::Result::kFound:
        // Every bell before the start rings (none is in doubt before
        // latest); the follower counted those after it.
        point->bells += CountOf(bytes, start, 7);
        return true;
      case Follower::Result::kEnded:
        return false;
      case Follower::Result::kStopped:
        at = std::max(stop, start) + 1;
        break;
    }
  }
  return false;
}

}  // namespace

bool FindSkipPoint(const uint8_t* bytes, size_t n, SyncFrame frame, SyncPoint* point) {
  // Art finds a point within a few dozen lines of where it looks first;
  // where it does not, it looks again further back.
  constexpr std::array<size_t, 2> kEnds = {16 * 1024, 64 * 1024};
  // Less is followed at once.
  constexpr size_t kLeastSkipped = 32 * 1024;
  size_t latest = 0;
  size_t first_save = 0;
  bool scanned = false;
  for (const size_t end : kEnds) {
    if (n < end + kLeastSkipped) break;
    if (!scanned) {
      // Nothing skipped may outlast the skip; a saved cursor is followed.
      latest = FirstLastingByte(bytes, n, frame.avatar);
      first_save = FirstSave(bytes, n);
      scanned = true;
    }
    const SaveSearch saves = SaveSearchFor(bytes, n, first_save, n - end, frame);
    if (FindSkipPointFrom(bytes, n, n - end, latest, saves, frame, point)) return true;
  }
  return false;
}

}  // namespace door
