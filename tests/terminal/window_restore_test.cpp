// A window over art that uses the whole code page, and a block of cells
// holding control bytes: after the restore the caller's terminal shows what
// the local screen holds, cell for cell, with the cursor and the colours the
// door believes. The caller's terminal is a small model of a BBS terminal of
// this file's own (not the door's emulator): NUL dropped, BEL, BS, HT, LF,
// FF, CR and ESC acted on, every other byte drawn as its glyph, a glyph in
// column 80 moving the cursor on at once; AVATAR commands for an AVATAR
// caller; UTF-8 read back to code page 437 for a caller on UTF-8.
#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "door/drivers/cp437.h"
#include "support/door_fixture.h"
#include "terminal/terminal_fixture.h"

namespace {

using door::Cell;
using door_test::Printable;

constexpr int kRows = 25, kColumns = 80;

class BbsTerminal {
 public:
  BbsTerminal(bool avatar, bool utf8) : avatar_(avatar), utf8_(utf8) { cells_.fill(Cell{' ', 0x07}); }

  void Feed(const std::string& bytes) {
    in_ += bytes;
    while (at_ < in_.size()) {
      const size_t used = Step();
      if (used == 0) break;  // an incomplete sequence: waits for more
      at_ += used;
    }
  }

  Cell At(int row, int col) const { return cells_[Index(row, col)]; }
  int row = 1, col = 1;
  uint8_t attr = 0x07;

 private:
  static size_t Index(int row, int col) { return static_cast<size_t>((row - 1) * kColumns + (col - 1)); }
  uint8_t Byte(size_t k) const { return static_cast<uint8_t>(in_[k]); }
  bool Have(size_t n) const { return at_ + n <= in_.size(); }

  size_t Step() {
    const uint8_t c = Byte(at_);
    if (avatar_ && c == 22) return Avatar();
    if (avatar_ && c == 25) {
      if (!Have(3)) return 0;
      for (int k = 0; k < Byte(at_ + 2); ++k) Glyph(Byte(at_ + 1));
      return 3;
    }
    if (c == 27) return Escape();
    if (utf8_ && c >= 0x80) return Utf8();
    switch (c) {
      case 0:
      case 7:
        break;
      case 8:
        if (col > 1) --col;
        break;
      case 9:
        col = std::min(((col - 1) / 8 + 1) * 8 + 1, kColumns);
        break;
      case 10:
        LineFeed();
        break;
      case 12:
        if (avatar_) attr = 0x03;
        Clear();
        break;
      case 13:
        col = 1;
        break;
      default:
        Glyph(c);
        break;
    }
    return 1;
  }

  void Glyph(uint8_t ch) {
    cells_[Index(row, col)] = Cell{ch, attr};
    if (++col > kColumns) {
      col = 1;
      LineFeed();
    }
  }
  void LineFeed() {
    if (row < kRows) {
      ++row;
      return;
    }
    for (int r = 1; r < kRows; ++r) {
      for (int c = 1; c <= kColumns; ++c) cells_[Index(r, c)] = cells_[Index(r + 1, c)];
    }
    for (int c = 1; c <= kColumns; ++c) cells_[Index(kRows, c)] = Cell{' ', attr};
  }
  void Clear() {
    cells_.fill(Cell{' ', attr});
    row = col = 1;
  }
  void MoveTo(int r, int c) {
    row = std::clamp(r, 1, kRows);
    col = std::clamp(c, 1, kColumns);
  }

  size_t Escape() {
    if (!Have(2)) return 0;
    if (Byte(at_ + 1) == 27) return 1;  // the second escape starts afresh
    if (in_[at_ + 1] != '[') return 2;  // a two-byte sequence: nothing drawn
    std::vector<int> params{0};
    size_t k = at_ + 2;
    for (; k < in_.size() && (std::isdigit(Byte(k)) || in_[k] == ';'); ++k) {
      if (in_[k] == ';') {
        params.push_back(0);
      } else {
        params.back() = params.back() * 10 + (in_[k] - '0');
      }
    }
    if (k >= in_.size()) return 0;
    const int n = params[0] > 0 ? params[0] : 1;
    switch (in_[k]) {
      case 'H':
      case 'f':
        MoveTo(n, params.size() > 1 && params[1] > 0 ? params[1] : 1);
        break;
      case 'A':
        MoveTo(row - n, col);
        break;
      case 'B':
        MoveTo(row + n, col);
        break;
      case 'C':
        MoveTo(row, col + n);
        break;
      case 'D':
        MoveTo(row, col - n);
        break;
      case 'J':
        if (params[0] == 2) Clear();
        break;
      case 'K':
        for (int c = col; c <= kColumns; ++c) cells_[Index(row, c)] = Cell{' ', attr};
        break;
      case 'm':
        for (int p : params) Sgr(p);
        break;
      default:
        break;
    }
    return k + 1 - at_;
  }

