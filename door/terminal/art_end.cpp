#include "door/terminal/art_end.h"

#include <sys/stat.h>

#include <cstring>
#include <vector>

#include "door/drivers/whole_io.h"

namespace door {

namespace {

constexpr size_t kRecordBytes = 128;
constexpr size_t kCommentLineBytes = 64;
constexpr size_t kCommentIdBytes = 5;  // "COMNT"
constexpr size_t kCommentCountOffset = 104;
constexpr uint8_t kEndOfText = 0x1A;
constexpr unsigned kMostCommentLines = 255;  // what the record's count byte can say

// The lines of the comment block that ends at end (the record's start), or
// -1 when there is none. The record's count is taken when the block is where
// it says; art in the wild often has counts larger than the block, counts
// without a block, or a block with a count of 0, so otherwise the block is
// looked for one line step at a time back from the record, nearest first.
// A "COMNT" inside the comment text then leaves some comment lines in the
// art; searching from the farthest could instead take art for comments,
// which is worse.
int CommentBlockLines(const uint8_t* tail, uint64_t tail_start, uint64_t end, unsigned announced) {
  const auto block_at = [&](unsigned lines) {
    const uint64_t block = kCommentIdBytes + uint64_t{lines} * kCommentLineBytes;
    return end >= block && end - block >= tail_start &&
           std::memcmp(tail + (end - block - tail_start), "COMNT", kCommentIdBytes) == 0;
  };
  if (announced > 0 && block_at(announced)) return static_cast<int>(announced);
  for (unsigned lines = 0; lines <= kMostCommentLines; ++lines) {
    if (block_at(lines)) return static_cast<int>(lines);
  }
  return -1;
}

// Where a block of comment lines whose id is damaged would start: just after
// the nearest Ctrl-Z a whole number of lines (and an id) before end; end
// when there is none.
uint64_t DamagedBlockStart(const uint8_t* tail, uint64_t tail_start, uint64_t end) {
  for (unsigned lines = 0; lines <= kMostCommentLines; ++lines) {
    const uint64_t block = kCommentIdBytes + uint64_t{lines} * kCommentLineBytes;
    if (end < block + 1 || end - block - 1 < tail_start) break;
    if (tail[end - block - 1 - tail_start] == kEndOfText) return end - block;
  }
  return end;
}

}  // namespace

uint64_t ArtEnd(const uint8_t* tail, size_t size, uint64_t file_size, unsigned* comment_lines) {
  if (comment_lines != nullptr) *comment_lines = 0;
  if (size < kRecordBytes || file_size < size) return file_size;
  const uint8_t* record = tail + size - kRecordBytes;
  if (std::memcmp(record, "SAUCE00", 7) != 0) return file_size;
  const uint64_t tail_start = file_size - size;
  uint64_t end = file_size - kRecordBytes;
  const unsigned announced = record[kCommentCountOffset];
  const int lines = CommentBlockLines(tail, tail_start, end, announced);
  if (lines >= 0) {
    end -= kCommentIdBytes + static_cast<uint64_t>(lines) * kCommentLineBytes;
    if (comment_lines != nullptr) *comment_lines = static_cast<unsigned>(lines);
  } else if (announced > 0 && end > tail_start && tail[end - 1 - tail_start] != kEndOfText) {
    // Comments announced, but no block and no Ctrl-Z just before the record:
    // what lies between the record and a Ctrl-Z a block's length back is a
    // block with a damaged id. Its lines are not told as comments: they
    // cannot be told from art. (Without a count, a byte 26 drawn as an arrow
    // in art that runs up to its record is likelier than such a block.)
    end = DamagedBlockStart(tail, tail_start, end);
  }
  if (end > tail_start && tail[end - 1 - tail_start] == kEndOfText) --end;
  return end;
}

uint64_t ArtEndOfFile(int fd) {
  struct stat status {};
  if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || status.st_size < 0) return UINT64_MAX;
  const auto file_size = static_cast<uint64_t>(status.st_size);
  if (file_size < kRecordBytes) return file_size;
  const size_t size = file_size < kArtTailBytes ? static_cast<size_t>(file_size) : kArtTailBytes;
  std::vector<uint8_t> tail(size);
  if (!ReadFullyAt(fd, tail.data(), size, static_cast<off_t>(file_size - size))) return file_size;
  return ArtEnd(tail.data(), size, file_size);
}

}  // namespace door
