// A model of a VT-style terminal (xterm, tmux, PuTTY, a telnet client in a
// terminal window), written for the tests apart from the door's own
// emulator, to see the door's output as such a caller does. An 80 x 25 grid
// of cells with the byte written and its colours in PC attribute layout.
// What it models, as those terminals behave:
// - form feed and vertical tab are line feeds; a line feed moves down
//   without a carriage return and scrolls at the bottom of the scrolling
//   region;
// - a glyph written into column 80 leaves the cursor there with a wrap
//   pending: the next glyph goes to the start of the next line, while a
//   carriage return, backspace or cursor move cancels the wrap;
// - BS, HT and CR act; NUL, BEL and every other C0 byte and DEL are ignored,
//   never drawn;
// - ESC [ sequences: CUU CUD CUF CUB CNL CPL CHA VPA CUP (H and f), ED and
//   EL (0, 1, 2), ECH, ICH, DCH, IL, DL, SU, SD, DECSTBM, save and restore
//   (s, u), SGR (0, 1, 2, 5, 7, 22, 25, 27, 30-37, 39, 40-49, 90-97,
//   100-107; 38 and 48 with their arguments are skipped); private and other
//   sequences are read whole and ignored;
// - ESC D, ESC E, ESC M, ESC 7, ESC 8, ESC c; other escapes (ESC ( B and the
//   like) are read whole and ignored.
// Erasing fills with blanks in the colours in force (background colour erase).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace door_test {

struct VtCell {
  uint8_t ch = ' ';
  uint8_t attr = 0x07;
  bool operator==(const VtCell&) const = default;
};

class VtScreen {
 public:
  static constexpr int kColumns = 80;
  static constexpr int kRows = 25;

  VtScreen();

  void Apply(std::string_view bytes);

  VtCell At(int row, int col) const { return cells_[Index(row, col)]; }
  // The 80 characters of a row.
  std::string Row(int row) const;
  std::string Text(int row, int col, int count) const { return Row(row).substr(col - 1, count); }
  bool RowBlank(int row) const { return Row(row).find_first_not_of(' ') == std::string::npos; }
  // The 25 rows, numbered, for failure messages.
  std::string Dump() const;

  int row() const { return row_; }
  int col() const { return col_; }
  bool wrap_pending() const { return wrap_pending_; }
  uint8_t attr() const { return attr_; }

 private:
  enum class State : uint8_t { kGround, kEscape, kEscapeIntermediate, kCsi };

  static size_t Index(int row, int col) { return static_cast<size_t>((row - 1) * kColumns + (col - 1)); }

  void Ground(uint8_t byte);
  void Escape(uint8_t byte);
  void Csi(uint8_t byte);
  void Sequence(char final_byte);
  void Sgr();
  int Param(size_t i, int fallback) const;

  void Glyph(uint8_t ch);
  void LineFeed();
  void ReverseLineFeed();
  void MoveTo(int row, int col);
  void ScrollUp(int top, int bottom, int lines);
  void ScrollDown(int top, int bottom, int lines);
  void EraseCells(int row, int first, int last);
  void EraseDisplay(int mode);
  void EraseLine(int mode);
  void InsertChars(int count);
  void DeleteChars(int count);
  void Reset();

  std::array<VtCell, kColumns * kRows> cells_;
  int row_ = 1, col_ = 1;
  bool wrap_pending_ = false;
  uint8_t attr_ = 0x07;
  int top_ = 1, bottom_ = kRows;  // scrolling region
  int saved_row_ = 1, saved_col_ = 1;
  uint8_t saved_attr_ = 0x07;

  State state_ = State::kGround;
  bool private_ = false;  // the sequence has a parameter prefix such as '?'
  bool intermediate_ = false;
  std::vector<int> params_;
};

}  // namespace door_test
