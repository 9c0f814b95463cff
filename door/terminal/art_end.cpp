/*
 * Finds where the art stops by working backwards from the file's end: the 128-byte record, then a
 * comment block, then one Ctrl-Z. ArtEndOfFile reads just the tail and hands it to ArtEnd, which
 * works on memory alone. Positions are file offsets; subtracting tail_start turns them into
 * indexes into tail.
 */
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

}  // namespace

uint64_t ArtEnd(const uint8_t* tail, size_t size, uint64_t file_size, unsigned* comment_lines) {
  if (comment_lines != nullptr) *comment_lines = 0;
  if (size < kRecordBytes || file_size < size) return file_size;
  const uint8_t* record = tail + size - kRecordBytes;
  if (std::memcmp(record, "SAUCE00", 7) != 0) return file_size;
  const uint64_t tail_start = file_size - size;
  uint64_t end = file_size - kRecordBytes;
  const uint8_t comments = record[kCommentCountOffset];
  if (comments > 0) {
    const uint64_t block = kCommentIdBytes + uint64_t{comments} * kCommentLineBytes;
    // The first test keeps the unsigned subtraction from wrapping. With 2 comment lines in a
    // 1000-byte file, block is 133 and COMNT is looked for at 872 - 133 = 739.
    if (end >= block && end - block >= tail_start &&
        std::memcmp(tail + (end - block - tail_start), "COMNT", kCommentIdBytes) == 0) {
      end -= block;
      if (comment_lines != nullptr) *comment_lines = comments;
    }
  }
  // When the record fills the whole tail, end equals tail_start and there is no byte before it to
  // look at.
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