  void Sgr(int p) {
    static constexpr int kPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    if (p == 0) attr = 0x07;
    if (p == 1) attr |= 0x08;
    if (p == 5) attr |= 0x80;
    if (p == 22) attr &= ~0x08;
    if (p == 25) attr &= ~0x80;
    if (p >= 30 && p <= 37) attr = static_cast<uint8_t>((attr & ~0x07) | kPc[p - 30]);
    if (p >= 40 && p <= 47) attr = static_cast<uint8_t>((attr & ~0x70) | (kPc[p - 40] << 4));
  }

  size_t Avatar() {
    if (!Have(2)) return 0;
    const uint8_t command = Byte(at_ + 1);
    static const std::map<uint8_t, size_t> kLength = {{1, 3}, {2, 2}, {3, 2}, {4, 2}, {5, 2}, {6, 2},
                                                      {7, 2}, {8, 4}, {12, 5}};
    const auto length = kLength.find(command);
    if (length == kLength.end()) return 2;
    if (!Have(length->second)) return 0;
    switch (command) {
      case 1:
        attr = Byte(at_ + 2);
        break;
      case 2:
        attr |= 0x80;
        break;
      case 3:
        MoveTo(row - 1, col);
        break;
      case 4:
        MoveTo(row + 1, col);
        break;
      case 5:
        MoveTo(row, col - 1);
        break;
      case 6:
        MoveTo(row, col + 1);
        break;
      case 7:
        for (int c = col; c <= kColumns; ++c) cells_[Index(row, c)] = Cell{' ', attr};
        break;
      case 8:
        MoveTo(Byte(at_ + 2), Byte(at_ + 3));
        break;
      case 12:
        for (int r = row; r < row + Byte(at_ + 3) && r <= kRows; ++r) {
          for (int c = col; c < col + Byte(at_ + 4) && c <= kColumns; ++c) cells_[Index(r, c)] = Cell{' ', Byte(at_ + 2)};
        }
        break;
      default:
        break;
    }
    return length->second;
  }

  // One UTF-8 character, kept as its code page 437 byte.
  size_t Utf8() {
    const uint8_t lead = Byte(at_);
    const size_t length = lead >= 0xE0 ? 3 : 2;
    if (!Have(length)) return 0;
    char32_t code = lead & (length == 3 ? 0x0F : 0x1F);
    for (size_t k = 1; k < length; ++k) code = code << 6 | (Byte(at_ + k) & 0x3F);
    Glyph(FromUnicode(code));
    return length;
  }
  static uint8_t FromUnicode(char32_t code) {
    for (int ch = 1; ch < 256; ++ch) {
      if (door::Cp437ToUnicode(static_cast<uint8_t>(ch)) == code) return static_cast<uint8_t>(ch);
    }
    return '?';
  }

  const bool avatar_, utf8_;
  std::string in_;
  size_t at_ = 0;
  std::array<Cell, kRows * kColumns> cells_;
};

enum class Caller { kAnsi, kAvatar, kAnsiUtf8 };

const char* NameOf(Caller caller) {
  switch (caller) {
    case Caller::kAnsi:
      return "ANSI caller";
    case Caller::kAvatar:
      return "AVATAR caller";
    case Caller::kAnsiUtf8:
      return "ANSI caller on UTF-8";
  }
  return "";
}

// The glyph a BBS terminal shows for a cell's byte: the controls it acts on
// (and, for an AVATAR terminal, its two command bytes) show as blanks.
uint8_t Seen(uint8_t ch, bool avatar) {
  switch (ch) {
    case 0:
    case 7:
    case 8:
    case 9:
    case 10:
    case 12:
    case 13:
    case 27:
      return ' ';
    case 22:
    case 25:
      return avatar ? ' ' : ch;
    default:
      return ch;
  }
}

class WindowRestoreTest : public door_test::TerminalTest {
 protected:
  void StartAs(Caller c) {
    caller_ = c;
    Start(38400, true, c == Caller::kAvatar);
    od_control.caller_utf8 = c == Caller::kAnsiUtf8 ? 1 : 0;
    terminal_ = std::make_unique<BbsTerminal>(c == Caller::kAvatar, c == Caller::kAnsiUtf8);
    screen.Reset();
    od_clr_scr();
    Follow();
  }
  void Follow() { terminal_->Feed(Sent()); }
  bool Avatar() const { return caller_ == Caller::kAvatar; }

