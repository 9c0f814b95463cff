// Deferred drawing: an emulator that leaves the cells for later must leave
// the screen, cell for cell, as one that draws every byte, whenever the
// screen is looked at; and it must hold only the bytes that decide it.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "cattool/ansilove_examples.h"
#include "door/drivers/local_screen.h"
#include "door/terminal/emulator.h"
#include "support/door_fixture.h"

namespace {

using door::Emulator;
using door::LocalScreen;

constexpr size_t kPiece = 255;  // as the file display reads

std::string FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string UpToEofMark(const std::string& bytes) { return bytes.substr(0, bytes.find('\x1a')); }

std::string Lines(int count, const std::string& line) {
  std::string all;
  for (int i = 0; i < count; ++i) all += line + std::to_string(i) + "\r\n";
  return all;
}

// Everything the screen shows and keeps, compared at once.
std::string Differences(const LocalScreen& drawn, const LocalScreen& deferred) {
  for (int row = 1; row <= drawn.Rows(); ++row) {
    for (int col = 1; col <= drawn.Columns(); ++col) {
      if (!(drawn.At(row, col) == deferred.At(row, col))) {
        return "cell at row " + std::to_string(row) + " column " + std::to_string(col);
      }
    }
  }
  if (drawn.Row() != deferred.Row() || drawn.Column() != deferred.Column()) return "cursor";
  if (drawn.Attribute() != deferred.Attribute()) return "attribute";
  if (drawn.bells != deferred.bells) return "bells";
  return "";
}

// Two emulators over two screens, one drawing everything, one deferring.
struct Pair {
  LocalScreen drawn_screen, deferred_screen;
  Emulator drawn{drawn_screen}, deferred{deferred_screen};

