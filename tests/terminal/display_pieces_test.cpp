// Cutting a displayed file into pieces: art by size alone, RIP files and
// canvases at line ends; never more than 255 bytes, every byte once, up to
// the limit.
#include "door/terminal/display_pieces.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

using door::PieceReader;

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

std::unique_ptr<std::FILE, FileCloser> FileOf(const std::string& bytes) {
  std::unique_ptr<std::FILE, FileCloser> file(std::tmpfile());
  std::fwrite(bytes.data(), 1, bytes.size(), file.get());
  std::rewind(file.get());
  return file;
}

std::vector<std::string> Pieces(const std::string& bytes, uint64_t limit, PieceReader::Cut cut) {
  auto file = FileOf(bytes);
  PieceReader reader(file.get(), limit, cut);
  std::vector<std::string> pieces;
  for (std::string_view piece; reader.Next(&piece);) pieces.emplace_back(piece);
  return pieces;
}

// Short lines ended by a bare line feed, as theme screens have them, with
// NULs among them, across more than one of the reader's blocks.
std::string ThemeLines() {
  std::string lines;
  for (int i = 0; lines.size() < 3 * PieceReader::kBlockBytes; ++i) {
    lines += "\x1b[1;3" + std::to_string(i % 8) + "m menu line " + std::to_string(i);
    lines += std::string(1, '\0') + "\n";
  }
  return lines;
}

TEST(PieceReader, ArtIsCutBySizeAndLineEndsWhereAsked) {
  const std::string lines = ThemeLines();
  const std::vector<std::string> by_size = Pieces(lines, lines.size(), PieceReader::Cut::kBySize);
  const std::vector<std::string> at_line_end = Pieces(lines, lines.size(), PieceReader::Cut::kAtLineEnd);
  for (const auto* pieces : {&by_size, &at_line_end}) {
    std::string joined;
    for (const std::string& piece : *pieces) {
      EXPECT_LE(piece.size(), PieceReader::kPieceBytes);
      joined += piece;
    }
    EXPECT_EQ(joined, lines) << "every byte once, in order";
  }
  for (size_t i = 0; i + 1 < by_size.size(); ++i) {
    ASSERT_EQ(by_size[i].size(), PieceReader::kPieceBytes) << "piece " << i << ": only the last is short";
  }
  for (const std::string& piece : at_line_end) {
    EXPECT_EQ(piece.find('\n'), piece.size() - 1) << "one line a piece";
  }
  EXPECT_LT(by_size.size() * 4, at_line_end.size()) << "short lines: far fewer pieces by size";
}

TEST(PieceReader, StopsAtTheLimit) {
  const std::string bytes = std::string(1000, 'x') + "\x1aSAUCE";
  for (const PieceReader::Cut cut : {PieceReader::Cut::kBySize, PieceReader::Cut::kAtLineEnd}) {
    std::string joined;
    for (const std::string& piece : Pieces(bytes, 1000, cut)) joined += piece;
    EXPECT_EQ(joined, std::string(1000, 'x'));
  }
  EXPECT_TRUE(Pieces("", 0, PieceReader::Cut::kBySize).empty());
}

}  // namespace
