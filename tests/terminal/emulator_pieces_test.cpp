// Whole colour sequences and glyph runs in one buffer take the emulator's
// quick paths; fed a byte at a time the same bytes go through its state
// machine alone. Both must leave the screen the same, cell for cell.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "door/drivers/local_screen.h"
#include "door/terminal/emulator.h"

namespace {

using door::Cell;
using door::Emulator;
using door::LocalScreen;

// Held as a std::string rather than a plain literal, so that E + "[1m" + E joins by operator+
// where two character pointers would not compile.
const std::string E = "\x1b";

// The state Draw leaves behind, in a form two runs can be compared by. The cells lie row by row
// from the top left, so index i is row i / kColumns + 1 and column i % kColumns + 1: with 80
// columns, index 85 is row 2, column 6.
struct Outcome {
  std::vector<Cell> cells;
  int row = 0, col = 0;
  uint8_t attr = 0;
  int bells = 0;
  // Whether the emulator still had a colour change to report after the last byte; the colour
  // itself is in attr.
  bool changed = false;
  bool operator==(const Outcome&) const = default;
};

// Filled by position in Cases(), so a case that wants the window must also spell out -1 for the
// attribute before it.
struct PieceCase {
  const char* name;
  std::string input;
  // Colours set from outside before the second half is drawn (as
  // od_set_attrib does), or -1.
  int attribute_between = -1;
  // A text window, or none.
  bool small_window = false;
};

// Literals are broken after some hex escapes, as in "\x01" "31mD", because the escape would
// otherwise take the digits or letters a to f that follow it as its own. Strings with a NUL inside
// are given their length. In the case with colours changed from outside, the two halves are 8
// bytes each, so the change falls just after the A and the same sequence then meets other colours.
std::vector<PieceCase> Cases() {
  return {
      {"colour forms", E + "[mA" + E + "[0mB" + E + "[1;31mC" + E + "[;mD" + E + "[;;1mE" + E + "[99999mF" +
                           E + "[1;2;3;4;5;6;7;8;9;10;11;12;13;14;15;16;17;31mG" + E + "[38m" + E + "[108mH"},
      {"the same sequence in other colours", E + "[1mA" + E + "[0;44mB" + E + "[1mC" + E + "[5;7mD" + E + "[1mE" + E +
                                                 "[8mF" + E + "[1mG" + E + "[27;28mH" + E + "[1mI"},
      {"sequences of eight and nine bytes", E + "[1;31;44mA" + E + "[01;31;44mB" + E + "[1;31;44mC" + E +
                                                 "[01;31;44mD" + E + "[0;1;5;7mE" + E + "[0;1;5;7mF"},
      {"sequences of nine to seventeen bytes, met again",
       E + "[0;1;5;33;44mA" + E + "[0;1;5;33;45mB" + E + "[0;1;5;33;44mC" + E + "[0;1;5;33;45mD" + E +
           "[00;01;05;33;44mE" + E + "[00;01;05;33;44mF" + E + "[000;001;005;33;44mG" + E + "[000;001;005;33;44mH" +
           E + "[0;1;33;44;12CI" + E + "[0;1;33;44;12CJ" + E + "[0;1;33;44;?CK" + E + "[0;1;33;44;?CL"},
      {"reverse and conceal undone", E + "[1;34;47m" + E + "[7mA" + E + "[8mB" + E + "[27mC" + E + "[28mD" + E +
                                         "[25;22mE"},
      {"colours changed from outside", E + "[1;32mA" + E + "[1;32mB", 0x1E},
      {"not quick: markers, intermediates, separators, breaks",
       E + "[?25lA" + E + "[2 qB" + E + "[1:31mC" + E + "[1\x01" "31mD" + E + "[1" + E + "[31mE" + E + "[" +
           std::string(40, ';') + "31mF" + E + "[" + std::string(70, '1') + "G" + E + E + "[33mH" + E + "[1;3\r\nI"},
      {"cursor moves among colours", E + "[5;10HA" + E + "[3CB" + E + "[2AC" + E + "[;5HD" + E + "[sE" + E +
                                         "[20;1H" + E + "[uF" + E + "[K" + E + "[1K" + E + "[2K" + E + "[0J"},
      {"colour and cursor sequences with the same digits", E + "[2mA" + E + "[2JB" + E + "[1;5mC" + E + "[1;5HD" +
                                                               E + "[3mE" + E + "[3CF" + E + "[1;5mG" + E + "[2mH"},
      {"a run that ends at the right edge", E + "[3;77Habcd" + E + "[1mX" + E + "[25;77Hefgh" + E + "[0mY" + E +
                                                "[10;77Hijkl"},
      {"wraps at column 80 and scrolls at the bottom",
       E + "[1;75H" + std::string(20, 'w') + E + "[25;70H" + E + "[44m" + std::string(300, 'z') + "\r\n" +
           std::string(80, 'q') + "x"},
      {"a window, wrapping and scrolling in it", E + "[33m" + std::string(150, 'r') + "\r\nab\tc\x01\x06\x0b", -1,
       true},
      {"tabs, controls and glyphs among runs", "ab\tcd\x01\x02\x03" "ef\r\ngh\bij\a" "k\x0b\x0e\x1f" "lm" + E +
                                                    "[2;78H\tZ" + std::string("\0n", 2)},
      {"control glyphs among colours", "abc" + E + "[31md\x1a" + E + "[32mef\x18\x19\x1e\x1f" + E + "[0m\x16\x7f"},
      {"AVATAR among ANSI", E + "[31mA\x16\x01\x1f" "B" + E + "[1mC\x19x\x05" "D\x16\x02" "E" + E + "[0mF"},
  };
}

// Runs one case on a new screen and emulator, so nothing remembered from an earlier run can affect
// it. The piece size must be above zero, or the feeding loop would not advance.
Outcome Draw(const PieceCase& c, size_t piece, bool avatar) {
  LocalScreen screen;
  // Columns 10 to 40 and rows 20 to 23, 31 cells by 4: the 150 glyphs of the window case need a
  // fifth row, so they both wrap and scroll.
  if (c.small_window) screen.SetWindow(10, 20, 40, 23);
  Emulator emulator(screen);
  emulator.Reset();
  emulator.SetAvatarTerminal(avatar);
  const std::string& in = c.input;
  const size_t half = in.size() / 2;
  auto feed = [&](size_t from, size_t to) {
    // Pieces are cut at the end of each half: 16 bytes in pieces of 7 arrive as 7, 1, 7 and 1.
    for (size_t at = from; at < to; at += piece) emulator.Feed(in.data() + at, std::min(piece, to - at));
  };
  feed(0, half);
  // Zero is a valid attribute, so only a negative value means no change.
  if (c.attribute_between >= 0) screen.SetAttribute(static_cast<uint8_t>(c.attribute_between));
  feed(half, in.size());
  Outcome out;
  // Reads the whole screen even when a window is set, so a glyph drawn outside it shows up as a
  // difference.
  for (int r = 1; r <= LocalScreen::kRows; ++r) {
    for (int col = 1; col <= LocalScreen::kColumns; ++col) out.cells.push_back(screen.At(r, col));
  }
  out.row = screen.Row();
  out.col = screen.Column();
  out.attr = screen.Attribute();
  out.bells = screen.bells;
  out.changed = emulator.TakeAttributeChange(nullptr);
  return out;
}

// Single bytes give the reference, drawn anew for each reading because the AVATAR commands change
// the result. Small pieces break sequences at different places: a seven-byte colour sequence
// starting a piece of 3 arrives as 3, 3 and 1.
TEST(EmulatorPiecesTest, QuickPathsDrawAsTheStateMachine) {
  for (const PieceCase& c : Cases()) {
    for (const bool avatar : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (avatar ? ", AVATAR terminal" : ", ANSI terminal"));
      const Outcome byte_by_byte = Draw(c, 1, avatar);
      for (size_t piece : {size_t{3}, size_t{7}, size_t{255}, c.input.size()}) {
        const Outcome quick = Draw(c, piece, avatar);
        EXPECT_EQ(quick.row, byte_by_byte.row) << "pieces of " << piece;
        EXPECT_EQ(quick.col, byte_by_byte.col) << "pieces of " << piece;
        EXPECT_EQ(quick.attr, byte_by_byte.attr) << "pieces of " << piece;
        EXPECT_EQ(quick.bells, byte_by_byte.bells) << "pieces of " << piece;
        EXPECT_EQ(quick.changed, byte_by_byte.changed) << "pieces of " << piece;
        for (size_t i = 0; i < quick.cells.size(); ++i) {
          // ASSERT ends the test at the first differing cell, where EXPECT could print a message
          // for each cell of the screen.
          ASSERT_EQ(quick.cells[i], byte_by_byte.cells[i])
              << "pieces of " << piece << ", cell " << i / LocalScreen::kColumns + 1 << ","
              << i % LocalScreen::kColumns + 1;
        }
      }
    }
  }
}

// A colour sequence remembered from one display applies afresh in the next.
TEST(EmulatorPiecesTest, RememberedColourSequenceAppliesToTheColoursInForce) {
  // One emulator serves both displays, since a new one would have no sequence to remember.
  LocalScreen screen;
  Emulator emulator(screen);
  const std::string first = E + "[1;31mA  ";
  const std::string again = E + "[1;31mB  ";
  emulator.Reset();
  emulator.Feed(first.data(), first.size());
  // Puts the colours back but is expected to leave the text and cursor: A and two spaces fill
  // columns 1 to 3, so B is looked for in column 4.
  emulator.Reset();
  const std::string background = E + "[44m";
  emulator.Feed(background.data(), background.size());
  emulator.Feed(again.data(), again.size());
  EXPECT_EQ(screen.At(1, 1), (Cell{'A', 0x0C}));
  // Bright red is 0x0C and the blue background adds 0x10. Reusing the result of the first display,
  // instead of applying the sequence to the present colours, would give 0x0C and lose the blue.
  EXPECT_EQ(screen.At(1, 4), (Cell{'B', 0x1C}));
}

}  // namespace
