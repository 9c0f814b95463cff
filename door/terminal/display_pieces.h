// Reading a displayed file piece by piece: up to 255 bytes ending at a line
// feed, as a 256-byte line buffer takes them. Every byte is kept, NULs too:
// art uses them as blanks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string_view>

namespace door {

class PieceReader {
 public:
  static constexpr size_t kPieceBytes = 255;
  // The file is read in blocks this large, so a long file costs few reads.
  static constexpr size_t kBlockBytes = 64 * 1024;

  // Reads no more than limit bytes of the file.
  PieceReader(std::FILE* file, uint64_t limit) : file_(file), unread_(limit) {}

  // The next piece, valid until the next call; false at the end of the file
  // or on a read error.
  bool Next(std::string_view* piece);

 private:
  // Moves the unread bytes to the front and reads on behind them.
  void Refill();

  std::FILE* file_;
  uint64_t unread_;  // bytes of the limit not yet read
  std::unique_ptr<char[]> buffer_;
  size_t begin_ = 0;
  size_t end_ = 0;
  bool ended_ = false;
};

}  // namespace door
