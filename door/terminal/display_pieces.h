// Reading a displayed file piece by piece: up to 255 bytes, as a 256-byte
// line buffer takes them, each ending at a line feed or cut by size alone.
// Every byte is kept, NULs too: art uses them as blanks.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string_view>

namespace door {

class PieceReader {
 public:
  static constexpr size_t kPieceBytes = 255;
  // The file is read in blocks this large, so a long file costs few reads.
  static constexpr size_t kBlockBytes = 64 * 1024;

  // Where pieces end. Art is cut by size: each piece costs the display a
  // supervisor pass and a look at the keys, and art whose short lines end
  // in a bare line feed would make many more of them. A RIP file and its
  // text companion keep pace line by line, and a canvas looks at the
  // deepest row at each line's end, so those end pieces at line feeds.
  enum class Cut { kBySize, kAtLineEnd };

  // Reads no more than limit bytes of the file.
  PieceReader(std::FILE* file, uint64_t limit, Cut cut) : file_(file), unread_(limit), cut_(cut) {}

  // The next piece, valid until the next call; false at the end of the file
  // or on a read error. Defined here: it runs for every piece of a display.
  bool Next(std::string_view* piece) {
    if (end_ - begin_ < kPieceBytes && !ended_) Refill();
    if (begin_ == end_) return false;
    const char* start = buffer_.get() + begin_;
    size_t length = std::min(kPieceBytes, end_ - begin_);
    if (cut_ == Cut::kAtLineEnd) {
      if (const void* feed = std::memchr(start, '\n', length)) {
        length = static_cast<size_t>(static_cast<const char*>(feed) - start) + 1;
      }
    }
    begin_ += length;
    *piece = std::string_view(start, length);
    return true;
  }

 private:
  // Moves the unread bytes to the front and reads on behind them.
  void Refill();

  std::FILE* file_;
  uint64_t unread_;  // bytes of the limit not yet read
  Cut cut_;
  std::unique_ptr<char[]> buffer_;
  size_t begin_ = 0;
  size_t end_ = 0;
  bool ended_ = false;
};

}  // namespace door
