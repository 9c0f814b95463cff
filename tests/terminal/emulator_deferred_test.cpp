// Deferred drawing: an emulator that leaves the cells for later must leave
// the screen, cell for cell, as one that draws every byte, whenever the
// screen is looked at; and it must hold only the bytes that decide it.
#include <dirent.h>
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

// The two readings of the bytes: an ANSI terminal's, where Ctrl-V and Ctrl-Y
// are glyphs, and an AVATAR terminal's, where they are commands.
constexpr bool kReadings[] = {false, true};
const char* ReadingName(bool avatar) { return avatar ? "AVATAR terminal" : "ANSI terminal"; }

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

  explicit Pair(const door::Rect& window = {1, 1, LocalScreen::kColumns, LocalScreen::kRows}, bool avatar = false) {
    for (LocalScreen* s : {&drawn_screen, &deferred_screen}) s->SetWindow(window.left, window.top, window.right, window.bottom);
    for (Emulator* e : {&drawn, &deferred}) {
      e->Reset();
      e->SetAvatarTerminal(avatar);
    }
    deferred.SetDeferredDrawing(true);
  }
  explicit Pair(bool avatar) : Pair({1, 1, LocalScreen::kColumns, LocalScreen::kRows}, avatar) {}
  // Feeds both the same piece and, when looking, checks that they report the
  // same colours (which makes the deferring one follow what it kept).
  void Feed(const std::string& bytes, size_t at, size_t n, bool look = true) {
    drawn.Feed(bytes.data() + at, n);
    deferred.Feed(bytes.data() + at, n);
    if (look) LookAtColours();
  }
  void LookAtColours() {
    uint8_t a = 0, b = 0;
    const bool changed_a = drawn.TakeAttributeChange(&a);
    const bool changed_b = deferred.TakeAttributeChange(&b);
    EXPECT_EQ(changed_a, changed_b);
    if (changed_a && changed_b) {
      EXPECT_EQ(a, b);
    }
    EXPECT_EQ(drawn.BeyondAttribute(), deferred.BeyondAttribute());
  }
  void FeedInPieces(const std::string& bytes, size_t piece = kPiece, bool look = true) {
    for (size_t at = 0; at < bytes.size(); at += piece) Feed(bytes, at, std::min(piece, bytes.size() - at), look);
  }
  // Fed without looking until the end, as a display nobody watches; then a
  // cursor restore and a glyph show the saved cursor and the colours left.
  std::string DifferencesAfterALongDisplay(const std::string& bytes) {
    FeedInPieces(bytes, kPiece, false);
    LookAtColours();
    const std::string probe = "\x1b[u*";
    Feed(probe, 0, probe.size());
    return Differences();
  }
  std::string Differences() {
    std::string found = ::Differences(drawn_screen, deferred_screen);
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
  // A long display, most of it left unfollowed.
  std::string many;
  for (int i = 0; i < 40; ++i) many += all;  // more than the emulator keeps before it follows
  for (const door::Rect& window : {door::Rect{1, 1, 80, 25}, door::Rect{1, 1, 80, 23}, door::Rect{3, 2, 70, 20}}) {
    Pair pair(window);
    EXPECT_EQ(pair.DifferencesAfterALongDisplay(many), "") << "window " << window.left << "," << window.top;
    EXPECT_GT(pair.deferred.BytesSkipped(), many.size() / 2) << "window " << window.left << "," << window.top;
  }
  for (const door::Rect& window : {door::Rect{1, 1, 80, 25}, door::Rect{1, 1, 80, 23}, door::Rect{3, 2, 70, 20}}) {
    Pair pair(window);
    pair.FeedInPieces(all + all + all);
    EXPECT_EQ(pair.Differences(), "") << "window " << window.left << "," << window.top << " to " << window.right
                                      << "," << window.bottom;
  }
}

