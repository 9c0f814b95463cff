// Art made for tests, never taken from anywhere: tall pieces of numbered rows,
// wide pieces whose cells tell their column, and SAUCE records (with or
// without a comment block) to append to them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace door_test {

// What a SAUCE record appended to a piece says of it.
struct SauceFields {
  std::string title = "Test piece";
  std::string author = "Tester";
  std::string group = "Murantix";
  uint32_t art_size = 0;  // the size of the art before the Ctrl-Z
  uint16_t width = 80;    // TInfo1
  uint16_t height = 25;   // TInfo2
  uint8_t flags = 0;      // bit 0: iCE colours
  std::vector<std::string> comments;  // each padded to 64 characters in a COMNT block
};

inline constexpr uint8_t kSauceIceFlag = 0x01;

// The Ctrl-Z, the comment block when there are comments, and the 128-byte
// record of character art (ANSI).
std::string SauceTail(const SauceFields& fields);

// A piece of rows rows, each 79 cells wide in changing colours and ended by
// CR LF, row r starting with "Row r" (four digits).
std::string TallArt(int rows);
// The 79 characters row r of TallArt shows, padded with blanks to 80.
std::string TallRowText(int row);

// A piece of rows rows of exactly columns cells each, with no line ends (a
// terminal that wide wraps them), in a colour that changes every 10 columns.
std::string WideArt(int columns, int rows);
// The character a WideArt piece shows at row and column.
char WideCell(int row, int col);

}  // namespace door_test
