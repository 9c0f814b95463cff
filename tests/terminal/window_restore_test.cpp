// Removing a window over art: the caller's screen, as a model of the
// terminal sees the bytes, is the art again, with the cursor and the colour
// where they were, and the restore costs fewer bytes than redrawing the
// covered cells.
#include <cstdio>
#include <string>
#include <vector>

#include "terminal/caller_screen.h"
#include "terminal/terminal_fixture.h"

namespace {

using door_test::CallerScreen;
using door_test::TerminalTest;

enum class Art { kColours, kBlank, kBlueBlanks, kBrightAndFlashing };

// Runs of shaded blocks and letters, each run in a colour of its own, with
// blank stretches in every foreground: many attribute changes per row.
void DrawColours(door::LocalScreen& s) {
  const uint8_t glyphs[] = {0xB0, 0xB1, 0xB2, 0xDB, 0xDC, 0xDF, 'M', 'x'};
  for (int r = 1; r <= 25; ++r) {
    for (int c = 1; c <= 80; ++c) {
      const int run = (c + r * 3) / 3;
      const bool blank = run % 4 == 0;
      const auto attr = static_cast<uint8_t>((run * 37 + r * 11) & 0xFF);
      s.Set(r, c, door::Cell{blank ? static_cast<uint8_t>(' ') : glyphs[(r + c) % 8], attr});
    }
  }
}

void DrawArt(door::LocalScreen& s, Art art) {
  switch (art) {
    case Art::kColours:
      DrawColours(s);
      break;
    case Art::kBlank:
      break;
    case Art::kBlueBlanks:  // the window's inside (bright cyan on blue) looks the same as these
      for (int r = 1; r <= 25; ++r) {
        for (int c = 1; c <= 80; ++c) s.Set(r, c, door::Cell{' ', static_cast<uint8_t>(0x10 | (c % 8))});
      }
      break;
    case Art::kBrightAndFlashing:
      for (int r = 1; r <= 25; ++r) {
        for (int c = 1; c <= 80; ++c) {
          s.Set(r, c, door::Cell{static_cast<uint8_t>('a' + c % 26), static_cast<uint8_t>(c % 3 == 0 ? 0x8C : 0x09 + (r % 2) * 0x40)});
        }
      }
      break;
  }
}

// A plain redraw of the rectangle: each row positioned, every cell sent and
// a complete colour sequence wherever the attribute changes.
size_t FullRedrawBytes(const door::LocalScreen& s, int left, int top, int right, int bottom) {
  static const int kAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  size_t bytes = 0;
  int current = -1;
  for (int row = top; row <= bottom; ++row) {
    char at[16];
    bytes += static_cast<size_t>(std::snprintf(at, sizeof at, "\x1b[%d;%dH", row, left));
    for (int col = left; col <= right; ++col) {
      const door::Cell cell = s.At(row, col);
      if (cell.attr != current) {
        char colour[32];
        bytes += static_cast<size_t>(std::snprintf(colour, sizeof colour, "\x1b[0;%s%s3%d;4%dm", (cell.attr & 0x08) ? "1;" : "",
                                                   (cell.attr & 0x80) ? "5;" : "", kAnsi[cell.attr & 7],
                                                   kAnsi[(cell.attr >> 4) & 7]));
        current = cell.attr;
      }
      ++bytes;
    }
  }
  return bytes;
}

struct RestoreCase {
  const char* name;
  Art art;
  int left, top, right, bottom;
};

class WindowRestoreTest : public TerminalTest {
 protected:
  // Cell by cell the caller sees what the local screen shows; a blank's
  // foreground cannot be seen.
  void ExpectCallerSeesLocal(const CallerScreen& caller) {
    for (int r = 1; r <= 25; ++r) {
      for (int c = 1; c <= 80; ++c) {
        door::Cell seen = caller.At(r, c), shown = screen.At(r, c);
        if (seen.ch == ' ' && shown.ch == ' ') {
          seen.attr &= 0x70;
          shown.attr &= 0x70;
        }
        ASSERT_EQ(seen, shown) << "row " << r << " column " << c;
      }
    }
  }
};

TEST_F(WindowRestoreTest, CallerSeesTheArtAgain) {
  const std::vector<RestoreCase> cases = {
      {"protocol window over colours", Art::kColours, 30, 5, 47, 16},
      {"top left corner", Art::kColours, 1, 1, 18, 6},
      {"bottom right corner, last cell", Art::kColours, 63, 20, 80, 25},
      {"full width on the last lines", Art::kColours, 1, 22, 80, 25},
      {"narrowest", Art::kColours, 10, 10, 12, 12},
      {"over blanks", Art::kBlank, 30, 5, 47, 16},
      {"over blanks like its inside", Art::kBlueBlanks, 30, 5, 47, 16},
      {"bright and flashing", Art::kBrightAndFlashing, 20, 3, 70, 20},
  };
  for (const bool avatar : {false, true}) {
    for (const RestoreCase& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (avatar ? " (avatar)" : " (ansi)"));
      Start(38400, true, avatar);
      screen.Reset();
      DrawArt(screen, c.art);
      screen.SetCursor(24, 17);
      od_set_attrib(0x1E);
      Sent();
      CallerScreen caller;
      caller.CopyFrom(screen);
      caller.attr = 0x1E;
      const door::LocalScreen art = screen;

      void* window = od_window_create(c.left, c.top, c.right, c.bottom, "ZMODEM", 0x1F, 0x1F, 0x1B, 0);
      ASSERT_NE(window, nullptr);
      caller.Apply(Sent(), avatar);
      ExpectCallerSeesLocal(caller);
      const int row = screen.Row(), col = screen.Column();
      const size_t redraw = FullRedrawBytes(art, c.left, c.top, c.right, c.bottom);

      ASSERT_EQ(od_window_remove(window), 1);
      const std::string restore = Sent();
      caller.Apply(restore, avatar);
      for (int r = 1; r <= 25; ++r) {
        for (int k = 1; k <= 80; ++k) ASSERT_EQ(screen.At(r, k), art.At(r, k)) << "row " << r << " column " << k;
      }
      ExpectCallerSeesLocal(caller);
      EXPECT_EQ(screen.Row(), row);
      EXPECT_EQ(screen.Column(), col);
      EXPECT_EQ(caller.row, row);
      EXPECT_EQ(caller.col, col);
      EXPECT_EQ(caller.attr, 0x1F);
      EXPECT_EQ(od_control.current_attribute, 0x1F);
      EXPECT_EQ(screen.Attribute(), 0x1F);
      if (!avatar) {
        EXPECT_LT(restore.size(), redraw);
      }
    }
  }
}

