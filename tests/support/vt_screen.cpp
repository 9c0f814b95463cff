/*
 * Turns a stream of terminal bytes into a grid of characters and colours with a cursor. Apply
 * hands each byte to the handler of the current parser state; Csi gathers parameters until a final
 * byte, then Sequence or Sgr acts on them. That state lives in the object, so a sequence may be
 * split between two calls of Apply. Rows and columns count from 1, and the handlers must keep the
 * cursor inside the grid because Index does no range check.
 */
#include "support/vt_screen.h"

#include <algorithm>
#include <cstdio>

namespace door_test {

namespace {

// PC colour number of each ANSI colour number (red is 1 in ANSI, 4 on the PC).
constexpr uint8_t kPcOfAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
// Bounds a parameter while its digits are read, so neither the multiplication by ten nor a later
// sum with a row or column can overflow.
constexpr int kParamLimit = 9999;

// Keeps the background, blink and bright bits: bright white 0x0F with ANSI red (1) becomes 0x0C.
uint8_t WithForeground(uint8_t attr, int ansi) { return static_cast<uint8_t>((attr & 0xF8) | kPcOfAnsi[ansi & 7]); }
// Keeps the blink bit and the whole foreground: 0x07 with ANSI blue (4) becomes 0x17.
uint8_t WithBackground(uint8_t attr, int ansi) {
  return static_cast<uint8_t>((attr & 0x8F) | (kPcOfAnsi[ansi & 7] << 4));
}

}  // namespace

VtScreen::VtScreen() { cells_.fill(VtCell{}); }

std::string VtScreen::Row(int row) const {
  std::string text;
  for (int c = 1; c <= kColumns; ++c) text += static_cast<char>(At(row, c).ch);
  return text;
}

std::string VtScreen::Dump() const {
  std::string out;
  char number[8];
  for (int r = 1; r <= kRows; ++r) {
    std::snprintf(number, sizeof number, "%2d|", r);
    out += number + Row(r) + "|\n";
  }
  return out;
}

void VtScreen::Apply(std::string_view bytes) {
  for (char c : bytes) {
    const auto byte = static_cast<uint8_t>(c);
    switch (state_) {
      case State::kGround: Ground(byte); break;
      case State::kEscape: Escape(byte); break;
      case State::kEscapeIntermediate:
        // In ESC ( B the "(" leads here and the "B" ends it, so the letter is not drawn.
        if (byte < 0x20 || byte > 0x2F) state_ = State::kGround;  // the final byte ends it
        break;
      case State::kCsi: Csi(byte); break;
    }
  }
}

void VtScreen::Ground(uint8_t byte) {
  switch (byte) {
    case 8:
      wrap_pending_ = false;
      col_ = std::max(1, col_ - 1);
      return;
    case 9:
      wrap_pending_ = false;
      // Tab stops are at columns 9, 17 and so on: column 8 goes to 9 and column 9 to 17. From
      // column 80 the sum is 81, held at 80.
      col_ = std::min(kColumns, (col_ - 1) / 8 * 8 + 9);
      return;
    case 10:
    case 11:
    case 12:
      LineFeed();
      return;
    case 13:
      wrap_pending_ = false;
      col_ = 1;
      return;
    case 27:
      state_ = State::kEscape;
      return;
    default:
      if (byte >= 32 && byte != 127) Glyph(byte);  // other controls are not drawn
  }
}

void VtScreen::Escape(uint8_t byte) {
  // Back to ground by default; just "[" and an intermediate byte choose another state below.
  state_ = State::kGround;
  switch (byte) {
    case '[':
      state_ = State::kCsi;
      params_.clear();
      private_ = false;
      intermediate_ = false;
      return;
    case 'D': LineFeed(); return;
    case 'E':
      LineFeed();
      col_ = 1;
      return;
    case 'M': ReverseLineFeed(); return;
    case '7':
      // Uses the same saved place as CSI s, but keeps the colours as well.
      saved_row_ = row_, saved_col_ = col_, saved_attr_ = attr_;
      return;
    case '8':
      MoveTo(saved_row_, saved_col_);
      attr_ = saved_attr_;
      return;
    case 'c': Reset(); return;
    default:
      if (byte >= 0x20 && byte <= 0x2F) state_ = State::kEscapeIntermediate;
      return;  // otherwise a sequence not modelled: the byte is taken with the escape
  }
}

void VtScreen::Csi(uint8_t byte) {
  if (byte >= '0' && byte <= '9') {
    if (params_.empty()) params_.push_back(0);
    params_.back() = std::min(kParamLimit, params_.back() * 10 + (byte - '0'));
  } else if (byte == ';' || byte == ':') {
    // An omitted first parameter still takes a place: ";5" gives 0 and 5, so the 5 stays the
    // second one.
    if (params_.empty()) params_.push_back(0);
    params_.push_back(0);
  } else if (byte >= '<' && byte <= '?') {
    private_ = true;
  } else if (byte >= 0x20 && byte <= 0x2F) {
    intermediate_ = true;
  } else if (byte >= 0x40 && byte <= 0x7E) {
    state_ = State::kGround;
    // Private sequences are read to their end but not run, so ESC [ ? 25 h leaves no trace on the
    // grid.
    if (!private_ && !intermediate_) Sequence(static_cast<char>(byte));
  } else if (byte == 27) {
    state_ = State::kEscape;  // a sequence broken off by a new one
  } else if (byte == 24 || byte == 26) {
    state_ = State::kGround;  // CAN and SUB cancel it
  }
  // Other controls inside a sequence: ignored here.
}

// Missing and zero both give the fallback. Codes for which 0 has a meaning of its own, such as the
// erase modes and colours, read params_ directly.
int VtScreen::Param(size_t i, int fallback) const {
  return i < params_.size() && params_[i] != 0 ? params_[i] : fallback;
}

void VtScreen::Sequence(char final_byte) {
  const int n = Param(0, 1);
  switch (final_byte) {
    // Starting at or below the region's top, the cursor stops there: with a region of 5 to 20, ten
    // up from row 7 ends on row 5. From row 3 it can reach row 1.
    case 'A': MoveTo(std::max(row_ >= top_ ? top_ : 1, row_ - n), col_); break;
    case 'B': MoveTo(std::min(row_ <= bottom_ ? bottom_ : kRows, row_ + n), col_); break;
    case 'C': MoveTo(row_, col_ + n); break;
    case 'D': MoveTo(row_, col_ - n); break;
    case 'E': MoveTo(row_ + n, 1); break;
    case 'F': MoveTo(row_ - n, 1); break;
    case 'G': MoveTo(row_, n); break;
    case 'd': MoveTo(n, col_); break;
    case 'H':
    case 'f': MoveTo(Param(0, 1), Param(1, 1)); break;
    case 'J': EraseDisplay(params_.empty() ? 0 : params_[0]); break;
    case 'K': EraseLine(params_.empty() ? 0 : params_[0]); break;
    case 'X': EraseCells(row_, col_, std::min(kColumns, col_ + n - 1)); break;
    case '@': InsertChars(n); break;
    case 'P': DeleteChars(n); break;
    case 'L':
      // Lines shift between the cursor row and the region's bottom; outside the region nothing
      // shifts.
      if (row_ >= top_ && row_ <= bottom_) ScrollDown(row_, bottom_, n);
      col_ = 1;
      break;
    case 'M':
      if (row_ >= top_ && row_ <= bottom_) ScrollUp(row_, bottom_, n);
      col_ = 1;
      break;
    case 'S': ScrollUp(top_, bottom_, n); break;
    case 'T': ScrollDown(top_, bottom_, n); break;
    case 'r': {
      // Without parameters the region is the whole screen, 1 to 25. A top not above the bottom
      // leaves the old region and the cursor alone.
      const int top = Param(0, 1), bottom = std::min(kRows, Param(1, kRows));
      if (top < bottom) {
        top_ = top, bottom_ = bottom;
        MoveTo(1, 1);
      }
      break;
    }
    case 's':
      saved_row_ = row_, saved_col_ = col_;
      break;
    case 'u': MoveTo(saved_row_, saved_col_); break;
    case 'm': Sgr(); break;
    default: break;  // not modelled: ignored
  }
}

void VtScreen::Sgr() {
  if (params_.empty()) params_.push_back(0);
  // Codes act from left to right on the colours in force: 1;31 on 0x07 gives 0x0F, then 0x0C.
  for (size_t i = 0; i < params_.size(); ++i) {
    const int p = params_[i];
    if (p == 0) {
      attr_ = 0x07;
    } else if (p == 1) {
      attr_ |= 0x08;
    } else if (p == 2 || p == 22) {
      attr_ &= 0xF7;
    } else if (p == 5 || p == 6) {
      attr_ |= 0x80;
    } else if (p == 25) {
      attr_ &= 0x7F;
    } else if (p == 7) {
      // Swaps the two colours and leaves the bright and blink bits in place: 0x1E becomes 0x69.
      attr_ = static_cast<uint8_t>((attr_ & 0x88) | ((attr_ & 0x07) << 4) | ((attr_ >> 4) & 0x07));
    } else if (p >= 30 && p <= 37) {
      attr_ = WithForeground(attr_, p - 30);
    } else if (p == 39) {
      attr_ = WithForeground(attr_, 7);
    } else if (p >= 40 && p <= 47) {
      attr_ = WithBackground(attr_, p - 40);
    } else if (p == 49) {
      attr_ = WithBackground(attr_, 0);
    } else if (p >= 90 && p <= 97) {
      attr_ = static_cast<uint8_t>(WithForeground(attr_, p - 90) | 0x08);
    } else if (p >= 100 && p <= 107) {
      attr_ = WithBackground(attr_, p - 100);
    } else if (p == 38 || p == 48) {
      // Extended colours: 5;n or 2;r;g;b follow; not modelled.
      if (i + 1 < params_.size()) i += params_[i + 1] == 5 ? 2 : params_[i + 1] == 2 ? 4 : 1;
    }
  }
}

void VtScreen::Glyph(uint8_t ch) {
  // The wrap is put off until a further glyph comes, so a full bottom row does not scroll by
  // itself: the 80th glyph stays in column 80 and the 81st opens the next row.
  if (wrap_pending_) {
    wrap_pending_ = false;
    col_ = 1;
    LineFeed();
  }
  cells_[Index(row_, col_)] = VtCell{ch, attr_};
  if (col_ < kColumns) {
    ++col_;
  } else {
    wrap_pending_ = true;
  }
}

void VtScreen::LineFeed() {
  wrap_pending_ = false;
  // Only the region's last row scrolls. Below the region the cursor moves down as far as row 25
  // and then stays.
  if (row_ == bottom_) {
    ScrollUp(top_, bottom_, 1);
  } else if (row_ < kRows) {
    ++row_;
  }
}

void VtScreen::ReverseLineFeed() {
  wrap_pending_ = false;
  if (row_ == top_) {
    ScrollDown(top_, bottom_, 1);
  } else if (row_ > 1) {
    --row_;
  }
}

void VtScreen::MoveTo(int row, int col) {
  wrap_pending_ = false;
  row_ = std::clamp(row, 1, kRows);
  col_ = std::clamp(col, 1, kColumns);
}

void VtScreen::ScrollUp(int top, int bottom, int lines) {
  // A count larger than the region clears it all. With rows 5 to 10 and 2 lines, rows 5 to 8 take
  // 7 to 10, and 9 and 10 are blanked.
  lines = std::min(lines, bottom - top + 1);
  for (int r = top; r <= bottom - lines; ++r) {
    for (int c = 1; c <= kColumns; ++c) cells_[Index(r, c)] = cells_[Index(r + lines, c)];
  }
  for (int r = bottom - lines + 1; r <= bottom; ++r) EraseCells(r, 1, kColumns);
}

void VtScreen::ScrollDown(int top, int bottom, int lines) {
  lines = std::min(lines, bottom - top + 1);
  // Runs from the bottom up, so a row is copied before it is overwritten; ScrollUp runs the other
  // way for the same reason.
  for (int r = bottom; r >= top + lines; --r) {
    for (int c = 1; c <= kColumns; ++c) cells_[Index(r, c)] = cells_[Index(r - lines, c)];
  }
  for (int r = top; r < top + lines; ++r) EraseCells(r, 1, kColumns);
}

void VtScreen::EraseCells(int row, int first, int last) {
  for (int c = first; c <= last; ++c) cells_[Index(row, c)] = VtCell{' ', attr_};
}

void VtScreen::EraseDisplay(int mode) {
  if (mode == 0) {
    EraseCells(row_, col_, kColumns);
    for (int r = row_ + 1; r <= kRows; ++r) EraseCells(r, 1, kColumns);
  } else if (mode == 1) {
    for (int r = 1; r < row_; ++r) EraseCells(r, 1, kColumns);
    EraseCells(row_, 1, col_);
  } else if (mode == 2) {
    for (int r = 1; r <= kRows; ++r) EraseCells(r, 1, kColumns);
  }
  // ED does not move the cursor on a VT-style terminal (ANSI.SYS homes it).
}

void VtScreen::EraseLine(int mode) {
  if (mode == 0) EraseCells(row_, col_, kColumns);
  if (mode == 1) EraseCells(row_, 1, col_);
  if (mode == 2) EraseCells(row_, 1, kColumns);
}

void VtScreen::InsertChars(int count) {
  // No more than the cells from the cursor to column 80. Inserting 2 at column 10 moves 10 to 78
  // into 12 to 80, and what stood in 79 and 80 is lost.
  count = std::min(count, kColumns - col_ + 1);
  for (int c = kColumns; c >= col_ + count; --c) cells_[Index(row_, c)] = cells_[Index(row_, c - count)];
  EraseCells(row_, col_, col_ + count - 1);
}

void VtScreen::DeleteChars(int count) {
  count = std::min(count, kColumns - col_ + 1);
  // Deleting 2 at column 10 moves 12 to 80 into 10 to 78 and blanks 79 and 80.
  for (int c = col_; c <= kColumns - count; ++c) cells_[Index(row_, c)] = cells_[Index(row_, c + count)];
  EraseCells(row_, kColumns - count + 1, kColumns);
}

// Also restores the scrolling region, saved cursor and parser state. Apply walks the caller's
// bytes, not this object, so it carries on with the next byte.
void VtScreen::Reset() { *this = VtScreen{}; }

}  // namespace door_test