// The pieces of the wild-art corpus the build writes (tools/make-wild-art),
// each up to its Ctrl-Z, in name order.
std::vector<std::string> WildArtPieces() {
  std::vector<std::string> names;
  if (DIR* dir = opendir(MURANTIX_WILD_ART_DIR)) {
    while (const dirent* entry = readdir(dir)) {
      const std::string name = entry->d_name;
      if (name.size() > 4 && name.compare(name.size() - 4, 4, ".ANS") == 0) names.push_back(name);
    }
    closedir(dir);
  }
  std::sort(names.begin(), names.end());
  std::vector<std::string> pieces;
  for (const std::string& name : names) pieces.push_back(UpToEofMark(FileBytes(std::string(MURANTIX_WILD_ART_DIR) + "/" + name)));
  return pieces;
}

// Theme screens and pack pieces as BBSes carry them (bare line feeds,
// control glyphs, bells, homes, form feeds, saved cursors, iCE switches),
// on either reading: each piece alone, and all of them one after another
// as one long display, which is mostly skipped on an ANSI terminal.
TEST(DeferredDrawing, WildArtEndsOnTheScreenDrawingEverythingGives) {
  const std::vector<std::string> pieces = WildArtPieces();
  ASSERT_GT(pieces.size(), 100u) << "the corpus in " << MURANTIX_WILD_ART_DIR;
  std::string all;
  for (const std::string& art : pieces) all += art;
  for (const bool avatar : kReadings) {
    SCOPED_TRACE(ReadingName(avatar));
    for (size_t i = 0; i < pieces.size(); ++i) {
      Pair pair(avatar);
      pair.FeedInPieces(pieces[i]);
      EXPECT_EQ(pair.Differences(), "") << "piece " << i;
    }
    for (const door::Rect& window : {door::Rect{1, 1, 80, 25}, door::Rect{1, 1, 80, 23}, door::Rect{3, 2, 70, 20}}) {
      Pair pair(window, avatar);
      EXPECT_EQ(pair.DifferencesAfterALongDisplay(all + all), "") << "window " << window.left << "," << window.top;
      if (!avatar) {
        EXPECT_GT(pair.deferred.BytesSkipped(), all.size() * 2 * 9 / 10) << "window " << window.left << "," << window.top;
      }
    }
  }
}