// The moves between cells of a row and from row to row, for an ANSI caller:
// whatever the positions, the caller's cursor ends where each cell belongs.
TEST_F(WindowRestoreTest, ScatteredChangesLandInPlace) {
  Start(38400, true);
  screen.Reset();
  od_set_attrib(0x07);
  Sent();
  const door::LocalScreen blank = screen;
  std::vector<uint8_t> block(80 * 25 * 2);
  for (size_t i = 0; i < block.size(); i += 2) {
    block[i] = ' ';
    block[i + 1] = 0x07;
  }
  // Cells that differ at growing distances, across rows, back to column 1
  // and up to the last column.
  const int changed[][2] = {{1, 1}, {1, 3}, {1, 9}, {1, 30}, {2, 1}, {2, 80}, {3, 2}, {5, 78}, {6, 4}, {6, 5}, {25, 1}, {25, 80}};
  uint8_t attr = 0x09;
  for (const auto& at : changed) {
    const size_t i = static_cast<size_t>(((at[0] - 1) * 80 + (at[1] - 1)) * 2);
    block[i] = '#';
    block[i + 1] = attr;
    attr = static_cast<uint8_t>(attr * 5 + 3);
  }
  screen.SetCursor(12, 40);
  ASSERT_EQ(od_puttext(1, 1, 80, 25, block.data()), 1);
  CallerScreen caller;
  caller.CopyFrom(blank);
  caller.Apply(Sent(), false);
  ExpectCallerSeesLocal(caller);
  EXPECT_EQ(caller.row, 12);
  EXPECT_EQ(caller.col, 40);
  EXPECT_EQ(caller.attr, 0x07);
}

}  // namespace