  // Every cell as the caller's terminal shows the local screen's; a blank's
  // foreground cannot be seen. Then the cursor and the colours in force.
  void ExpectCallerSeesTheLocalScreen() {
    for (int r = 1; r <= kRows; ++r) {
      for (int c = 1; c <= kColumns; ++c) {
        Cell seen = terminal_->At(r, c);
        Cell shown = screen.At(r, c);
        // A caller on UTF-8 gets every cell's own glyph.
        shown.ch = caller_ == Caller::kAnsiUtf8 && shown.ch != 0 ? shown.ch : Seen(shown.ch, Avatar());
        if (seen.ch == ' ' && shown.ch == ' ') {
          seen.attr &= 0x70;
          shown.attr &= 0x70;
        }
        ASSERT_EQ(seen, shown) << "row " << r << " column " << c << ": the caller sees '" << seen.ch << "'";
      }
    }
    EXPECT_EQ(terminal_->row, screen.Row());
    EXPECT_EQ(terminal_->col, screen.Column());
    EXPECT_EQ(terminal_->attr, screen.Attribute());
    EXPECT_EQ(od_control.current_attribute, screen.Attribute());
  }

  Caller caller_ = Caller::kAnsi;
  std::unique_ptr<BbsTerminal> terminal_;
  door_test::TempDir dir;
};

constexpr Caller kCallers[] = {Caller::kAnsi, Caller::kAvatar, Caller::kAnsiUtf8};

// Art with the arrows and symbols menus use (bytes 1 to 31 and 127), a down
// arrow right before a colour sequence, a bare line feed and a bell, a row
// written into column 80, ending in bright yellow on red away from the
// window. For an AVATAR caller, whose terminal takes Ctrl-V and Ctrl-Y as
// commands, art has other glyphs in their place.
std::string ControlGlyphArt(bool avatar) {
  std::string art = "\x1b[0m\x1b[2J\x1b[1;37;44m  MENU  \x1b[0m\r\n";
  art += "\x1b[33mUP\x18 DOWN\x19\x1b[1;31m RIGHT\x1a LEFT\x1b\x1b[m\r\n";
  art += "\x1e\x1f \x01\x02\x03\x04\x05\x06 \x0b\x0e\x0f\x10\x11\x12\x13\x14\x15\x16\x17 \x1c\x1d \x7f\n";
  art += "\rbell\a here\r\n";
  for (int row = 5; row <= 20; ++row) {
    art += "\x1b[" + std::to_string(30 + row % 8) + "m";
    for (int col = 1; col <= 40; ++col) art += static_cast<char>(col % 3 == 0 ? '\x19' : col % 3 == 1 ? '\xb1' : '\x18');
    art += "\x1b[0m\r\n";
  }
  art += "\x1b[22;1H" + std::string(80, '\xdb');
  art += "\x1b[24;60H\x1b[1;33;41mend";
  if (avatar) {
    for (char& ch : art) {
      if (ch == '\x16' || ch == '\x19') ch = '\x1f';
    }
  }
  return art;
}

TEST_F(WindowRestoreTest, AWindowOverControlGlyphsRestoresEveryCellTheCursorAndTheColours) {
  for (const Caller c : kCallers) {
    SCOPED_TRACE(NameOf(c));
    StartAs(c);
    dir.Write("menu.ans", ControlGlyphArt(c == Caller::kAvatar));
    ASSERT_EQ(od_send_file((dir / "menu.ans").c_str()), 1);
    Follow();
    if (c != Caller::kAvatar) {
      ASSERT_EQ(screen.At(2, 9), (Cell{0x19, 0x06})) << "the down arrow is a glyph";
    }
    ExpectCallerSeesTheLocalScreen();
    const int row = screen.Row(), col = screen.Column();
    const uint8_t attr = screen.Attribute();

    // As the viewer's information window: a frame and fields in other colours.
    void* window = od_window_create(7, 4, 74, 14, "SAUCE", 0x1F, 0x1F, 0x1B, 0);
    ASSERT_NE(window, nullptr);
    od_set_cursor(6, 9);
    od_set_attrib(0x1E);
    od_disp_str("Group");
    od_set_cursor(6, 25);
    od_set_attrib(0x1B);
    od_disp_str("Murantix");
    Follow();
    ExpectCallerSeesTheLocalScreen();

    ASSERT_EQ(od_window_remove(window), 1);
    Follow();
    ExpectCallerSeesTheLocalScreen();
    EXPECT_EQ(screen.Row(), row) << "the cursor is back where the art left it";
    EXPECT_EQ(screen.Column(), col);
    EXPECT_EQ(screen.Attribute(), attr) << "and the colours";

    // The next clear paints in the art's last colours, not the window's.
    od_set_attrib(0x07);
    od_clr_scr();
    Follow();
    ExpectCallerSeesTheLocalScreen();
    EXPECT_EQ(terminal_->At(12, 40).attr & 0x70, 0) << "a black background";
  }
}

// A block of cells holding every control byte, NUL among them, written over
// a row of text: each cell goes in a form the caller's terminal draws in its
// own column, so none of the cells after it moves.
TEST_F(WindowRestoreTest, CellsHoldingControlBytesKeepTheirColumns) {
  for (const Caller c : kCallers) {
    SCOPED_TRACE(NameOf(c));
    StartAs(c);
    od_set_cursor(3, 1);
    od_set_attrib(0x07);
    od_disp_str(std::string(80, '.').c_str());
    od_set_cursor(10, 20);
    od_set_attrib(0x4E);
    Follow();
    std::vector<uint8_t> block;
    for (int ch = 0; ch < 32; ++ch) block.insert(block.end(), {static_cast<uint8_t>(ch), 0x1F, 'x', 0x1F});
    block.insert(block.end(), {0x7F, 0x1F});
    const int right = static_cast<int>(block.size() / 2);
    ASSERT_EQ(od_puttext(1, 3, right, 3, block.data()), 1);
    Follow();
    ExpectCallerSeesTheLocalScreen();
    for (int ch = 0; ch < 32; ++ch) {
      EXPECT_EQ(terminal_->At(3, 2 * ch + 2).ch, 'x') << "after byte " << ch;
    }
    EXPECT_EQ(terminal_->At(3, right + 1), (Cell{'.', 0x07}));
    EXPECT_EQ(screen.Row(), 10);
    EXPECT_EQ(screen.Column(), 20);
    EXPECT_EQ(screen.Attribute(), 0x4E);
  }
}

// The sysop's break-in saves the screen and redraws it: over art in blue
// that left reverse video on (colours the door cannot name), the caller's
// terminal clears in colours the door does not know, and the restore must
// not trust its blanks. An AVATAR terminal clears in cyan on black.
TEST_F(WindowRestoreTest, AScreenRestoreAfterUnknownColoursRedrawsWhatTheClearLeftOtherwise) {
  for (const Caller c : kCallers) {
    SCOPED_TRACE(NameOf(c));
    StartAs(c);
    std::string art = "\x1b[0;44m\x1b[2J\x1b[1;37;44m";
    for (int row = 1; row <= 20; ++row) art += "blue " + std::to_string(row) + "\x18\x1e\r\n";
    art += "\x1b[7mreversed";
    dir.Write("blue.ans", art);
    ASSERT_EQ(od_send_file((dir / "blue.ans").c_str()), 1);
    Follow();
    std::array<uint8_t, 4004> image{};
    ASSERT_NE(od_save_screen(image.data()), 0);
    od_set_cursor(23, 1);
    od_set_attrib(0x4F);
    od_disp_str("Sysop breaks in");
    Follow();

    ASSERT_NE(od_restore_screen(image.data()), 0);
    Follow();
    ExpectCallerSeesTheLocalScreen();
  }
}

}  // namespace
