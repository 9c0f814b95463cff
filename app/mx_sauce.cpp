// Parsing the SAUCE record at the end of an art file.
#include "app/mx_sauce.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "door/drivers/file_system.h"
#include "door/drivers/whole_io.h"
#include "door/terminal/art_end.h"

namespace {


// Field offsets inside the record.
constexpr size_t kOffsetVersion = 5;
constexpr size_t kOffsetTitle = 7;
constexpr size_t kOffsetAuthor = 42;
constexpr size_t kOffsetGroup = 62;
constexpr size_t kOffsetDate = 82;
constexpr size_t kOffsetFileSize = 90;
constexpr size_t kOffsetDataType = 94;
constexpr size_t kOffsetFileType = 95;
constexpr size_t kOffsetTInfo = 96;
constexpr size_t kOffsetComments = 104;
constexpr size_t kOffsetFlags = 105;
constexpr size_t kOffsetTInfoS = 106;

constexpr uint8_t kIceColourFlag = 0x01;

// Put together byte by byte, so neither the host's byte order nor the alignment of the field
// matters: 0x50 0x01 gives 0x0150, 336.
uint16_t Little16(const uint8_t* at) { return static_cast<uint16_t>(at[0] | at[1] << 8); }

uint32_t Little32(const uint8_t* at) {
  // Each byte is widened before its shift; as a plain int, a top byte of 0x80 or more shifted by
  // 24 would run into the sign bit.
  return static_cast<uint32_t>(at[0]) | static_cast<uint32_t>(at[1]) << 8 | static_cast<uint32_t>(at[2]) << 16 |
         static_cast<uint32_t>(at[3]) << 24;
}

// Copies a field up to its first NUL, without its trailing blanks.
template <size_t N>
void TakeText(char (&text)[N], const uint8_t* at, size_t width) {
  static_assert(N > 0);
  // The NUL is looked for first and blanks are trimmed back from there, so "Ab  " followed by NULs
  // gives "Ab". Stopping at N - 1 keeps room for the terminator, and an all-blank field comes out
  // empty.
  size_t length = 0;
  while (length < width && length < N - 1 && at[length] != 0) ++length;
  while (length > 0 && at[length - 1] == ' ') --length;
  std::memcpy(text, at, length);
  text[length] = '\0';
}

uint16_t RowWidth(const SauceRecord& sauce) {
  switch (sauce.nDataType) {
    case kSauceCharacter:
    case kSauceXBin:
      return sauce.nTInfo[0];
    // Binary text keeps half its row width in the file type byte: 80 means 160 columns, and the
    // largest, 255, gives 510.
    case kSauceBinaryText:
      return static_cast<uint16_t>(sauce.nFileType * 2);
    default:
      return 0;
  }
}

// Where the art ends, as the door's displays see it: before the comment
// block found before the record (where the count says or, when the count is
// wrong, where it really is) and before the Ctrl-Z that precedes them.
void FindDataEnd(const uint8_t* tail, size_t size, uint64_t fileSize, SauceRecord* sauce) {
  unsigned lines = 0;
  sauce->lDataSize = door::ArtEnd(tail, size, fileSize, &lines);
  sauce->nCommentLines = static_cast<decltype(sauce->nCommentLines)>(lines);
}

}  // namespace

bool ParseSauce(const uint8_t* tail, size_t size, uint64_t fileSize, SauceRecord* sauce) {
  *sauce = SauceRecord{};
  // Checked before the pointer below is formed, which would otherwise point ahead of the buffer. A
  // tail longer than its file is refused too.
  if (size < kSauceRecordSize || fileSize < size) return false;
  const uint8_t* record = tail + size - kSauceRecordSize;
  if (std::memcmp(record, "SAUCE", 5) != 0 || std::memcmp(record + kOffsetVersion, "00", 2) != 0) return false;
  // Each width is one less than its array, so a completely filled field is kept whole.
  TakeText(sauce->szTitle, record + kOffsetTitle, 35);
  TakeText(sauce->szAuthor, record + kOffsetAuthor, 20);
  TakeText(sauce->szGroup, record + kOffsetGroup, 20);
  TakeText(sauce->szDate, record + kOffsetDate, 8);
  TakeText(sauce->szTInfoS, record + kOffsetTInfoS, 22);
  sauce->lFileSize = Little32(record + kOffsetFileSize);
  sauce->nDataType = record[kOffsetDataType];
  sauce->nFileType = record[kOffsetFileType];
  for (size_t i = 0; i < 4; ++i) sauce->nTInfo[i] = Little16(record + kOffsetTInfo + 2 * i);
  sauce->nComments = record[kOffsetComments];
  sauce->nFlags = record[kOffsetFlags];
  // Needs the data type, file type and TInfo values, so it follows their assignment.
  sauce->nWidth = RowWidth(*sauce);
  // For other data types the flag bit is ignored and the result stays false.
  sauce->bIceColour = (sauce->nDataType == kSauceCharacter || sauce->nDataType == kSauceBinaryText) &&
                      (sauce->nFlags & kIceColourFlag) != 0;
  FindDataEnd(tail, size, fileSize, sauce);
  return true;
}

bool ReadSauce(int fd, SauceRecord* sauce) {
  *sauce = SauceRecord{};
  struct stat status {};
  // The minimum size also guarantees a full record in the tail read below.
  if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || status.st_size < static_cast<off_t>(kSauceRecordSize)) {
    return false;
  }
  const auto fileSize = static_cast<uint64_t>(status.st_size);
  // The longest tail is 16454 bytes: a file of 20000 is read from offset 3546, a shorter one than
  // the limit from 0.
  const size_t size = fileSize < kSauceLongestTail ? static_cast<size_t>(fileSize) : kSauceLongestTail;
  std::vector<uint8_t> tail(size);
  if (!door::ReadFullyAt(fd, tail.data(), size, static_cast<off_t>(fileSize - size))) return false;
  return ParseSauce(tail.data(), size, fileSize, sauce);
}

// The descriptor passes to the caller, who has to close it.
int OpenArtForSauce(const char* szFileName) {
  return door::OpenPlainFile(door::files(), szFileName);
}

bool ReadSauceOfFile(const char* szFileName, SauceRecord* sauce) {
  *sauce = SauceRecord{};
  const door::OwnedFile file(OpenArtForSauce(szFileName));
  // A failed open skips the read and leaves the record zeroed from above.
  return file.get() >= 0 && ReadSauce(file.get(), sauce);
}
