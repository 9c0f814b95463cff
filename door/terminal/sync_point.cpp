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

// True when the byte at i starts something whose effect outlasts the cursor
// and the colours: a bell (counted), an end-of-file mark (ends everything),
// ^V ^I (AVATAR insert mode), ESC 7 or a CSI s (the saved cursor). Looked at
// loosely: a byte that only might be one counts as one.
bool LastingByteAt(const uint8_t* bytes, size_t n, size_t i) {
  const uint8_t c = bytes[i];
  const int next = i + 1 < n ? bytes[i + 1] : -1;
  if (c == 7 || c == 26) return true;
  if (c == 22 && (next == -1 || next == 9)) return true;
  if (c == kEscape && next == '7') return true;
  if (c == '7' && i == 0) return true;  // an ESC may have come before
  return c == 's' && MayEndSequence(bytes, i);
}

// Sixteen bytes at a time, where the compiler has vectors (GCC, Clang): the
// search runs over every byte kept, and such bytes are rare.
using Lanes = uint8_t __attribute__((vector_size(16)));

Lanes LanesAt(const uint8_t* p) {
  Lanes v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// The lanes of the sixteen bytes at p that may be a lasting byte (p[-1] and
// p[16] are read): an s after a parameter byte or [, and any ^V, are looked
// at closer.
Lanes MayBeLasting(const uint8_t* p) {
  const Lanes a = LanesAt(p);
  const Lanes before = LanesAt(p - 1);
  const Lanes after = LanesAt(p + 1);
  const Lanes parameter_before = (static_cast<Lanes>(before - '0') < 12) | (before == '[');
  return (a == 7) | (a == 26) | (a == 22) | ((a == 's') & parameter_before) | ((a == kEscape) & (after == '7'));
}

// True when one of the thirty-two bytes at p may be a lasting one (p[-1] and
// p[32] are read).
bool MayHoldLastingByte(const uint8_t* p) {
  const Lanes hit = MayBeLasting(p) | MayBeLasting(p + 16);
  uint64_t halves[2];
  std::memcpy(halves, &hit, sizeof halves);
  return (halves[0] | halves[1]) != 0;
}

// Where the first lasting byte in bytes[0, n) is, or n.
size_t FirstLastingByte(const uint8_t* bytes, size_t n) {
  constexpr size_t kBlock = 32;
  if (n > 0 && LastingByteAt(bytes, n, 0)) return 0;
  size_t i = 1;
  // Each block must leave a byte before and after it.
  while (i + kBlock < n) {
    if (MayHoldLastingByte(bytes + i)) {
      for (size_t end = i + kBlock; i < end; ++i) {
        if (LastingByteAt(bytes, n, i)) return i;
      }
    } else {
      i += kBlock;
    }
  }
  for (; i < n; ++i) {
    if (LastingByteAt(bytes, n, i)) return i;
  }
  return n;
}

// Follows the bytes from a point right after a carriage return, where the
// column is 1 and nothing else is known, until the row and every colour bit
// are known, and on until the window has scrolled by its height since then.
class Follower {
 public:
  enum class Result { kFound, kStopped, kEnded };

  explicit Follower(SyncFrame frame) : rows_(frame.rows), columns_(frame.columns), row_high_(frame.rows) {}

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
      if (IsPlainGlyph(c)) {
        size_t k = 1;
        while (i + k < n && IsPlainGlyph(bytes[i + k])) ++k;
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
          result = Result::kStopped;  // ^L, AVATAR, end-of-file mark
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
    std::array<unsigned, kMostParameters + 1> params{};
    int count = 0;
    unsigned value = 0;
    size_t j = 2;
    for (; j < n && j < 2 + kLongestSequence; ++j) {
      const unsigned digit = static_cast<unsigned>(p[j]) - '0';
      if (digit <= 9) {
        value = std::min(value * 10 + digit, static_cast<unsigned>(kMaxParameterValue));
      } else if (p[j] == ';') {
        if (count == kMostParameters) return Result::kStopped;
        params[static_cast<size_t>(count++)] = value;
        value = 0;
      } else {
        break;
      }
    }
    if (j == n) return Result::kEnded;
    const uint8_t final_byte = p[j];
    if (j == 2 + kLongestSequence || final_byte < 0x40 || final_byte > 0x7E) return Result::kStopped;
    if (j > 2) params[static_cast<size_t>(count++)] = value;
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
        ColourChange change;
        if (count == 0) change = Then(change, 0);
        for (int k = 0; k < count; ++k) change = Then(change, params[static_cast<size_t>(k)]);
        colours_ = static_cast<uint16_t>((colours_ & change.keep) | change.set);
        unknown_colours_ &= change.keep;
        break;
      }
      default:
        break;  // the emulator acts on no other
    }
    return Result::kFound;
  }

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
// AVATAR command, or the byte that makes a sequence too long.
bool CarriageReturnInDoubt(const uint8_t* bytes, size_t at, size_t* next) {
  const size_t from = at - kAvatarReach;
  size_t avatar_past = 0;
  for (uint8_t c : {uint8_t{22}, uint8_t{25}}) {
    if (const uint8_t* q = LastOf(bytes + from, kAvatarReach, c)) {
      avatar_past = std::max(avatar_past, static_cast<size_t>(q - bytes) + 1);
    }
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

}  // namespace

bool FindSkipPoint(const uint8_t* bytes, size_t n, size_t earliest, SyncFrame frame, SyncPoint* point) {
  size_t at = std::max(earliest, kAvatarReach + 1);
  // Nothing skipped may outlast the skip.
  const size_t latest = FirstLastingByte(bytes, n);
  while (at <= latest && at < n) {
    const auto* cr = static_cast<const uint8_t*>(std::memchr(bytes + at - 1, 13, n - (at - 1)));
    if (cr == nullptr) return false;
    const auto return_at = static_cast<size_t>(cr - bytes);
    if (return_at + 1 > latest) return false;
    size_t next = 0;
    if (CarriageReturnInDoubt(bytes, return_at, &next)) {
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

}  // namespace door
