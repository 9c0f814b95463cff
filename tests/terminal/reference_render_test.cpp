// Draws each demo art file, the test card and the harbour scene through the
// emulator and compares the whole 80 x 25 screen with a reference render made
// by tools/render-ansi, an independent model of a DOS/BBS terminal. The
// references are plain text: NAME.rows holds 25 lines of 80 glyphs (UTF-8),
// NAME.attr 25 lines of 80 two-digit hex attributes and a "cursor ROW COL" line.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "door/drivers/cp437.h"
#include "door/drivers/local_screen.h"
#include "door/terminal/art_end.h"
#include "door/terminal/emulator.h"

namespace {

using door::LocalScreen;

constexpr int kRows = LocalScreen::kRows;
constexpr int kColumns = LocalScreen::kColumns;

struct Reference {
  std::vector<std::string> rows;   // UTF-8 glyphs
  std::vector<std::string> attrs;  // hex pairs
  int cursor_row = 0, cursor_col = 0;
};

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

bool LoadReference(const std::string& base, Reference* ref) {
  ref->rows = Lines(ReadFile(base + ".rows"));
  std::vector<std::string> attr = Lines(ReadFile(base + ".attr"));
  if (ref->rows.size() != kRows || attr.size() != kRows + 1) return false;
  if (std::sscanf(attr.back().c_str(), "cursor %d %d", &ref->cursor_row, &ref->cursor_col) != 2) return false;
  attr.pop_back();
  ref->attrs = attr;
  return true;
}

std::string GlyphRow(const LocalScreen& screen, int row) {
  std::string s;
  for (int col = 1; col <= kColumns; ++col) s += door::Cp437ToUtf8(screen.At(row, col).ch);
  return s;
}

std::string AttributeRow(const LocalScreen& screen, int row) {
  std::string s;
  char hex[3];
  for (int col = 1; col <= kColumns; ++col) {
    std::snprintf(hex, sizeof hex, "%02X", screen.At(row, col).attr);
    s += hex;
  }
  return s;
}

// The file in pieces of 255 bytes up to the Ctrl-Z before its SAUCE
// record, as a display reads and feeds it.
void Draw(const std::string& file, door::Emulator& emulator) {
  const size_t end = door::ArtEnd(reinterpret_cast<const uint8_t*>(file.data()), file.size(), file.size());
  for (size_t at = 0; at < end; at += 255) emulator.Feed(file.data() + at, std::min<size_t>(255, end - at));
}

struct ArtFile {
  const char* path;       // from the source directory
  const char* reference;  // base name in tests/terminal/fixtures/reference/
};

constexpr ArtFile kArt[] = {
    {"demo/art/AQUARIUM.ANS", "AQUARIUM"}, {"demo/art/CAT.ANS", "CAT"},
    {"demo/art/LOGO.ANS", "LOGO"},         {"demo/art/MOUNTAIN.ANS", "MOUNTAIN"},
    {"demo/art/SKYLINE.ANS", "SKYLINE"},   {"demo/art/SPACESHP.ANS", "SPACESHP"},
    {"demo/art/SUNSET.ANS", "SUNSET"},     {"tests/terminal/fixtures/test_card.ans", "test_card"},
    {"tests/terminal/fixtures/scene.ans", "scene"},
};

TEST(ReferenceRender, EveryCellAndTheCursorMatch) {
  const std::string source = MURANTIX_SOURCE_DIR;
  for (const ArtFile& file : kArt) {
    SCOPED_TRACE(file.path);
    std::string art = ReadFile(source + "/" + file.path);
    ASSERT_FALSE(art.empty());
    Reference ref;
    ASSERT_TRUE(LoadReference(source + "/tests/terminal/fixtures/reference/" + file.reference, &ref))
        << "reference " << file.reference << " is missing or malformed";

    LocalScreen screen;
    door::Emulator emulator(screen);
    emulator.Reset();
    Draw(art, emulator);

    // The first differing row of each kind is shown in full; one is enough
    // to tell what went wrong.
    for (int row = 1; row <= kRows; ++row) {
      std::string got = GlyphRow(screen, row);
      if (got != ref.rows[static_cast<size_t>(row - 1)]) {
        ADD_FAILURE() << "characters differ first on row " << row << "\n  emulator:  |" << got
                      << "|\n  reference: |" << ref.rows[static_cast<size_t>(row - 1)] << "|";
        break;
      }
    }
    for (int row = 1; row <= kRows; ++row) {
      std::string got = AttributeRow(screen, row);
      if (got != ref.attrs[static_cast<size_t>(row - 1)]) {
        ADD_FAILURE() << "attributes differ first on row " << row << "\n  emulator:  " << got
                      << "\n  reference: " << ref.attrs[static_cast<size_t>(row - 1)];
        break;
      }
    }
    EXPECT_EQ(screen.Row(), ref.cursor_row) << "cursor row";
    EXPECT_EQ(screen.Column(), ref.cursor_col) << "cursor column";
  }
}

}  // namespace
