#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <set>
#include <string>
#include <vector>

#include "door/drivers/console.h"
#include "door/drivers/cp437.h"
#include "door/terminal/emulator.h"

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

// Menu art's arrows drawn by the local emulator for an ANSI caller reach the
// sysop's console as the arrows the caller's terminal shows, the down arrow
// before a colour sequence too.
TEST_F(MirrorTest, ArrowsInArtShowAsArrows) {
  door::Emulator emulator(screen_);
  emulator.Reset();
  const std::string art = "UP\x18 DOWN\x19\x1b[1;31m RIGHT\x1a \x1e\x1f";
  emulator.Feed(art.data(), art.size());
  const std::string shown = Glyphs(Refresh());
  const std::string expected = "UP↑ DOWN↓ RIGHT→ ▲▼ ";
  EXPECT_EQ(shown.substr(0, expected.size()), expected);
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

// What a terminal shows of the mirror's output: cursor moves, scrolling
// regions, line feeds that scroll at a region's bottom, clearing, and UTF-8
// glyphs written without autowrap. Colours are left out.
class TerminalPicture {
 public:
  TerminalPicture() { Clear(); }
  void Take(const std::string& out) {
    for (size_t i = 0; i < out.size();) i = Step(out, i);
  }
  char32_t At(int row, int col) const { return cells_[static_cast<size_t>(row - 1)][static_cast<size_t>(col - 1)]; }

 private:
  static constexpr int kRows = LocalScreen::kRows;
  static constexpr int kColumns = LocalScreen::kColumns;

  void Clear() {
    for (auto& row : cells_) row.fill(U' ');
  }
  void LineFeed() {
    if (row_ != bottom_) {
      row_ = std::min(row_ + 1, kRows);
      return;
    }
    for (int r = top_; r < bottom_; ++r) cells_[static_cast<size_t>(r - 1)] = cells_[static_cast<size_t>(r)];
    cells_[static_cast<size_t>(bottom_ - 1)].fill(U' ');
  }
  void Sequence(const std::vector<int>& p, bool private_marker, char final) {
    if (private_marker) return;
    auto param = [&](size_t i, int fallback) { return i < p.size() && p[i] != 0 ? p[i] : fallback; };
    if (final == 'H') {
      row_ = std::clamp(param(0, 1), 1, kRows);
      col_ = std::clamp(param(1, 1), 1, kColumns);
    } else if (final == 'r') {
      top_ = param(0, 1);
      bottom_ = param(1, kRows);
      row_ = col_ = 1;
    } else if (final == 'J' && param(0, 0) == 2) {
      Clear();
    }
  }
  size_t Step(const std::string& out, size_t i) {
    const auto c = static_cast<unsigned char>(out[i]);
    if (c == 0x1b) {
      size_t j = i + 2;
      bool private_marker = false;
      if (j < out.size() && out[j] == '?') {
        private_marker = true;
        ++j;
      }
      std::vector<int> params{0};
      for (; j < out.size() && !(out[j] >= 0x40 && out[j] <= 0x7E); ++j) {
        if (out[j] == ';') {
          params.push_back(0);
        } else {
          params.back() = params.back() * 10 + (out[j] - '0');
        }
      }
      Sequence(params, private_marker, out[j]);
      return j + 1;
    }
    if (c == '\n') {
      LineFeed();
      return i + 1;
    }
    if (c == '\r') {
      col_ = 1;
      return i + 1;
    }
    size_t length = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    char32_t code = length == 1 ? c : c & (0x3F >> (length - 1));
    for (size_t k = 1; k < length; ++k) code = code << 6 | (static_cast<unsigned char>(out[i + k]) & 0x3F);
    cells_[static_cast<size_t>(row_ - 1)][static_cast<size_t>(col_ - 1)] = code;
    col_ = std::min(col_ + 1, kColumns);
    return i + length;
  }

  std::array<std::array<char32_t, kColumns>, kRows> cells_{};
  int row_ = 1, col_ = 1, top_ = 1, bottom_ = kRows;
};

// A line of art: glyphs from the upper half of code page 437 in a few colours.
void WriteArtLine(LocalScreen& screen, int n) {
  for (int col = 0; col < LocalScreen::kColumns - 1; ++col) {
    screen.SetAttribute(static_cast<uint8_t>(0x01 + (col / 20 + n) % 7));
    screen.PutChar(static_cast<uint8_t>(0xB0 + (col + n) % 0x30));
  }
  screen.WriteString("\r\n");
}

bool PictureShows(const TerminalPicture& picture, const LocalScreen& screen, std::string* where) {
  for (int row = 1; row <= LocalScreen::kRows; ++row) {
    for (int col = 1; col <= LocalScreen::kColumns; ++col) {
      if (picture.At(row, col) != door::Cp437ToUnicode(screen.At(row, col).ch)) {
        *where = "row " + std::to_string(row) + " column " + std::to_string(col);
        return false;
      }
    }
  }
  return true;
}

// Art scrolling up the screen, a refresh after every few lines: the terminal
// scrolls with it and gets only the new rows, in every kind of window.
TEST_F(MirrorTest, ScrollingArtScrollsTheTerminalAndSendsTheNewRows) {
  struct Case {
    const char* name;
    door::Rect window;
    int lines_between_refreshes;
    bool terminal_scrolls;
  };
  const Case cases[] = {
      {"whole screen, each line", {1, 1, 80, 25}, 1, true},
      {"above a status line, each line", {1, 1, 80, 23}, 1, true},
      {"whole screen, three lines at a time", {1, 1, 80, 25}, 3, true},
      {"a screenful at a time", {1, 1, 80, 25}, 25, false},
      {"a narrower window", {5, 3, 60, 20}, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    screen_.Reset();
    screen_.SetCursor(25, 1);
    screen_.WriteString("status");
    screen_.SetWindow(c.window.left, c.window.top, c.window.right, c.window.bottom);
    mirror_->Invalidate();
    TerminalPicture picture;
    picture.Take(Refresh());
    size_t sent = 0;
    int refreshes = 0;
    for (int line = 0; line < 60; ++line) {
      WriteArtLine(screen_, line);
      if ((line + 1) % c.lines_between_refreshes != 0) continue;
      const std::string out = Refresh();
      picture.Take(out);
      std::string where;
      ASSERT_TRUE(PictureShows(picture, screen_, &where)) << "after line " << line << ": " << where;
      if (line >= 30) {
        sent += out.size();
        ++refreshes;
      }
    }
    // A new row of 79 three-byte glyphs and its colour changes, a little
    // over 300 bytes; all the rows that moved would be nearer 8,000. (Where
    // the terminal cannot scroll, only the picture is checked.)
    const size_t per_line = sent / static_cast<size_t>(refreshes * c.lines_between_refreshes);
    if (c.terminal_scrolls) {
      EXPECT_LT(per_line, 400u);
    }
  }
}
