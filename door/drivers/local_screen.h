// The sysop's local screen: an in-memory 80 x 25 grid of code page 437 cells
// with a text window, a cursor, a current attribute and a scrolling switch.
// Everything the kit reads back from "the local screen" reads this model; a
// console mirror shows it on the sysop's terminal. A grid of another size
// (an art viewer's canvas, taller or wider than a screen) is the same model.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace door {

struct Cell {
  uint8_t ch = ' ';
  uint8_t attr = 0x07;
  bool operator==(const Cell&) const = default;
};

// A rectangle in absolute screen coordinates, 1-based and inclusive.
struct Rect {
  int left, top, right, bottom;
};

class LocalScreen {
 public:
  // The size of the sysop's screen.
  static constexpr int kColumns = 80;
  static constexpr int kRows = 25;
  // The largest grid: room for the tallest and widest art a viewer draws.
  // A grid never holds more than kMaxCells cells: a wider one has fewer rows.
  static constexpr int kMaxColumns = 65535;
  static constexpr int kMaxRows = 4096;
  static constexpr int kMaxCells = 1024 * kMaxRows;

  LocalScreen() : LocalScreen(kColumns, kRows) {}
  // A grid of the given size, each held to 1..kMaxColumns and 1..kMaxRows,
  // the rows then to what kMaxCells leaves.
  LocalScreen(int columns, int rows);

  int Columns() const { return columns_; }
  int Rows() const { return rows_; }
  // Whole screen as window, attribute 7, cleared, cursor home, scrolling on.
  void Reset();

  void SetWindow(int left, int top, int right, int bottom);
  Rect Window() const { return window_; }
  int WindowColumns() const { return window_.right - window_.left + 1; }
  int WindowRows() const { return window_.bottom - window_.top + 1; }

  // Cursor position relative to the window, 1-based; clamped into it.
  void SetCursor(int row, int col);
  int Row() const {
    DrawPending();
    return row_;
  }
  int Column() const {
    DrawPending();
    return col_;
  }

  void SetAttribute(uint8_t attr) {
    DrawPending();
    attr_ = attr;
  }
  uint8_t Attribute() const {
    DrawPending();
    return attr_;
  }
  void SetScrolling(bool on) {
    DrawPending();
    scrolling_ = on;
  }
  bool Scrolling() const { return scrolling_; }
  void SetCursorVisible(bool on) {
    cursor_visible_ = on;
    ++version_;
  }
  bool CursorVisible() const { return cursor_visible_; }
  // iCE colours: attribute bit 7 asks for a bright background instead of
  // blinking, for whoever shows the screen.
  void SetIceColours(bool on) {
    if (ice_colours_ == on) return;
    ice_colours_ = on;
    ++version_;
  }
  bool IceColours() const { return ice_colours_; }

  // Writes one byte: bell, backspace (no erase), line feed, carriage return,
  // or a glyph in the current attribute. Past the window's right edge the
  // cursor wraps to the next line; past its bottom the window scrolls up when
  // scrolling is on.
  void PutChar(uint8_t c);
  // Writes glyphs (no bell, backspace, line feed or carriage return among
  // them) exactly as PutChar would one by one, with one version change.
  void WriteRun(const uint8_t* glyphs, size_t n);
  // Writes the leading bytes of data that glyph[] marks, as WriteRun would,
  // and returns how many. Finding the run's end and drawing it are one pass.
  size_t WriteMarkedRun(const uint8_t* data, size_t n, const std::array<bool, 256>& glyph) {
    DrawPending();
    const auto room = static_cast<size_t>(WindowColumns() - col_ + 1);
    // Glyphs that fit before the window's right edge; the edge's own glyph wraps.
    const size_t limit = n < room ? n : room - 1;
    size_t k = 0;
    if (cells_off_) {
      while (k < limit && glyph[data[k]]) ++k;
    } else {
      Cell* out = &cells_[Index(ScreenRow(), ScreenColumn())];
      const uint8_t attr = attr_;
      while (k < limit && glyph[data[k]]) {
        out[k] = Cell{data[k], attr};
        ++k;
      }
    }
    col_ += static_cast<int>(k);
    size_t end = k;
    if (k == limit) {
      while (end < n && glyph[data[end]]) ++end;
    }
    if (end > k) {
      WriteRun(data + k, end - k);
    } else if (k > 0) {
      ++version_;
    }
    return end;
  }
  // The cursor's row, for a writer that puts glyphs one after another itself
  // (the emulator): its cells from the window's left edge, null while cells
  // are off. MoveAlongRow then sets the column reached (short of the right
  // edge, where a glyph wraps) as one change.
  Cell* WindowRowCells() {
    DrawPending();
    return cells_off_ ? nullptr : &cells_[Index(ScreenRow(), window_.left)];
  }
  void MoveAlongRow(int col) {
    col_ = col;
    ++version_;
  }
  void Write(const char* data, size_t n);
  void WriteString(std::string_view text) { Write(text.data(), text.size()); }

