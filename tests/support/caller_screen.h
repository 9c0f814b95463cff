// A model of the caller's terminal for tests: applies the bytes the door sent
// (form feed, ANSI cursor moves, colours, erasing and line insert/delete,
// AVATAR attribute, cursor, repeat, clear-area and scroll-area commands,
// plain glyphs, iCE colours switched by ESC [ ? 33 h/l) to an 80 x 25 grid of
// cells, so a test can check that the caller ends up seeing what the local
// screen shows. With utf8 set it reads a terminal stream in UTF-8 instead of
// code page 437 bytes, as the sysop's console mirror writes it; the glyphs
// are stored back as code page 437 characters ('?' for any other).
// Simpler than BbsScreen (bbs_screen.h): no scrolling region, a glyph in
// the last column of the bottom row stays there, other control bytes are
// drawn as glyphs, and a test may start it from the local screen.
#pragma once

#include <array>
#include <cctype>
#include <cstdint>
#include <string>
#include <vector>

#include "door/drivers/local_screen.h"

namespace door_test {

class CallerScreen {
 public:
  CallerScreen() { cells_.fill(door::Cell{' ', 0x07}); }

  // Starts from a copy of the local screen (what the caller saw so far).
  void CopyFrom(const door::LocalScreen& local) {
    for (int r = 1; r <= kRows; ++r) {
      for (int c = 1; c <= kColumns; ++c) cells_[Index(r, c)] = local.At(r, c);
    }
  }

  void Apply(const std::string& bytes, bool avatar) {
    for (size_t i = 0; i < bytes.size();) i = avatar ? Avatar(bytes, i) : Ansi(bytes, i);
  }

  door::Cell At(int row, int col) const { return cells_[Index(row, col)]; }
  // The characters of a row, all 80 of them.
  std::string Row(int r) const {
    std::string text;
    for (int c = 1; c <= kColumns; ++c) text += static_cast<char>(At(r, c).ch);
    return text;
  }
  // count characters of a row from a column.
  std::string Text(int r, int c, int count) const { return Row(r).substr(static_cast<size_t>(c - 1), count); }
  bool RowBlank(int r) const { return Row(r).find_first_not_of(' ') == std::string::npos; }

  int row = 1, col = 1;
  uint8_t attr = 0x07;
  bool utf8 = false;     // the stream is UTF-8 (a console mirror)
  bool autowrap = true;  // ESC[?7l turns it off: the last column is overwritten
  bool ice = false;      // ESC[?33h: the blink bit is a bright background

 private:
  static constexpr int kColumns = 80, kRows = 25;
  static size_t Index(int r, int c) { return static_cast<size_t>((r - 1) * kColumns + (c - 1)); }

  void ScrollUp() {
    for (int r = 1; r < kRows; ++r) {
      for (int c = 1; c <= kColumns; ++c) cells_[Index(r, c)] = cells_[Index(r + 1, c)];
    }
    for (int c = 1; c <= kColumns; ++c) cells_[Index(kRows, c)] = door::Cell{' ', attr};
  }
  void LineFeed() {
    if (row < kRows) {
      ++row;
    } else {
      ScrollUp();
    }
  }
  void Glyph(uint8_t ch) {
    cells_[Index(row, col)] = door::Cell{ch, attr};
    if (col < kColumns) {
      ++col;
    } else if (autowrap && row < kRows) {
      col = 1;
      ++row;
    }
  }
  void Clear() {
    cells_.fill(door::Cell{' ', attr});
    row = col = 1;
  }
  void ClearToEndOfLine() {
    for (int c = col; c <= kColumns; ++c) cells_[Index(row, c)] = door::Cell{' ', attr};
  }
  // Moves the rectangle's rows up or down by lines, blank rows coming in
  // in the current attribute.
  void ScrollArea(bool up, int lines, int top, int left, int bottom, int right) {
    if (top < 1 || left < 1 || bottom > kRows || right > kColumns || top > bottom || left > right) return;
    for (int k = 0; k <= bottom - top; ++k) {
      const int r = up ? top + k : bottom - k;
      const int from = up ? r + lines : r - lines;
      for (int c = left; c <= right; ++c) {
        const bool inside = from >= top && from <= bottom;
        cells_[Index(r, c)] = inside ? cells_[Index(from, c)] : door::Cell{' ', attr};
      }
    }
  }
  void MoveTo(int r, int c) {
    row = r < 1 ? 1 : (r > kRows ? kRows : r);
    col = c < 1 ? 1 : (c > kColumns ? kColumns : c);
  }

  size_t Plain(const std::string& b, size_t i) {
    auto ch = static_cast<uint8_t>(b[i]);
    if (ch == 12) {
      Clear();
    } else if (ch == '\r') {
      col = 1;
    } else if (ch == '\n') {
      LineFeed();
    } else if (ch == '\b') {
      if (col > 1) --col;
    } else if (ch == 7 || ch == 0) {
      // bell and padding show nothing
    } else if (utf8 && ch >= 0x80) {
      return Utf8Glyph(b, i);
    } else {
      Glyph(ch);
    }
    return i + 1;
  }

