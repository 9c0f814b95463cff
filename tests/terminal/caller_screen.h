// A model of the caller's terminal for tests: applies the bytes the door sent
// (form feed, ANSI cursor moves and colours, AVATAR attribute, cursor, repeat
// and clear-area commands, plain glyphs) to an 80 x 25 grid of cells, so a
// test can check that the caller ends up seeing what the local screen shows.
#pragma once

#include <array>
#include <cctype>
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
  int row = 1, col = 1;
  uint8_t attr = 0x07;

 private:
  static constexpr int kColumns = 80, kRows = 25;
  static size_t Index(int r, int c) { return static_cast<size_t>((r - 1) * kColumns + (c - 1)); }

  void Glyph(uint8_t ch) {
    cells_[Index(row, col)] = door::Cell{ch, attr};
    if (col < kColumns) {
      ++col;
    } else if (row < kRows) {
      col = 1;
      ++row;
    }
  }
  void Clear() {
    cells_.fill(door::Cell{' ', attr});
    row = col = 1;
  }

  size_t Plain(const std::string& b, size_t i) {
    auto ch = static_cast<uint8_t>(b[i]);
    if (ch == 12) {
      Clear();
    } else if (ch == '\r') {
      col = 1;
    } else if (ch == '\n') {
      if (row < kRows) ++row;
    } else {
      Glyph(ch);
    }
    return i + 1;
  }

  size_t Ansi(const std::string& b, size_t i) {
    if (b[i] != 27 || i + 1 >= b.size() || b[i + 1] != '[') return Plain(b, i);
    std::vector<int> params{0};
    size_t j = i + 2;
    for (; j < b.size() && (std::isdigit(static_cast<unsigned char>(b[j])) || b[j] == ';'); ++j) {
      if (b[j] == ';') {
        params.push_back(0);
      } else {
        params.back() = params.back() * 10 + (b[j] - '0');
      }
    }
    if (j >= b.size()) return j;
    if (b[j] == 'H') {
      row = params[0];
      col = params.size() > 1 ? params[1] : 1;
    } else if (b[j] == 'm') {
      for (int p : params) Sgr(p);
    }
    return j + 1;
  }

  void Sgr(int p) {
    static constexpr std::array<int, 8> kAnsiToPc = {0, 4, 2, 6, 1, 5, 3, 7};
    if (p == 0) attr = 0x07;
    if (p == 1) attr |= 0x08;
    if (p == 5) attr |= 0x80;
    if (p >= 30 && p <= 37) attr = static_cast<uint8_t>((attr & ~0x07) | kAnsiToPc[p - 30]);
    if (p >= 40 && p <= 47) attr = static_cast<uint8_t>((attr & ~0x70) | (kAnsiToPc[p - 40] << 4));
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
      case 8:
        row = at(i + 2);
        col = at(i + 3);
        return i + 4;
      case 12:
        for (int r = row; r < row + at(i + 3) && r <= kRows; ++r) {
          for (int c = col; c < col + at(i + 4) && c <= kColumns; ++c) cells_[Index(r, c)] = door::Cell{' ', at(i + 2)};
        }
        return i + 5;
      default:
        return i + 2;
    }
  }

  std::array<door::Cell, kColumns * kRows> cells_;
};

}  // namespace door_test
