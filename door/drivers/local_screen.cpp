// The local screen model: cells, window, cursor, scrolling; mirroring it is console_mirror.cpp's.
#include "door/drivers/local_screen.h"

#include <algorithm>
#include <cstring>

namespace door {

// The row limit is worked out from columns_, so columns_ must be initialised first, as its place
// in the class ensures. A grid 65535 wide asked for 4096 rows gets 4194304 / 65535 = 64.
LocalScreen::LocalScreen(int columns, int rows)
    : columns_(std::clamp(columns, 1, kMaxColumns)),
      rows_(std::clamp(rows, 1, std::min(kMaxRows, kMaxCells / columns_))),
      cells_(static_cast<size_t>(columns_) * static_cast<size_t>(rows_)),
      row_start_(static_cast<size_t>(rows_)) {
  // Screen rows start out in storage order. This has to be in place before Reset, whose blanking
  // finds cells through Index.
  for (size_t r = 0; r < row_start_.size(); ++r) row_start_[r] = r * static_cast<size_t>(columns_);
  Reset();
}

void LocalScreen::RunPendingDraw() const {
  // Forgotten before it runs: the draw itself uses the screen.
  const PendingDraw draw = pending_draw_;
  void* owner = pending_owner_;
  // Const because plain getters such as Row and Version trigger the draw too; the cast lets them
  // clear the registration.
  auto* self = const_cast<LocalScreen*>(this);
  self->pending_draw_ = nullptr;
  self->pending_owner_ = nullptr;
  draw(owner);
}

// The attribute is set before ClearWindow because the blanks take it. Bells, the scroll count, iCE
// colours and the version are not reset.
void LocalScreen::Reset() {
  DrawPending();
  window_ = Rect{1, 1, columns_, rows_};
  attr_ = 0x07;
  scrolling_ = true;
  cursor_visible_ = true;
  ClearWindow();
}

void LocalScreen::SetWindow(int left, int top, int right, int bottom) {
  DrawPending();
  // Each far edge is clamped against its already clamped near edge, so a window holds at least one
  // cell: left 90, right 10 on 80 columns becomes 80..80.
  left = std::clamp(left, 1, columns_);
  right = std::clamp(right, left, columns_);
  top = std::clamp(top, 1, rows_);
  bottom = std::clamp(bottom, top, rows_);
  window_ = Rect{left, top, right, bottom};
  SetCursor(1, 1);
}

void LocalScreen::SetCursor(int row, int col) {
  DrawPending();
  row_ = std::clamp(row, 1, WindowRows());
  col_ = std::clamp(col, 1, WindowColumns());
  ++version_;
}

void LocalScreen::Set(int row, int col, Cell cell) {
  DrawPending();
  if (row < 1 || row > rows_ || col < 1 || col > columns_) return;
  if (!cells_off_) cells_[Index(row, col)] = cell;
  ++version_;
}

// Takes an absolute screen row but blanks only the window's columns in it.
void LocalScreen::BlankRow(int row) {
  if (cells_off_) return;
  std::fill_n(&cells_[Index(row, window_.left)], WindowColumns(), Cell{' ', attr_});
}

void LocalScreen::ScrollUp(int n) {
  DrawPending();
  const int rows = WindowRows();
  n = std::clamp(n, 0, rows);
  if (n == 0) return;
  if (!cells_off_) {
    // Turning row_start_ moves entire rows, so a narrower window must copy cells instead or it
    // would drag along what lies beside it.
    if (WindowColumns() == columns_) {
      // Whole rows: turn the window's rows round, the ones that went out come
      // in at the bottom to be blanked.
      size_t* first = row_start_.data() + (window_.top - 1);
      if (n == 1) {
        // One line of a long file drawn at the bottom: the common case.
        const size_t top_row = first[0];
        // Row starts 0, 80, 160 become 80, 160, 0: the old top row's cells now serve as the bottom
        // row.
        std::memmove(first, first + 1, static_cast<size_t>(rows - 1) * sizeof *first);
        first[rows - 1] = top_row;
      } else {
        std::rotate(first, first + n, first + rows);
      }
    } else {
      // Row by row, each row's window part in one copy.
      const auto width = static_cast<ptrdiff_t>(WindowColumns());
      // Going from the top down, each source row is read before it is overwritten.
      for (int r = window_.top; r + n <= window_.bottom; ++r) {
        auto from = cells_.begin() + static_cast<ptrdiff_t>(Index(r + n, window_.left));
        std::copy(from, from + width, cells_.begin() + static_cast<ptrdiff_t>(Index(r, window_.left)));
      }
    }
    for (int r = window_.bottom - n + 1; r <= window_.bottom; ++r) BlankRow(r);
  }
  // Counted with cells off too, and after clamping: 30 rows asked of a 25-row window count as 25.
  scrolled_rows_ += static_cast<uint64_t>(n);
  last_scroll_window_ = window_;
  ++version_;
}

// The column is kept. On the last row with scrolling off the cursor stays there, so later glyphs
// overwrite that row.
void LocalScreen::LineFeed() {
  if (row_ < WindowRows()) {
    ++row_;
  } else if (scrolling_) {
    ScrollUp(1);
  }
}

void LocalScreen::PutChar(uint8_t c) {
  DrawPending();
  switch (c) {
    case 7:
      ++bells;
      // A bell changes nothing on the screen, so the version stays.
      return;
    case 8:
      if (col_ > 1) --col_;
      break;
    case 10:
      LineFeed();
      break;
    case 13:
      col_ = 1;
      break;
    default:
      if (!cells_off_) cells_[Index(ScreenRow(), ScreenColumn())] = Cell{c, attr_};
      if (col_ < WindowColumns()) {
        ++col_;
      } else {
        // The wrap comes with the edge glyph itself, not the next one, so a glyph in the bottom
        // right corner scrolls at once.
        col_ = 1;
        LineFeed();
      }
      break;
  }
  ++version_;
}

void LocalScreen::WriteRun(const uint8_t* glyphs, size_t n) {
  DrawPending();
  if (n == 0) return;
  const auto width = static_cast<size_t>(WindowColumns());
  while (n > 0) {
    // Fill the rest of the cursor's line; reaching its end wraps as PutChar does.
    size_t room = width - static_cast<size_t>(col_) + 1;
    // From column 78 of 80 there is room for 3, so a run of 5 puts down 3, wraps and puts down 2.
    size_t take = std::min(n, room);
    if (!cells_off_) {
      // Looked up afresh for each line, since a line feed that scrolls may have turned the row
      // starts.
      Cell* out = &cells_[Index(ScreenRow(), ScreenColumn())];
      for (size_t k = 0; k < take; ++k) out[k] = Cell{glyphs[k], attr_};
    }
    glyphs += take;
    n -= take;
    if (take < room) {
      col_ += static_cast<int>(take);
    } else {
      col_ = 1;
      LineFeed();
    }
  }
  ++version_;
}

void LocalScreen::Write(const char* data, size_t n) {
  for (size_t i = 0; i < n; ++i) PutChar(static_cast<uint8_t>(data[i]));
}

void LocalScreen::ClearWindow() {
  DrawPending();
  for (int r = window_.top; r <= window_.bottom; ++r) BlankRow(r);
  row_ = col_ = 1;
  ++version_;
}

void LocalScreen::ClearToEndOfLine() {
  DrawPending();
  if (!cells_off_) {
    const int row = ScreenRow();
    for (int c = ScreenColumn(); c <= window_.right; ++c) cells_[Index(row, c)] = Cell{' ', attr_};
  }
  ++version_;
}

// The rectangle is absolute and not clamped: it must lie within the grid, and out must hold 2
// bytes a cell, 4000 for 80 x 25.
void LocalScreen::GetBlock(const Rect& r, uint8_t* out) const {
  DrawPending();
  for (int row = r.top; row <= r.bottom; ++row) {
    const Cell* cell = &cells_[Index(row, r.left)];
    for (int col = r.left; col <= r.right; ++col, ++cell) {
      *out++ = cell->ch;
      *out++ = cell->attr;
    }
  }
}

// Same layout and limits as GetBlock; the cursor and current attribute stay as they are.
void LocalScreen::PutBlock(const Rect& r, const uint8_t* in) {
  DrawPending();
  for (int row = r.top; row <= r.bottom; ++row) {
    Cell* cell = &cells_[Index(row, r.left)];
    for (int col = r.left; col <= r.right; ++col, ++cell) {
      *cell = Cell{in[0], in[1]};
      in += 2;
    }
  }
  ++version_;
}

}  // namespace door
