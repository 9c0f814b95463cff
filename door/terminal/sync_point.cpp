// Finding where a stretch of ANSI text decides the screen by itself.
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

// The first byte in bytes[0, n) that may start something whose effect
// outlasts the cursor and the colours, or n: a bell (counted), ^V ^I (AVATAR
// insert mode, where ^V is a command), ESC 7 or a CSI s (the saved cursor).
// Looked at loosely: a byte that only might be one counts as one. Such bytes
// are rare in art, so each kind is searched for on its own, the rarest
// first, each search only before the first found so far.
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
  search(7, [](size_t) { return true; });
  if (avatar) search(kAvatarCommandByte, [&](size_t at) { return at + 1 == n || bytes[at + 1] == 9; });
  search('s', [&](size_t at) { return MayEndSequence(bytes, at); });
  // ESC 7: '7' is common in colour sequences, so the pair is looked for.
  if (first > 0 && bytes[0] == '7') return 0;  // an ESC may have come before
  return EscapeSevenBefore(bytes, n, first);
}

// Follows the bytes from a point right after a carriage return, where the
// column is 1 and nothing else is known, until the row and every colour bit
// are known, and on until the window has scrolled by its height since then.
class Follower {
 public:
  enum class Result { kFound, kStopped, kEnded };

  explicit Follower(SyncFrame frame)
      : glyph_(GlyphsOf(frame.avatar)), rows_(frame.rows), columns_(frame.columns), row_high_(frame.rows) {}

  Result Run(const uint8_t* bytes, size_t from, size_t n, SyncPoint* point, size_t* stop) {
    size_t i = from;
    for (;;) {
      if (!synced_ && row_low_ == row_high_ && unknown_colours_ == 0) {
        synced_ = true;
        *point = SyncPoint{i, row_low_, column_, colours_, bells_};
      }
      if (synced_ && (scrolled_since_ >= rows_ || cleared_since_)) return Result::kFound;
      if (i >= n) return Result::kEnded;
      const uint8_t c = bytes[i];
      if (glyph_[c]) {
        size_t k = 1;
        while (i + k < n && glyph_[bytes[i + k]]) ++k;
        Glyphs(k);
        i += k;
        continue;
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
        case 13:
          column_ = 1;
          break;
        case kEscape:
          result = Sequence(bytes + i, n - i, &used);
          break;
        default:
          result = Result::kStopped;  // ^L, AVATAR
          break;
      }
      if (result == Result::kEnded) return result;
      if (result == Result::kStopped) {
        *stop = i;
        return result;
      }
      i += used;
    }
  }

 private:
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

  void MoveRows(int by) {
    row_low_ = std::clamp(row_low_ + by, 1, rows_);
    row_high_ = std::clamp(row_high_ + by, 1, rows_);
  }

  // A CSI sequence of digits and separators at p, parsed as the emulator
  // parses it; kFound (taken) with its length, kStopped or kEnded.
  Result Sequence(const uint8_t* p, size_t n, size_t* used) {
    if (n < 2) return Result::kEnded;
    if (p[1] != '[') return Result::kStopped;
    std::array<uint16_t, kMostParameters + 1> params{};
    int count = 0;
    unsigned value = 0;
    size_t j = 2;
    for (; j < n && j < 2 + kLongestSequence; ++j) {
      const unsigned digit = static_cast<unsigned>(p[j]) - '0';
      if (digit <= 9) {
        value = std::min(value * 10 + digit, static_cast<unsigned>(kMaxParameterValue));
      } else if (p[j] == ';') {
        if (count == kMostParameters) return Result::kStopped;
        params[static_cast<size_t>(count++)] = static_cast<uint16_t>(value);
        value = 0;
      } else {
        break;
      }
    }
    if (j == n) return Result::kEnded;
    const uint8_t final_byte = p[j];
    if (j == 2 + kLongestSequence || final_byte < 0x40 || final_byte > 0x7E) return Result::kStopped;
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
        break;
      case 'J':
        if (parameter(0, 0) == 2) {
          row_low_ = row_high_ = column_ = 1;
          cleared_since_ = synced_;
        }
        break;
      case 'L':
      case 'M':
      case 's':
      case 'u':
        return Result::kStopped;  // rows copied, the saved cursor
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
  const int rows_, columns_;
  int row_low_ = 1, row_high_;
  int column_ = 1;
  uint16_t colours_ = 0;
  uint16_t unknown_colours_ = 0x0FFF;
  int bells_ = 0;
  bool synced_ = false;
  int scrolled_since_ = 0;
  bool cleared_since_ = false;
};

// True when a carriage return at `at` might not set the column: part of an
// AVATAR command (where Ctrl-V and Ctrl-Y are commands), or the byte that
// makes a sequence too long.
bool CarriageReturnInDoubt(const uint8_t* bytes, size_t at, bool avatar, size_t* next) {
  const size_t from = at - kAvatarReach;
  size_t avatar_past = 0;
  for (uint8_t c : {kAvatarCommandByte, kAvatarRepeatByte}) {
    const uint8_t* q = avatar ? LastOf(bytes + from, kAvatarReach, c) : nullptr;
    if (q != nullptr) avatar_past = std::max(avatar_past, static_cast<size_t>(q - bytes) + 1);
  }
  if (avatar_past != 0) {
    *next = avatar_past + kAvatarReach + 1;
    return true;
  }
  size_t k = at;
  while (at - k < kRunawaySequence && IsSequenceByte(bytes[k - 1])) --k;
  if (at - k >= kRunawaySequence) {
    *next = at + 2;
    return true;
  }
  return false;
}

// A skip point at or after earliest and at or before latest.
bool FindSkipPointFrom(const uint8_t* bytes, size_t n, size_t earliest, size_t latest, SyncFrame frame,
                       SyncPoint* point) {
  size_t at = std::max(earliest, kAvatarReach + 1);
  while (at <= latest && at < n) {
    const auto* cr = static_cast<const uint8_t*>(std::memchr(bytes + at - 1, 13, n - (at - 1)));
    if (cr == nullptr) return false;
    const auto return_at = static_cast<size_t>(cr - bytes);
    if (return_at + 1 > latest) return false;
    size_t next = 0;
    if (CarriageReturnInDoubt(bytes, return_at, frame.avatar, &next)) {
      at = next;
      continue;
    }
    Follower follower(frame);
    size_t stop = n;
    switch (follower.Run(bytes, return_at + 1, n, point, &stop)) {
      case Follower::Result::kFound:
        return true;
      case Follower::Result::kEnded:
        return false;
      case Follower::Result::kStopped:
        at = stop + 1;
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
  bool scanned = false;
  for (const size_t end : kEnds) {
    if (n < end + kLeastSkipped) break;
    if (!scanned) {
      // Nothing skipped may outlast the skip.
      latest = FirstLastingByte(bytes, n, frame.avatar);
      scanned = true;
    }
    if (FindSkipPointFrom(bytes, n, n - end, latest, frame, point)) return true;
  }
  return false;
}

}  // namespace door