  explicit Pair(const door::Rect& window = {1, 1, LocalScreen::kColumns, LocalScreen::kRows}) {
    for (LocalScreen* s : {&drawn_screen, &deferred_screen}) s->SetWindow(window.left, window.top, window.right, window.bottom);
    drawn.Reset();
    deferred.Reset();
    deferred.SetDeferredDrawing(true);
  }
  // Feeds both the same piece and checks that they report the same colours.
  void Feed(const std::string& bytes, size_t at, size_t n) {
    drawn.Feed(bytes.data() + at, n);
    deferred.Feed(bytes.data() + at, n);
    uint8_t a = 0, b = 0;
    const bool changed_a = drawn.TakeAttributeChange(&a);
    const bool changed_b = deferred.TakeAttributeChange(&b);
    EXPECT_EQ(changed_a, changed_b);
    if (changed_a && changed_b) {
      EXPECT_EQ(a, b);
    }
    EXPECT_EQ(drawn.BeyondAttribute(), deferred.BeyondAttribute());
  }
  void FeedInPieces(const std::string& bytes, size_t piece = kPiece) {
    for (size_t at = 0; at < bytes.size(); at += piece) Feed(bytes, at, std::min(piece, bytes.size() - at));
  }
  std::string Differences() {
    std::string found = ::Differences(drawn_screen, deferred_screen);
    if (found.empty() && drawn.StoppedAtEofMark() != deferred.StoppedAtEofMark()) found = "end-of-file mark";
    if (found.empty() && drawn.InsertMode() != deferred.InsertMode()) found = "insert mode";
    return found;
  }
};

// The screen a display leaves, on real art: the examples of ansilove and the
// demo gallery, each alone and all of them one after another.
TEST(DeferredDrawing, RealArtEndsOnTheScreenDrawingEverythingGives) {
  std::vector<std::string> files;
  std::string why;
  const std::string examples = cattool_test::AnsiloveExamples(&why);
  if (examples.empty()) GTEST_SKIP() << why;
  for (const char* name : {"burps/bs-alove.ans", "burps/bs-ansilove.ans", "cleaner/cl!-al02.ans",
                           "cleaner/cl!-al05.ans", "nail/n-silove.ans"}) {
    files.push_back(examples + "/" + name);
  }
  for (const char* name : {"AQUARIUM.ANS", "CAT.ANS", "LOGO.ANS", "MOUNTAIN.ANS", "SKYLINE.ANS", "SPACESHP.ANS",
                           "SUNSET.ANS"}) {
    files.push_back(std::string(MURANTIX_SOURCE_DIR) + "/demo/art/" + name);
  }
  std::string all;
  for (const std::string& path : files) {
    SCOPED_TRACE(path);
    const std::string art = UpToEofMark(FileBytes(path));
    ASSERT_FALSE(art.empty());
    all += art;
    Pair pair;
    pair.FeedInPieces(art);
    EXPECT_EQ(pair.Differences(), "");
  }
  for (const door::Rect& window : {door::Rect{1, 1, 80, 25}, door::Rect{1, 1, 80, 23}, door::Rect{3, 2, 70, 20}}) {
    Pair pair(window);
    pair.FeedInPieces(all + all + all);
    EXPECT_EQ(pair.Differences(), "") << "window " << window.left << "," << window.top << " to " << window.right
                                      << "," << window.bottom;
  }
}

// Input that moves back over what was drawn, copies rows, clears, stops or
// never scrolls: each ends as drawing everything gives, looked at only at the
// end and looked at after every piece.
TEST(DeferredDrawing, EveryKindOfInputEndsOnTheSameScreen) {
  const std::string esc = "\x1b";
  struct Case {
    const char* name;
    std::string input;
  };
  const Case cases[] = {
      {"lines scrolling", Lines(200, esc + "[1;3" + "4mline ")},
      {"long lines wrapping", Lines(100, std::string(170, '\xdb') + esc + "[32m")},
      {"cursor up into scrolled text", Lines(60, "row ") + esc + "[10A" + "over" + esc + "[30Bend"},
      {"absolute moves after scrolling", Lines(60, "row ") + esc + "[3;7Hhere" + Lines(5, "more ")},
      {"saved cursor across scrolling", esc + "[s" + Lines(40, "x ") + esc + "[uback"},
      {"clear in the middle", Lines(30, "a ") + esc + "[2J" + "after clear" + Lines(3, "b ")},
      {"avatar clear in the middle", Lines(30, "a ") + "\x0c" + "after" + Lines(2, "c ")},
      {"avatar area scroll copies rows",
       Lines(30, "a ") + std::string("\x16\x0b\x01\x02\x01\x14\x50", 7) + Lines(30, "b ") +
           std::string("\x16\x0a\x03\x01\x01\x19\x50", 7) + "tail"},
      // Rows from before a point a screenful of scrolls back are copied down
      // into rows that stay on the screen.
      {"avatar area scroll keeps old rows in view",
       Lines(40, "a ") + Lines(10, "b ") + std::string("\x16\x0b\x0a\x01\x01\x19\x50", 7) + Lines(16, "c ")},
      {"avatar insert mode", Lines(30, "z ") + std::string("\x16\x09", 2) + "ins" + Lines(30, "y ")},
      {"repeat and bell", Lines(30, "q ") + std::string("\x19\xb1\x50\x07\x07", 5) + Lines(30, "r ")},
      {"end-of-file mark", Lines(40, "s ") + "\x1a" + Lines(40, "never ")},
      {"no scrolling at all, past what is held",
       [&] {
         std::string s;
         for (int i = 0; i < 3000; ++i) s += esc + "[" + std::to_string(i % 25 + 1) + ";1H" + esc + "[3" +
                                             std::to_string(i % 8) + "mabcdefghij";
         return s;
       }()},
      {"a sequence split over pieces", Lines(40, esc + "[0;1;33;44m" + "split ")},
      {"erase line and display", Lines(40, "e ") + esc + "[5A" + esc + "[1K" + esc + "[0J" + Lines(3, "f ")},
  };
  for (const Case& c : cases) {
    for (size_t piece : {kPiece, size_t{7}, size_t{1}}) {
      SCOPED_TRACE(std::string(c.name) + ", pieces of " + std::to_string(piece));
      Pair at_end;
      at_end.FeedInPieces(c.input, piece);
      EXPECT_EQ(at_end.Differences(), "");

      Pair each_piece;
      for (size_t at = 0; at < c.input.size(); at += piece) {
        each_piece.Feed(c.input, at, std::min(piece, c.input.size() - at));
        if (at % (piece * 13) == 0) {
          ASSERT_EQ(each_piece.Differences(), "") << "at byte " << at;
        }
      }
      EXPECT_EQ(each_piece.Differences(), "");
    }
  }
}

// Random bytes from the emulator's alphabet, looked at now and then.
TEST(DeferredDrawing, RandomInputEndsOnTheSameScreen) {
  const std::string alphabet = std::string("\x1b[;0123456789mHABCDJKsu\r\n\x07\x08\x09\x0c\x16\x19\x01\x02\x0a\x0b", 35) +
                               "abc \xb0\xdb\xdc";
  std::mt19937 random(20261225);
  for (int round = 0; round < 200; ++round) {
    std::string input;
    const size_t length = 200 + random() % 4000;
    for (size_t i = 0; i < length; ++i) input += alphabet[random() % alphabet.size()];
    Pair pair;
    const size_t piece = 1 + random() % 300;
    for (size_t at = 0; at < input.size(); at += piece) {
      pair.Feed(input, at, std::min(piece, input.size() - at));
      if (random() % 16 == 0) {
        ASSERT_EQ(pair.Differences(), "") << "round " << round << " at byte " << at;
      }
    }
    ASSERT_EQ(pair.Differences(), "") << "round " << round;
  }
}

// Scrolling art is held only for the last screenful or so; art that never
// scrolls is held up to the limit and then drawn.
TEST(DeferredDrawing, HoldsOnlyWhatDecidesTheScreen) {
  LocalScreen screen;
  Emulator emulator(screen);
  emulator.Reset();
  emulator.SetDeferredDrawing(true);
  const std::string line = std::string(60, '\xb1') + "\x1b[1;31m" + std::string(10, '\xdb') + "\r\n";
  size_t most = 0;
  for (int i = 0; i < 5000; ++i) {
    emulator.Feed(line.data(), line.size());
    // Once the lines have reached the bottom and scroll.
    if (i >= 50) most = std::max(most, emulator.HeldBytes());
  }
  EXPECT_LT(most, 30 * line.size()) << "about a screenful of lines";
  EXPECT_GT(emulator.HeldBytes(), 0u) << "the cells are left for later";
  screen.At(1, 1);
  EXPECT_EQ(emulator.HeldBytes(), 0u) << "looking at the screen draws it";

  const std::string home = "\x1b[H" + std::string(70, 'x');
  for (int i = 0; i < 2000; ++i) {
    emulator.Feed(home.data(), home.size());
    most = std::max(most, emulator.HeldBytes());
  }
  EXPECT_LE(most, Emulator::kDeferredBytes);
}

// An emulator copied while it holds bytes (the viewer's canvas returns one):
// the copy holds nothing, the original's bytes are still drawn, and the copy
// goes on deferring to the same screen as drawing everything gives.
TEST(DeferredDrawing, ACopyHoldsNothingAndTheScreenStaysExact) {
  const std::string first = Lines(80, "\x1b[1;36mfirst ");
  const std::string second = Lines(10, "\x1b[0;33msecond ");
  LocalScreen drawn_screen, deferred_screen;
  Emulator drawn(drawn_screen);
  drawn.Reset();
  drawn.Feed(first.data(), first.size());
  drawn.Feed(second.data(), second.size());
  auto original = std::make_unique<Emulator>(deferred_screen);
  original->Reset();
  original->SetDeferredDrawing(true);
  original->Feed(first.data(), first.size());
  ASSERT_GT(original->HeldBytes(), 0u);
  Emulator copy(*original);
  EXPECT_EQ(copy.HeldBytes(), 0u);
  copy.Feed(second.data(), second.size());
  original.reset();
  EXPECT_EQ(Differences(drawn_screen, deferred_screen), "");
}

}  // namespace