// What art holds here and there, once near the start of a long display or
// every 100 KB of it, does not make the emulator follow every byte: it
// follows at most a tenth of them, and the screen is still the one drawing
// everything gives.
TEST(DeferredDrawing, WhatArtHoldsStillLetsTheEmulatorSkip) {
  const std::string esc = "\x1b";
  auto theme_screens = [&](const std::string& clear) {
    std::string screens;
    for (int i = 0; screens.size() < 2u << 20; ++i) {
      screens += clear + esc + "[0;1;3" + std::to_string(i % 8) + "m";
      for (int row = 0; row < 20; ++row) screens += "\xc9\xcd\xcd " + esc + "[36mmenu line " + std::to_string(row) + "\n";
    }
    return screens;
  };
  struct Case {
    const char* name;
    std::string art;    // the long display
    std::string added;  // what is put into it
  };
  const std::string art = Lines(40000, esc + "[0;36m\xdb\xb1 " + esc + "[1;33mtext " + esc + "[5C");
  const Case cases[] = {
      {"a bell", art, "\x07"},
      {"control glyphs as pictures", art, "\x18\x19\x10\x11\x01\x16\x1e\x1f"},
      {"a cursor home and back", art, esc + "[H" + esc + "[1;37;44m Node 1 " + esc + "[0m" + esc + "[25;1H"},
      {"a form feed", art, "\x0c"},
      {"the iCE switch", art, esc + "[?33h"},
      {"a saved cursor", art, esc + "[s" + esc + "[1;70H" + "clock" + esc + "[u"},
      {"the other saved cursor", art, esc + "7" + esc + "[1;70H" + "clock" + esc + "8"},
      {"theme screens with bare line feeds, cleared", theme_screens(esc + "[2J"), ""},
      {"theme screens with bare line feeds, homed and erased", theme_screens(esc + "[H" + esc + "[J"), ""},
      {"theme screens with bare line feeds, form fed", theme_screens("\x0c"), ""},
  };
  for (const Case& c : cases) {
    for (const bool everywhere : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (everywhere ? ", every 100 KB" : ", once"));
      std::string display = c.art;
      for (size_t at = 3000; at < display.size(); at += 100 * 1024) {
        at = display.find('\n', at) + 1;
        display.insert(at, c.added);
        if (!everywhere) break;
      }
      Pair pair;
      EXPECT_EQ(pair.DifferencesAfterALongDisplay(display), "");
      EXPECT_GT(pair.deferred.BytesSkipped(), display.size() * 9 / 10);
    }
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
      {"cursor saved the other way", Lines(3, "w ") + esc + "7" + Lines(40, "x ") + esc + "8back"},
      {"carriage return as an avatar argument", Lines(30, "v ") + std::string("\x16\x01\x0d", 3) + "text\x0d\x0a"},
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
      {"Ctrl-Z, a glyph", Lines(40, "s ") + "\x1a" + Lines(40, "after ")},
      {"Ctrl-Y before an escape", Lines(40, "DOWN\x19") + "\x1b[1;31m" + Lines(40, "\x18 up ")},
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
  // Plain art around each case makes a display long enough to be skipped
  // through: the case before the stretch, in it, and at its end.
  const std::string art = Lines(2600, esc + "[0;36m\xdb\xb1 " + esc + "[1;33mtext " + esc + "[5C");
  for (const Case& c : cases) {
    for (const bool avatar : kReadings) {
      SCOPED_TRACE(ReadingName(avatar));
      for (const std::string& long_display : {c.input + art, art + c.input + art, art + c.input}) {
        SCOPED_TRACE(std::string(c.name) + ", in a long display at " + std::to_string(long_display.find(c.input)));
        Pair pair(avatar);
        EXPECT_EQ(pair.DifferencesAfterALongDisplay(long_display), "");
      }
      for (size_t piece : {kPiece, size_t{7}, size_t{1}}) {
        SCOPED_TRACE(std::string(c.name) + ", pieces of " + std::to_string(piece));
        Pair at_end(avatar);
        at_end.FeedInPieces(c.input, piece);
        EXPECT_EQ(at_end.Differences(), "");

        Pair each_piece(avatar);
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
    Pair pair(round % 2 == 1);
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

// Near the end of a long display the only carriage return is one that
// leaves the column where it was (an AVATAR argument, the byte that makes a
// sequence too long); every other line ends with a line feed alone. No skip
// point is taken from it: the screen is the one drawing everything gives.
TEST(DeferredDrawing, CarriageReturnsThatMoveNothingAreNoPlaceToStartFrom) {
  const std::string esc = "\x1b";
  auto lines_without_returns = [&](size_t bytes) {
    std::string lines;
    for (int i = 0; lines.size() < bytes; ++i) lines += esc + "[0;3" + std::to_string(i % 8) + "mline " + std::to_string(i) + "\n";
    return lines;
  };
  const std::string art = Lines(2600, esc + "[0;36m\xdb\xb1 " + esc + "[1;33mtext " + esc + "[5C");
  const std::string doubtful[] = {
      "abc" + std::string("\x16\x01\x0d", 3) + "def",       // ^V ^A with CR as the attribute
      "abc" + std::string("\x16\x08\x0d\x05", 4) + "def",  // ^V ^H to row 13
      "abc" + esc + "[" + std::string(64, '1') + "\r" + "def",  // swallowed: the sequence is too long
      "abc" + esc + "[" + std::string(64, ';') + "\r" + "def",
  };
  for (const std::string& tricky : doubtful) {
    for (const bool avatar : kReadings) {
      SCOPED_TRACE(std::to_string(tricky.size()) + ", " + ReadingName(avatar));
      Pair pair(avatar);
      const std::string display = art + lines_without_returns(2000) + tricky + lines_without_returns(63 * 1024);
      EXPECT_EQ(pair.DifferencesAfterALongDisplay(display), "");
    }
  }
}

// Long displays of random art (colours, runs of glyphs, cursor-forward,
// line ends) with the rarer sequences and commands sprinkled in, more or
// less often: each ends on the screen drawing everything gives, whether the
// emulator found places to skip through or not.
TEST(DeferredDrawing, LongRandomArtEndsOnTheSameScreen) {
  const std::string esc = "\x1b";
  const std::vector<std::string> colours = {
      esc + "[0m", esc + "[1;30m", esc + "[40m", esc + "[0;1;33;44m", esc + "[37m", esc + "[5;31m",
      esc + "[0;7m", esc + "[4m", esc + "[24m", esc + "[8m", esc + "[m", esc + "[;5m", esc + "[1;2;3;4;5;6;7;8;9;0;31m"};
  const std::vector<std::string> rare = {
      esc + "[3A", esc + "[2B", esc + "[4D", esc + "[12;30H", esc + "[K", esc + "[2J", esc + "[J", "\t", "\b",
      std::string(1, '\0'), "\x07", esc + "[s", esc + "[u", esc + "7", esc + "8", std::string("\x16\x01\x1e", 3),
      "\x16\x03", "\x19\xdb\x05", "\x0c", esc + "[L", esc + "[M", esc + "[?25h", esc + "[" + std::string(35, '1') + "m",
      "\x16\x09", "\x1a", "\r", "\n", "\x01\x02\x03", esc + "[H", esc + "[7;1f", esc + "[?33h", esc + "[2 q",
      "\x18\x19\x10"};
  const std::string glyphs = "abc \xb0\xb1\xb2\xdb\xdc\xdf\xfe";
  std::mt19937 random(20261226);
  bool skipped_somewhere = false;
  for (int round = 0; round < 24; ++round) {
    const unsigned rare_in = 50 + (round % 6) * 2000;  // one token in this many is a rare one
    std::string input;
    while (input.size() < 300 * 1024) {
      const unsigned pick = static_cast<unsigned>(random() % 100);
      if (random() % rare_in == 0) {
        input += rare[random() % rare.size()];
      } else if (pick < 45) {
        for (unsigned k = 1 + random() % 6; k > 0; --k) input += glyphs[random() % glyphs.size()];
      } else if (pick < 85) {
        input += colours[random() % colours.size()];
      } else if (pick < 93) {
        input += esc + "[" + std::to_string(1 + random() % 12) + "C";
      } else {
        input += round % 3 == 2 ? "\n" : "\r\n";  // theme screens end their lines with a bare line feed
      }
    }
    Pair pair(round % 2 == 1);
    ASSERT_EQ(pair.DifferencesAfterALongDisplay(input), "") << "round " << round;
    skipped_somewhere |= pair.deferred.BytesSkipped() > 0;
  }
  EXPECT_TRUE(skipped_somewhere);
}

// Scrolling art is held only for the last screenful or so; art that never
// scrolls is held up to the limit and then drawn. The emulator is made to
// follow what it kept now and then, as a look at the colours does.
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
    if (i >= 50 && i % 7 == 0) {
      emulator.Settle();
      most = std::max(most, emulator.HeldBytes());
    }
  }
  emulator.Settle();
  EXPECT_LT(most, 30 * line.size()) << "about a screenful of lines";
  EXPECT_GT(emulator.HeldBytes(), 0u) << "the cells are left for later";
  screen.At(1, 1);
  EXPECT_EQ(emulator.HeldBytes(), 0u) << "looking at the screen draws it";

  const std::string home = "\x1b[H" + std::string(70, 'x');
  for (int i = 0; i < 2000; ++i) {
    emulator.Feed(home.data(), home.size());
    emulator.Settle();
    most = std::max(most, emulator.HeldBytes());
  }
  EXPECT_LE(most, Emulator::kDeferredBytes);
}

// An emulator copied while it keeps bytes it has not followed: the original
// follows them first, the copy holds nothing, the original's bytes are still
// drawn, and the copy goes on deferring to the same screen as drawing
// everything gives.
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
  ASSERT_FALSE(original->Settled());
  Emulator copy(*original);
  EXPECT_TRUE(original->Settled());
  EXPECT_GT(original->HeldBytes(), 0u);
  EXPECT_EQ(copy.HeldBytes(), 0u);
  copy.Feed(second.data(), second.size());
  original.reset();
  EXPECT_EQ(Differences(drawn_screen, deferred_screen), "");
}

}  // namespace
