// A window over art that uses the whole code page, and a block of cells
// holding control bytes: after the restore the caller's terminal shows what
// the local screen holds, cell for cell, with the cursor and the colours the
// door believes. The caller's terminal is the tests' own BBS terminal model
// (not the door's emulator), taking AVATAR commands for an AVATAR caller and
// UTF-8 for a caller on UTF-8.
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "support/bbs_screen.h"
#include "support/door_fixture.h"
#include "terminal/terminal_fixture.h"

namespace {

using door::Cell;
using door_test::BbsCell;
using door_test::BbsScreen;

constexpr int kRows = 25, kColumns = 80;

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
    BbsScreen::Options options;
    options.kind = c == Caller::kAvatar ? BbsScreen::Kind::kAvatar : BbsScreen::Kind::kAnsi;
    options.utf8 = c == Caller::kAnsiUtf8;
    terminal_ = std::make_unique<BbsScreen>(options);
    screen.Reset();
    od_clr_scr();
    Follow();
  }
  void Follow() { terminal_->Apply(Sent()); }
  bool Avatar() const { return caller_ == Caller::kAvatar; }

  // Every cell as the caller's terminal shows the local screen's; a blank's
  // foreground cannot be seen. Then the cursor and the colours in force.
  void ExpectCallerSeesTheLocalScreen() {
    for (int r = 1; r <= kRows; ++r) {
      for (int c = 1; c <= kColumns; ++c) {
        BbsCell seen = terminal_->At(r, c);
        const Cell local = screen.At(r, c);
        BbsCell shown{local.ch, local.attr};
        // A caller on UTF-8 gets every cell's own glyph.
        shown.ch = caller_ == Caller::kAnsiUtf8 && shown.ch != 0 ? shown.ch : Seen(shown.ch, Avatar());
        if (seen.ch == ' ' && shown.ch == ' ') {
          seen.attr &= 0x70;
          shown.attr &= 0x70;
        }
        ASSERT_EQ(seen, shown) << "row " << r << " column " << c << ": the caller sees '" << seen.ch << "'";
      }
    }
    EXPECT_EQ(terminal_->row(), screen.Row());
    EXPECT_EQ(terminal_->col(), screen.Column());
    EXPECT_EQ(terminal_->attr(), screen.Attribute());
    EXPECT_EQ(od_control.current_attribute, screen.Attribute());
  }

  Caller caller_ = Caller::kAnsi;
  std::unique_ptr<BbsScreen> terminal_;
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
    EXPECT_EQ(terminal_->At(3, right + 1), (BbsCell{'.', 0x07}));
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
