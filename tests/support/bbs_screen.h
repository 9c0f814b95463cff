// A model of a BBS caller's terminal (ANSI-BBS as ANSI.SYS drew and
// SyncTERM's cterm follows), written for the tests apart from the door's own
// emulator, to see the door's output as such a caller does and to draw a
// piece of art the way a terminal of the piece's size would. A grid of cells
// holding the code page 437 glyph and its PC attribute.
// What it models:
// - form feed clears and homes; a glyph written into the last column moves
//   the cursor to the next line at once (scrolling at the bottom); NUL is
//   ignored, BEL beeps (nothing drawn), BS moves left without erasing, HT
//   goes to the next multiple of 8, LF moves down without a carriage
//   return, CR returns, ESC starts a sequence; every other byte 1-31 and
//   127 is drawn as its glyph;
// - ESC [ sequences: CUP/HVP, CUU/CUD/CUF/CUB, CHA, VPA, ED (0, 1, 2: 2
//   homes, as ANSI.SYS), EL (0, 1, 2), ECH, IL/DL (L/M), save and restore
//   (s, u), DECSTBM (r), SGR (0, 1, 2, 5, 7, 22, 25, 27, 30-37, 39, 40-49,
//   90-97, 100-107 as a bright background: bit 7), private modes ?7 wrap,
//   ?33 iCE colours, ?25 cursor; other sequences are read whole and ignored;
// - for an AVATAR caller also AVATAR/0 and the 0+ commands: ^L clears in and
//   sets attribute 3, ^Y repeat (the character put out as text: an escape
//   or a command byte repeated is drawn as its picture), ^V^A attribute, ^V^B blink, ^V^C..^V^F
//   cursor moves, ^V^G clear to the end of the line, ^V^H row col, ^V^I
//   insert mode, ^V^J/^V^K scroll an area up/down, ^V^L clear an area, ^V^M
//   fill an area, ^V^N delete a character, ^V^Y repeat a pattern;
// - with utf8 set, a UTF-8 terminal: characters of 128 and up are decoded
//   and drawn as their code page 437 glyphs ('?' for none), the acting
//   controls above act, and other bytes 1-31 and 127 are not drawn (UTF-8
//   terminals do not draw C0 controls).
// A grid that does not scroll (for drawing a whole piece) keeps the cursor
// on its last row at a line feed there.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace door_test {

struct BbsCell {
  uint8_t ch = ' ';
  uint8_t attr = 0x07;
  bool operator==(const BbsCell&) const = default;
};

// Two cells look the same on a caller's screen: the same glyph in the same
// colours, where a blank shows only its background (with bit 7, which is a
// bright background under iCE colours).
bool LookAlike(BbsCell a, BbsCell b);

class BbsScreen {
 public:
  enum class Kind : uint8_t { kAnsi, kAvatar };
  struct Options {
    int columns = 80;
    int rows = 25;
    bool scrolls = true;
    Kind kind = Kind::kAnsi;
    bool utf8 = false;
  };

  BbsScreen() : BbsScreen(Options{}) {}
  explicit BbsScreen(Options options);

  void Apply(std::string_view bytes);

  int columns() const { return options_.columns; }
  int rows() const { return options_.rows; }
  // A cell; a blank in attribute 7 outside the grid.
  BbsCell At(int row, int col) const;
  // The glyphs of a row, all of its columns.
  std::string Row(int row) const;
  std::string Text(int row, int col, int count) const;
  // Rows first..last, numbered, control glyphs as ^X, for failure messages.
  std::string Dump(int first = 1, int last = 25) const;

  int row() const { return row_; }
  int col() const { return col_; }
  uint8_t attr() const { return attr_; }
  bool ice() const { return ice_; }
  bool cursor_visible() const { return cursor_visible_; }
  // The lowest row the cursor reached.
  int deepest() const { return deepest_; }
  // Bells heard.
  int bells() const { return bells_; }
  // The last row holding a cell that is not a blank on black, 0 for none.
  int LastInkedRow() const;

 private:
  enum class State : uint8_t { kGround, kEscape, kCsi, kAvatar, kAvatarArgs, kRepeat };

  size_t Index(int row, int col) const {
    return static_cast<size_t>(row - 1) * static_cast<size_t>(options_.columns) + static_cast<size_t>(col - 1);
  }
  BbsCell& Cell(int row, int col) { return cells_[Index(row, col)]; }

  void Byte(uint8_t byte);
  void Ground(uint8_t byte);
  void Escape(uint8_t byte);
  void Csi(uint8_t byte);
  void Sequence(char final_byte);
  void PrivateMode(char final_byte);
  void Sgr();
  int Param(size_t i, int fallback) const;
  void Utf8Byte(uint8_t byte);

  void AvatarCommand(uint8_t command);
  void AvatarArgument(uint8_t byte);
  void AvatarRun();
  void RepeatArgument(uint8_t byte);
  void Repeated(uint8_t ch);

  void Glyph(uint8_t ch);
  void LineFeed();
  void MoveTo(int row, int col);
  void Clear(uint8_t fill);
  void EraseCells(int row, int first, int last);
  void ScrollUp(int top, int bottom, int lines, int left, int right);
  void ScrollDown(int top, int bottom, int lines, int left, int right);
  void FillArea(int lines, int cols, BbsCell fill);
  void Touch() { deepest_ = row_ > deepest_ ? row_ : deepest_; }
  uint8_t Attribute() const;

  Options options_;
  std::vector<BbsCell> cells_;
  int row_ = 1, col_ = 1;
  int deepest_ = 1;
  int bells_ = 0;
  int top_ = 1, bottom_ = 25;  // scrolling region
  int saved_row_ = 1, saved_col_ = 1;
  bool autowrap_ = true;
  bool ice_ = false;
  bool cursor_visible_ = true;
  bool insert_ = false;  // AVATAR insert mode

  // The colours as SGR builds them; attr_ is the PC attribute in force.
  uint8_t fg_ = 7, bg_ = 0;
  bool bright_ = false, blink_ = false, reverse_ = false;
  uint8_t attr_ = 0x07;

  State state_ = State::kGround;
  bool private_ = false;
  std::vector<int> params_;
  uint8_t avatar_command_ = 0;
  std::vector<uint8_t> avatar_args_;
  size_t avatar_wanted_ = 0;
  uint32_t utf8_code_ = 0;
  int utf8_left_ = 0;
};

}  // namespace door_test
