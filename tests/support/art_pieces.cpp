// Tall and wide test art and SAUCE records for it.
#include "support/art_pieces.h"

#include <cstdio>

namespace door_test {

namespace {

// One less than 80, so an 80-column terminal does not wrap before the CR LF.
constexpr int kTallColumns = 79;
constexpr int kRecordSize = 128;
constexpr size_t kCommentLine = 64;

// Fills exactly width bytes: short text is padded with blanks, not zeros, and long text is cut.
// The record must already reach offset + width.
void PutText(std::string& record, size_t offset, const std::string& text, size_t width) {
  for (size_t i = 0; i < width; ++i) record[offset + i] = i < text.size() ? text[i] : ' ';
}

// Lowest byte first, so a width of 80 becomes 0x50 0x00.
void PutLittle(std::string& record, size_t offset, uint32_t value, size_t bytes) {
  for (size_t i = 0; i < bytes; ++i) record[offset + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

// The colour of a ten-cell stretch: a foreground 1..7, bright in odd stretches.
std::string Colour(int stretch) {
  char sgr[16];
  // Stretch 7 gives 1;31 and stretch 8 gives 0;32. The leading 0 also turns off the brightness
  // left by the stretch before.
  std::snprintf(sgr, sizeof sgr, "\x1b[%d;3%dm", stretch % 2, 1 + stretch % 7);
  return sgr;
}

}  // namespace

std::string SauceTail(const SauceFields& fields) {
  std::string tail = "\x1a";
  if (!fields.comments.empty()) {
    tail += "COMNT";
    for (std::string line : fields.comments) {
      // Cuts a long comment as well as padding a short one, which keeps the block at 5 + 64 bytes
      // per comment.
      line.resize(kCommentLine, ' ');
      tail += line;
    }
  }
  std::string record(kRecordSize, '\0');
  PutText(record, 0, "SAUCE00", 7);
  PutText(record, 7, fields.title, 35);
  PutText(record, 42, fields.author, 20);
  PutText(record, 62, fields.group, 20);
  PutText(record, 82, "20261224", 8);
  PutLittle(record, 90, fields.art_size, 4);
  record[94] = 1;  // character art
  record[95] = 1;  // ANSI
  PutLittle(record, 96, fields.width, 2);
  PutLittle(record, 98, fields.height, 2);
  record[104] = static_cast<char>(fields.comments.size());
  record[105] = static_cast<char>(fields.flags);
  PutText(record, 106, "IBM VGA", 7);
  return tail + record;
}

std::string TallRowText(int row) {
  char label[16];
  std::snprintf(label, sizeof label, "Row %04d ", row % 10000);
  std::string text = label;
  // The label takes columns 0 to 8, so the filler starts at 9. In row 12 that cell is m, and
  // columns 10 to 19 are n.
  for (int col = static_cast<int>(text.size()); col < kTallColumns; ++col) {
    text += static_cast<char>('a' + (row + col / 10) % 26);
  }
  return text + ' ';
}

std::string TallArt(int rows) {
  std::string art;
  for (int row = 1; row <= rows; ++row) {
    const std::string text = TallRowText(row);
    for (int col = 0; col < kTallColumns; col += 10) {
      art += Colour(row + col / 10);
      // The last stretch starts at column 70 and has 9 cells, which leaves out the padding blank
      // of TallRowText.
      art += text.substr(static_cast<size_t>(col), std::min(10, kTallColumns - col));
    }
    art += "\r\n";
  }
  return art + "\x1b[0m";
}

// Columns count from 1. In row 1, column 10 shows C and column 13 shows 3.
char WideCell(int row, int col) { return col % 10 == 0 ? static_cast<char>('A' + (row + col / 10) % 26) : static_cast<char>('0' + col % 10); }

std::string WideArt(int columns, int rows) {
  std::string art;
  for (int row = 1; row <= rows; ++row) {
    for (int col = 1; col <= columns; ++col) {
      // Colours change at columns 1, 11 and 21, one cell after each letter.
      if (col % 10 == 1) art += Colour(row + col / 10);
      art += WideCell(row, col);
    }
  }
  return art + "\x1b[0m";
}

}  // namespace door_test