  // Clears the window in the current attribute and homes the cursor.
  void ClearWindow();
  // Blanks from the cursor to the window's right edge; the cursor stays.
  void ClearToEndOfLine();
  // Moves the window's contents up n rows, blanking the rows that come in.
  void ScrollUp(int n);

  // Absolute cell access.
  Cell At(int row, int col) const {
    DrawPending();
    return cells_[Index(row, col)];
  }
  void Set(int row, int col, Cell cell);
  // Cell blocks: 2 bytes a cell (character, attribute), row by row.
  void GetBlock(const Rect& r, uint8_t* out) const;
  void PutBlock(const Rect& r, const uint8_t* in);
  // Absolute cursor position.
  int ScreenRow() const { return window_.top + row_ - 1; }
  int ScreenColumn() const { return window_.left + col_ - 1; }

  // Changes whenever a cell, the cursor or its visibility changes.
  uint64_t Version() const {
    DrawPending();
    return version_;
  }
  int bells = 0;

  // Rows moved out of the top of the window by scrolling, counted over the
  // screen's life, and the window of the last scroll: a mirror that saw the
  // count before can scroll its terminal instead of redrawing the rows. The
  // stretches a display nobody watches skips through are not counted (only a
  // mirror compares counts, and with one attached nothing is skipped).
  uint64_t ScrolledRows() const {
    DrawPending();
    return scrolled_rows_;
  }
  Rect LastScrollWindow() const { return last_scroll_window_; }

  // Drawing left for later. With cells off, every write keeps the cursor,
  // the attribute, the bells and the scroll count exactly as drawing would,
  // but leaves the cells as they are. Whoever turned them off and holds the
  // bytes that were not drawn registers a pending draw: it runs (once, and is
  // then forgotten) before anything else reads or changes the screen, and
  // must bring the cells to what drawing everything would have made.
  void SetCellsOff(bool off) { cells_off_ = off; }
  bool CellsOff() const { return cells_off_; }
  using PendingDraw = void (*)(void* owner);
  void SetPendingDraw(PendingDraw draw, void* owner) {
    pending_draw_ = draw;
    pending_owner_ = owner;
  }
  void* PendingOwner() const { return pending_draw_ != nullptr ? pending_owner_ : nullptr; }
  // Runs the pending draw, if any.
  void DrawPending() const {
    if (pending_draw_ != nullptr) RunPendingDraw();
  }

 private:
  // Rows are kept in any order: row_start_ gives where each screen row's
  // cells begin, so scrolling a full-width window turns the rows round
  // instead of moving their cells.
  size_t Index(int row, int col) const {
    return row_start_[static_cast<size_t>(row - 1)] + static_cast<size_t>(col - 1);
  }
  void LineFeed();
  void BlankRow(int row);
  void RunPendingDraw() const;

  int columns_;
  int rows_;
  std::vector<Cell> cells_;
  std::vector<size_t> row_start_;
  Rect window_{1, 1, kColumns, kRows};
  int row_ = 1, col_ = 1;
  uint8_t attr_ = 0x07;
  bool scrolling_ = true;
  bool cursor_visible_ = true;
  bool ice_colours_ = false;
  uint64_t version_ = 0;
  uint64_t scrolled_rows_ = 0;
  Rect last_scroll_window_{1, 1, kColumns, kRows};
  bool cells_off_ = false;
  PendingDraw pending_draw_ = nullptr;
  void* pending_owner_ = nullptr;
};

}  // namespace door
