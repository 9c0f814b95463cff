#include <gtest/gtest.h>

#include "door/drivers/local_screen.h"

#include <string>

namespace {

using door::Cell;
using door::LocalScreen;

TEST(LocalScreen, GlyphAtLastColumnWrapsAndBottomScrolls) {
  LocalScreen s;
  s.SetCursor(25, 80);
  s.PutChar('A');
  // The bottom row scrolled up: 'A' now stands on row 24, cursor at row 25 col 1.
  EXPECT_EQ(s.At(24, 80).ch, 'A');
  EXPECT_EQ(s.Row(), 25);
  EXPECT_EQ(s.Column(), 1);
}

TEST(LocalScreen, ScrollingOffKeepsContents) {
  LocalScreen s;
  s.SetScrolling(false);
  s.SetCursor(25, 1);
  s.WriteString("x\n\n");
  EXPECT_EQ(s.At(25, 1).ch, 'x');
  EXPECT_EQ(s.Row(), 25);
}

TEST(LocalScreen, ControlBytes) {
  LocalScreen s;
  s.SetAttribute(0x1F);
  s.WriteString("ab\bc\r\x07z");
  EXPECT_EQ(s.At(1, 1), (Cell{'z', 0x1F}));
  EXPECT_EQ(s.At(1, 2).ch, 'c');
  EXPECT_EQ(s.bells, 1);
}

TEST(LocalScreen, WindowRelativeCursorAndClear) {
  LocalScreen s;
  s.WriteString("keep");
  s.SetWindow(1, 1, 80, 23);
  s.SetAttribute(0x17);
  s.ClearWindow();
  EXPECT_EQ(s.At(1, 1), (Cell{' ', 0x17}));
  EXPECT_EQ(s.At(24, 1), (Cell{' ', 0x07}));
  s.SetCursor(30, 90);
  EXPECT_EQ(s.Row(), 23);
  EXPECT_EQ(s.Column(), 80);
}

// A grid of another size (an art viewer's canvas) wraps at its own right edge
// and scrolls only at its own bottom.
TEST(LocalScreen, GridOfAnotherSizeWrapsAndScrollsAtItsOwnEdges) {
  LocalScreen canvas(160, 30);
  EXPECT_EQ(canvas.Columns(), 160);
  EXPECT_EQ(canvas.Rows(), 30);
  std::string row(161, 'w');
  canvas.WriteString(row);
  EXPECT_EQ(canvas.At(1, 160).ch, 'w');
  EXPECT_EQ(canvas.At(2, 1).ch, 'w');
  EXPECT_EQ(canvas.Row(), 2);
  for (int i = 0; i < 28; ++i) canvas.WriteString("\r\n");
  EXPECT_EQ(canvas.At(1, 1).ch, 'w');  // 30 rows reached, nothing scrolled yet
  canvas.WriteString("\r\n");
  EXPECT_EQ(canvas.At(1, 1).ch, 'w');  // the second row moved up
  EXPECT_EQ(canvas.At(2, 1).ch, ' ');
  canvas.Set(30, 161, Cell{'x', 7});   // outside the grid: ignored
  canvas.SetWindow(1, 1, 500, 500);
  EXPECT_EQ(canvas.Window().right, 160);
  EXPECT_EQ(canvas.Window().bottom, 30);

  LocalScreen too_big(100000, -5);
  EXPECT_EQ(too_big.Columns(), LocalScreen::kMaxColumns);
  EXPECT_EQ(too_big.Rows(), 1);
  // The widest grid gives up rows to stay within its cells.
  LocalScreen widest(LocalScreen::kMaxColumns, LocalScreen::kMaxRows);
  EXPECT_EQ(widest.Columns(), LocalScreen::kMaxColumns);
  EXPECT_EQ(widest.Rows(), LocalScreen::kMaxCells / LocalScreen::kMaxColumns);
  LocalScreen tallest(1024, 100000);
  EXPECT_EQ(tallest.Rows(), LocalScreen::kMaxRows);
}

}  // namespace
