#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "door/drivers/console.h"
#include "door/drivers/cp437.h"

namespace {

using door::Cell;
using door::ConsoleMirror;
using door::LocalScreen;

constexpr char kStart[] = "\x1b[0m\x1b[?7l\x1b[H\x1b[2J";

// A mirror writing into a pipe, and what came out of it.
class MirrorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(pipe2(fds_, O_NONBLOCK | O_CLOEXEC), 0);
    mirror_ = std::make_unique<ConsoleMirror>(fds_[1]);
  }
  void TearDown() override {
    mirror_.reset();
    close(fds_[0]);
    close(fds_[1]);
  }
  std::string Drain() {
    std::string out;
    char buf[4096];
    ssize_t n;
    while ((n = read(fds_[0], buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
    return out;
  }
  // Refreshes and returns what was written.
  std::string Refresh() {
    mirror_->Refresh(screen_);
    return Drain();
  }

  int fds_[2] = {-1, -1};
  LocalScreen screen_;
  std::unique_ptr<ConsoleMirror> mirror_;
};

// Text without escape sequences.
std::string Glyphs(const std::string& out) {
  std::string text;
  for (size_t i = 0; i < out.size(); ++i) {
    if (out[i] != '\x1b') {
      text += out[i];
      continue;
    }
    ++i;  // '['
    while (i + 1 < out.size() && !(out[i + 1] >= 0x40 && out[i + 1] <= 0x7E)) ++i;
    ++i;
  }
  return text;
}

TEST_F(MirrorTest, FirstRefreshClearsAndDrawsEverything) {
  screen_.WriteString("Hi");
  std::string out = Refresh();
  ASSERT_EQ(out.rfind(kStart, 0), 0u) << out;
  std::string rest = out.substr(sizeof kStart - 1);
  EXPECT_EQ(rest.rfind("\x1b[0;37;40mHi   ", 0), 0u);
  EXPECT_EQ(Glyphs(out), "Hi" + std::string(LocalScreen::kColumns * LocalScreen::kRows - 2, ' '));
  // Each row after the first starts with a move; the cursor ends where the model has it.
  EXPECT_NE(out.find("\x1b[2;1H"), std::string::npos);
  EXPECT_NE(out.find("\x1b[25;1H"), std::string::npos);
  EXPECT_EQ(out.substr(out.size() - 12), "\x1b[1;3H\x1b[?25h");
}

TEST_F(MirrorTest, OnlyChangedCellsAreSent) {
  Refresh();
  EXPECT_EQ(Refresh(), "");  // nothing changed: nothing written

  screen_.Set(3, 10, Cell{'X', 0x1E});
  EXPECT_EQ(Refresh(), "\x1b[3;10H\x1b[0;93;44mX\x1b[1;1H");

  // Neighbours need one move; the attribute is only sent when it changes;
  // a cell after the last column needs a move of its own.
  screen_.Set(5, 79, Cell{'a', 0x1E});
  screen_.Set(5, 80, Cell{'b', 0x1E});
  screen_.Set(6, 1, Cell{'c', 0x07});
  EXPECT_EQ(Refresh(), "\x1b[5;79Hab\x1b[6;1H\x1b[0;37;40mc\x1b[1;1H");

  // Setting a cell to what it already shows sends nothing but the cursor check.
  screen_.Set(6, 1, Cell{'c', 0x07});
  EXPECT_EQ(Refresh(), "");
}

TEST_F(MirrorTest, CursorFollowsTheModel) {
  Refresh();
  screen_.SetCursor(12, 40);
  EXPECT_EQ(Refresh(), "\x1b[12;40H");
  screen_.SetCursorVisible(false);
  EXPECT_EQ(Refresh(), "\x1b[?25l");
  // Writing where the terminal cursor already stands needs no move.
  screen_.SetCursorVisible(true);
  screen_.PutChar('Q');
  EXPECT_EQ(Refresh(), "Q\x1b[?25h");
  // Window-relative cursor lands on its absolute cell.
  screen_.SetWindow(11, 6, 30, 10);
  screen_.SetCursor(2, 3);
  EXPECT_EQ(Refresh(), "\x1b[7;13H");
}

TEST_F(MirrorTest, AttributesBecomeColourSequences) {
  struct Case {
    uint8_t attr;
    const char* sgr;
  } cases[] = {
      {0x0F, "\x1b[0;97;40m"},   {0x07, "\x1b[0;37;40m"},   {0x1E, "\x1b[0;93;44m"},
      {0x70, "\x1b[0;30;47m"},   {0x4A, "\x1b[0;92;41m"},   {0x25, "\x1b[0;35;42m"},
      {0x63, "\x1b[0;36;43m"},   {0x59, "\x1b[0;94;45m"},   {0x8C, "\x1b[0;5;91;40m"},
      {0xF1, "\x1b[0;5;34;47m"}, {0x36, "\x1b[0;33;46m"},
  };
  Refresh();
  for (const Case& c : cases) {
    screen_.Set(1, 1, Cell{'#', c.attr});
    std::string out = Refresh();
    EXPECT_EQ(out, std::string(c.sgr) + "#\x1b[1;1H") << int{c.attr};
  }
}

// With iCE colours the blink bit is a bright background; switching them
// redraws every cell, since each cell with the bit changes its look.
TEST_F(MirrorTest, IceColoursShowTheBlinkBitAsABrightBackground) {
  struct Case {
    uint8_t attr;
    const char* blinking;
    const char* ice;
  } cases[] = {
      {0x8C, "\x1b[0;5;91;40m", "\x1b[0;91;100m"},
      {0xF1, "\x1b[0;5;34;47m", "\x1b[0;34;107m"},
      {0x9F, "\x1b[0;5;97;44m", "\x1b[0;97;104m"},
      {0x1E, "\x1b[0;93;44m", "\x1b[0;93;44m"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int{c.attr});
    screen_.SetIceColours(false);
    screen_.Reset();
    screen_.Set(1, 1, Cell{'#', c.attr});
    mirror_->Invalidate();
    EXPECT_NE(Refresh().find(std::string(c.blinking) + "#"), std::string::npos);
    screen_.SetIceColours(true);
    const std::string out = Refresh();
    EXPECT_EQ(out.substr(0, sizeof kStart - 1), kStart);
    EXPECT_NE(out.find(std::string(c.ice) + "#"), std::string::npos) << out;
    screen_.SetIceColours(true);
    EXPECT_EQ(Refresh(), "") << "switching to what is on already redraws nothing";
  }
}

TEST_F(MirrorTest, CodePage437BecomesUtf8) {
  struct Case {
    uint8_t ch;
    const char* utf8;
  } cases[] = {
      {0x00, " "},  {0x01, "☺"}, {0x02, "☻"}, {0x03, "♥"}, {0x07, "•"}, {0x0D, "♪"}, {0x10, "►"},
      {0x1B, "←"},  {'A', "A"},  {0x7F, "⌂"}, {0x80, "Ç"}, {0x82, "é"}, {0x9E, "₧"}, {0xB0, "░"},
      {0xB1, "▒"},  {0xB2, "▓"}, {0xB3, "│"}, {0xBA, "║"}, {0xC4, "─"}, {0xC5, "┼"}, {0xC9, "╔"},
      {0xCD, "═"},  {0xDB, "█"}, {0xDC, "▄"}, {0xDF, "▀"}, {0xE1, "ß"}, {0xE3, "π"}, {0xF8, "°"},
      {0xFB, "√"},  {0xFE, "■"}, {0xFF, "\u00A0"},
  };
  Refresh();
  for (const Case& c : cases) {
    EXPECT_EQ(door::Cp437ToUtf8(c.ch), c.utf8) << int{c.ch};
    screen_.Set(2, 1, Cell{c.ch, 0x07});
    EXPECT_EQ(Refresh(), std::string("\x1b[2;1H") + c.utf8 + "\x1b[1;1H") << int{c.ch};
  }
}

TEST(Cp437, TableIsOneToOneAndMapsBack) {
  std::set<char32_t> seen;
  for (int ch = 1; ch < 256; ++ch) {
    char32_t cp = door::Cp437ToUnicode(static_cast<uint8_t>(ch));
    EXPECT_TRUE(seen.insert(cp).second) << "duplicate glyph for " << ch;
    if (ch >= 0x80) {
      EXPECT_EQ(door::UnicodeToCp437High(cp), ch);
    }
  }
  EXPECT_EQ(door::Cp437ToUnicode(0), U' ');
  EXPECT_EQ(door::UnicodeToCp437High(U'\u263A'), -1);  // control-range glyphs stay glyphs
  EXPECT_EQ(door::UnicodeToCp437High(U'€'), -1);
  EXPECT_EQ(door::UnicodeToCp437High(U'a'), -1);
}

TEST_F(MirrorTest, InvalidateAndFinish) {
  EXPECT_EQ(Drain(), "");
  mirror_->Finish();  // nothing drawn yet: nothing to tidy
  EXPECT_EQ(Drain(), "");

  Refresh();
  mirror_->Invalidate();
  std::string again = Refresh();
  EXPECT_EQ(again.rfind(kStart, 0), 0u);
  EXPECT_EQ(Glyphs(again).size(), 2000u);

  mirror_->Finish();
  EXPECT_EQ(Drain(), "\x1b[0m\x1b[?25h\x1b[?7h\x1b[25;1H\r\n");
  // After Finish the terminal belongs to someone else: the next Refresh redraws all.
  EXPECT_EQ(Refresh().rfind(kStart, 0), 0u);
}

TEST_F(MirrorTest, FullPipeLosesOutputAndRedrawsLater) {
  // Fill the pipe so the terminal takes nothing; the refresh gives up after a
  // bounded wait and the next one, with room again, redraws everything.
  std::string fill(4096, 'f');
  while (write(fds_[1], fill.data(), 1) > 0) {
  }
  mirror_->Refresh(screen_);
  Drain();
  EXPECT_EQ(Refresh().rfind(kStart, 0), 0u);
}

}  // namespace
