// WriteRun must leave the screen exactly as PutChar does byte by byte, in any
// window, from any cursor position, with scrolling on and off.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "door/drivers/local_screen.h"

namespace {

using door::LocalScreen;

// The window is in screen cells and the cursor is counted inside it, both from 1: the window made
// of screen row 25 alone is used with cursor row 1.
struct RunCase {
  int left, top, right, bottom;
  int row, col;
  bool scrolling;
  size_t length;
};

// The window comes first, because the cursor is relative to it and held inside it. Attribute 0x1E
// (30) lies above the markers' attributes 1 to 25, so a drawn cell can't pass for one left alone.
void Prepare(LocalScreen& s, const RunCase& c) {
  s.SetWindow(c.left, c.top, c.right, c.bottom);
  s.SetCursor(c.row, c.col);
  s.SetScrolling(c.scrolling);
  s.SetAttribute(0x1E);
}

TEST(LocalScreenRunTest, MatchesPutCharCellForCell) {
  // In the third case, 300 glyphs from column 70 of the bottom row put 11 there and scroll, then
  // fill and scroll three rows of 80, and the last 49 leave the cursor at column 50 after 4
  // scrolls.
  const RunCase cases[] = {
      {1, 1, 80, 25, 1, 1, true, 5},        {1, 1, 80, 25, 1, 78, true, 10},
      {1, 1, 80, 25, 25, 70, true, 300},    {1, 1, 80, 25, 25, 70, false, 300},
      {10, 5, 20, 8, 4, 9, true, 57},       {10, 5, 20, 8, 4, 9, false, 57},
      {30, 3, 30, 6, 1, 1, true, 9},        {5, 25, 75, 25, 1, 60, true, 200},
      {1, 1, 80, 25, 12, 80, true, 1},      {1, 1, 80, 25, 3, 1, true, 2000},
  };
  for (const RunCase& c : cases) {
    std::vector<uint8_t> glyphs(c.length);
    // Values run from 33 to 252, so there are no low control bytes, and as 7 and 220 share no
    // factor they repeat only after 220 glyphs, which makes a shifted run show.
    for (size_t i = 0; i < glyphs.size(); ++i) glyphs[i] = static_cast<uint8_t>(33 + (i * 7) % 220);
    LocalScreen expected, actual;
    for (int r = 1; r <= LocalScreen::kRows; ++r) {
      for (int col = 1; col <= LocalScreen::kColumns; ++col) {
        // The letter changes from column to column and the attribute from row to row, so a cell
        // wrongly overwritten or a row scrolled to the wrong place is seen.
        door::Cell marker{static_cast<uint8_t>('a' + (r + col) % 26), static_cast<uint8_t>(r)};
        expected.Set(r, col, marker);
        actual.Set(r, col, marker);
      }
    }
    Prepare(expected, c);
    Prepare(actual, c);
    for (uint8_t g : glyphs) expected.PutChar(g);
    // Taken after Prepare, so the change checked below can only come from WriteRun.
    uint64_t before = actual.Version();
    actual.WriteRun(glyphs.data(), glyphs.size());
    SCOPED_TRACE(testing::Message() << "window " << c.left << "," << c.top << "-" << c.right << ","
                                    << c.bottom << " cursor " << c.row << "," << c.col << " length "
                                    << c.length << (c.scrolling ? " scrolling" : " fixed"));
    EXPECT_NE(actual.Version(), before);
    EXPECT_EQ(actual.Row(), expected.Row());
    EXPECT_EQ(actual.Column(), expected.Column());
    for (int r = 1; r <= LocalScreen::kRows; ++r) {
      for (int col = 1; col <= LocalScreen::kColumns; ++col) {
        ASSERT_EQ(actual.At(r, col), expected.At(r, col)) << "cell " << r << "," << col;
      }
    }
  }
}

// WriteMarkedRun draws the marked glyphs up to the first unmarked byte,
// exactly as PutChar would, and says how many it took.
TEST(LocalScreenRunTest, MarkedRunMatchesPutCharUpToItsEnd) {
  // Lengths lie around the right edge: from column 77 four glyphs end exactly at column 80 and the
  // cursor must already stand at the start of row 2, where a fifth would land. On row 25 the same
  // four scroll the screen.
  const RunCase cases[] = {
      {1, 1, 80, 25, 1, 1, true, 5},     {1, 1, 80, 25, 1, 77, true, 4},   {1, 1, 80, 25, 1, 77, true, 5},
      {1, 1, 80, 25, 1, 80, true, 1},    {1, 1, 80, 25, 25, 77, true, 4},  {1, 1, 80, 25, 25, 70, true, 300},
      {1, 1, 80, 25, 25, 70, false, 300}, {10, 5, 20, 8, 4, 9, true, 3},   {10, 5, 20, 8, 4, 9, false, 57},
      {30, 3, 30, 6, 1, 1, true, 9},
  };
  // The run's own glyphs start at 33, so only the 0x0A added below can stop it.
  std::array<bool, 256> glyph{};
  glyph.fill(true);
  glyph[0x0A] = false;
  for (const RunCase& c : cases) {
    // The run alone, and the run followed by an unmarked byte and more glyphs.
    for (bool stopped : {false, true}) {
      std::vector<uint8_t> bytes(c.length);
      for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(33 + (i * 7) % 220);
      // x and y are marked, so going on past the 0x0A would draw them and make taken larger than
      // c.length.
      if (stopped) bytes.insert(bytes.end(), {0x0A, 'x', 'y'});
      LocalScreen expected, actual;
      Prepare(expected, c);
      Prepare(actual, c);
      for (size_t i = 0; i < c.length; ++i) expected.PutChar(bytes[i]);
      const size_t taken = actual.WriteMarkedRun(bytes.data(), bytes.size(), glyph);
      SCOPED_TRACE(testing::Message() << "window " << c.left << "," << c.top << "-" << c.right << ","
                                      << c.bottom << " cursor " << c.row << "," << c.col << " length "
                                      << c.length << (stopped ? " stopped" : ""));
      EXPECT_EQ(taken, c.length);
      EXPECT_EQ(actual.Row(), expected.Row());
      EXPECT_EQ(actual.Column(), expected.Column());
      for (int r = 1; r <= LocalScreen::kRows; ++r) {
        for (int col = 1; col <= LocalScreen::kColumns; ++col) {
          ASSERT_EQ(actual.At(r, col), expected.At(r, col)) << "cell " << r << "," << col;
        }
      }
    }
  }
}

}  // namespace