  size_t Ansi(const std::string& b, size_t i) {
    if (b[i] != 27 || i + 1 >= b.size() || b[i + 1] != '[') return Plain(b, i);
    std::vector<int> params{0};
    size_t j = i + 2;
    const bool private_mode = j < b.size() && b[j] == '?';
    if (private_mode) ++j;
    for (; j < b.size() && (std::isdigit(static_cast<unsigned char>(b[j])) || b[j] == ';'); ++j) {
      if (b[j] == ';') {
        params.push_back(0);
      } else {
        params.back() = params.back() * 10 + (b[j] - '0');
      }
    }
    if (j >= b.size()) return j;
    if (private_mode) {
      if (params[0] == 7 && (b[j] == 'h' || b[j] == 'l')) autowrap = b[j] == 'h';
      if (params[0] == 33 && (b[j] == 'h' || b[j] == 'l')) ice = b[j] == 'h';
      return j + 1;  // cursor visibility and other modes show nothing
    }
    switch (b[j]) {
      case 'H':
      case 'f':
        MoveTo(params[0], params.size() > 1 ? params[1] : 1);
        break;
      case 'A':
      case 'B':
      case 'C':
      case 'D':
        MoveBy(b[j], params[0] > 0 ? params[0] : 1);
        break;
      case 'm':
        for (int p : params) Sgr(p);
        break;
      case 'K':
        ClearToEndOfLine();
        break;
      case 'J':
        if (params[0] == 2) Clear();
        break;
      case 'L':
      case 'M':
        // Lines from the cursor's to the bottom move down (insert) or up
        // (delete); the cursor goes to column 1.
        ScrollArea(b[j] == 'M', params[0] > 0 ? params[0] : 1, row, 1, kRows, kColumns);
        col = 1;
        break;
      default:
        break;
    }
    return j + 1;
  }

  // Cursor up, down, forward or back, stopping at the screen's edges.
  void MoveBy(char direction, int count) {
    if (direction == 'A') row = row - count < 1 ? 1 : row - count;
    if (direction == 'B') row = row + count > kRows ? kRows : row + count;
    if (direction == 'C') col = col + count > kColumns ? kColumns : col + count;
    if (direction == 'D') col = col - count < 1 ? 1 : col - count;
  }

  void Sgr(int p) {
    static constexpr std::array<int, 8> kAnsiToPc = {0, 4, 2, 6, 1, 5, 3, 7};
    if (p == 0) attr = 0x07;
    if (p == 1) attr |= 0x08;
    if (p == 5) attr |= 0x80;
    if (p >= 30 && p <= 37) attr = static_cast<uint8_t>((attr & ~0x07) | kAnsiToPc[p - 30]);
    if (p >= 90 && p <= 97) attr = static_cast<uint8_t>((attr & ~0x07) | kAnsiToPc[p - 90] | 0x08);
    if (p >= 40 && p <= 47) attr = static_cast<uint8_t>((attr & ~0x70) | (kAnsiToPc[p - 40] << 4));
  }

  // One UTF-8 character from its lead byte at i, stored as code page 437.
  size_t Utf8Glyph(const std::string& b, size_t i) {
    auto lead = static_cast<uint8_t>(b[i]);
    const size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    if (length == 1 || i + length > b.size()) {
      Glyph('?');
      return i + 1;
    }
    uint32_t code = lead & (0x7F >> length);
    for (size_t k = 1; k < length; ++k) code = code << 6 | (static_cast<uint8_t>(b[i + k]) & 0x3F);
    Glyph(FromUnicode(code));
    return i + length;
  }

  // Code page 437 for a code point: the glyphs of 1..31, 127 and 128..255.
  static uint8_t FromUnicode(uint32_t code) {
    static constexpr uint16_t kLow[32] = {0x0000, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,
                                          0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
                                          0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
                                          0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC};
    static constexpr uint16_t kHigh[128] = {
        0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE,
        0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6,
        0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA,
        0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502,
        0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514,
        0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550,
        0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C,
        0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
        0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320,
        0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0};
    if (code < 0x80) return static_cast<uint8_t>(code);
    if (code == 0x2302) return 0x7F;
    for (int k = 1; k < 32; ++k) {
      if (kLow[k] == code) return static_cast<uint8_t>(k);
    }
    for (int k = 0; k < 128; ++k) {
      if (kHigh[k] == code) return static_cast<uint8_t>(0x80 + k);
    }
    return '?';
  }

  size_t Avatar(const std::string& b, size_t i) {
    auto at = [&](size_t k) { return static_cast<uint8_t>(k < b.size() ? b[k] : 0); };
    if (at(i) == 25) {
      for (int k = 0; k < at(i + 2); ++k) Glyph(at(i + 1));
      return i + 3;
    }
    if (at(i) != 22) return Plain(b, i);
    switch (at(i + 1)) {
      case 1:
        attr = at(i + 2);
        return i + 3;
      case 7:
        ClearToEndOfLine();
        return i + 2;
      case 8:
        row = at(i + 2);
        col = at(i + 3);
        return i + 4;
      case 10:
      case 11:
        ScrollArea(at(i + 1) == 10, at(i + 2), at(i + 3), at(i + 4), at(i + 5), at(i + 6));
        return i + 7;
      case 12:
        for (int r = row; r < row + at(i + 3) && r <= kRows; ++r) {
          for (int c = col; c < col + at(i + 4) && c <= kColumns; ++c) {
            cells_[Index(r, c)] = door::Cell{' ', at(i + 2)};
          }
        }
        return i + 5;
      default:
        return i + 2;
    }
  }

  std::array<door::Cell, kColumns * kRows> cells_;
};

}  // namespace door_test
