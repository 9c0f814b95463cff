#include "support/wild_art.h"

#include <cstdio>
#include <fstream>
#include <sstream>

#include "support/art_pieces.h"

namespace door_test {

namespace {

constexpr size_t kRecordSize = 128;
constexpr size_t kCommentCountAt = 104;

std::string Sgr(const char* codes) { return std::string("\x1b[") + codes + "m"; }

std::string Colour(int bright, int fg, int bg = 0, bool blink = false) {
  char sgr[32];
  std::snprintf(sgr, sizeof sgr, "\x1b[0;%s%s3%d;4%dm", bright != 0 ? "1;" : "", blink ? "5;" : "", fg, bg);
  return sgr;
}

// Every byte 1-31 and 127 that a BBS terminal draws as a picture, Ctrl-Z
// (the end-of-file mark art readers stop at) left out.
std::string Pictures() {
  std::string out;
  for (int b = 1; b < 32; ++b) {
    if (b == 7 || b == 8 || b == 9 || b == 10 || b == 12 || b == 13 || b == 26 || b == 27) continue;
    out += static_cast<char>(b);
  }
  return out + '\x7f';
}

WildPiece Sauced(const std::string& name, const std::string& art, SauceFields fields, const std::string& what) {
  fields.art_size = static_cast<uint32_t>(art.size());
  WildPiece piece{name, art + SauceTail(fields), art, fields.width, (fields.flags & kSauceIceFlag) != 0, what};
  return piece;
}

SauceFields Fields(uint16_t width, uint16_t height, uint8_t flags = 0, std::vector<std::string> comments = {}) {
  SauceFields fields;
  fields.width = width;
  fields.height = height;
  fields.flags = flags;
  fields.comments = std::move(comments);
  return fields;
}

// A menu of pictures: "DOWN" Ctrl-Y ESC [ as menus hold it, every picture
// byte, Ctrl-V followed by what would be an AVATAR argument, a bell, bare
// line feeds (the next line starts below, not at column 1), a row of 80
// ending in a picture, and no colours set before the first line.
std::string GlyphMenu() {
  std::string art = "Menu of pictures\r\n";
  art += Sgr("1;33") + "DOWN\x19" + Sgr("0;36") + " ESC [ then UP\x18 and \x1e\x1f end\r\n";
  art += Sgr("32") + Pictures() + " pair \x16\x01 after\r\n";
  art += Sgr("0") + "a bell\a rings here\r\n";
  art += "bare\nline\nfeeds\r\n";
  art += Colour(1, 7, 4, true) + " blink on blue " + Sgr("0") + "\r\n";
  art += Sgr("35") + std::string(79, '-') + "\x19\r\n";
  art += Sgr("31") + "\x16\x16\x19\x19 doubled, \x19\x05 and \x16\x08\x02\x02 too\r\n";
  art += Sgr("0") + "the last line has no end";
  return art;
}

// Rows of 79 or exactly 80 cells in changing colours, blinking (iCE)
// backgrounds, pictures among blocks, a bell in row 10.
std::string TallPictures(int rows) {
  std::string art;
  for (int r = 1; r <= rows; ++r) {
    char label[16];
    std::snprintf(label, sizeof label, "Row %02d ", r);
    std::string row = Colour(r % 2, 1 + r % 7) + label;
    int cells = 7;
    const int width = r % 7 == 0 ? 80 : 79;
    static const std::string kMotif = "\xdb\xb1\x19\xb0\x16\x18\xb2\x1e ";
    for (int k = 0; cells < width; ++k, ++cells) {
      if (k % 12 == 0) row += Colour((k / 12) % 2, 1 + (r + k / 12) % 7, (r + k) % 8, (k / 12) % 3 == 1);
      row += kMotif[static_cast<size_t>(k + r) % kMotif.size()];
    }
    if (r == 10) row += '\a';
    art += row + Sgr("0") + "\r\n";
  }
  return art;
}

// Rows of a wide piece: even rows exactly columns cells with no line end
// (the terminal's wrap ends them), odd rows 10 cells short and ended by
// CR LF; the letter of each cell tells its place, pictures among them.
std::string WideRows(int columns, int rows) {
  std::string art;
  for (int r = 1; r <= rows; ++r) {
    const int cells = r % 2 == 0 ? columns : columns - 10;
    std::string row;
    for (int c = 1; c <= cells; ++c) {
      if (c % 16 == 1) row += Colour(c / 16 % 2, 1 + (c / 16 + r) % 7, r % 3 == 0 ? 1 : 0);
      char ch = static_cast<char>('a' + (c + r) % 26);
      if (c % 37 == 0) ch = '\x19';
      if (c % 41 == 0) ch = '\x16';
      if (c % 10 == 1) ch = static_cast<char>('0' + (c / 10) % 10);
      row += ch;
    }
    art += row;
    if (r % 2 == 1) art += Sgr("0") + "\r\n";
  }
  return art;
}

// Rows of exactly 80 glyphs, each then ended by CR LF: on a BBS terminal
// the 80th moves the cursor on at once, so each line end leaves a row.
std::string EdgeRows(int rows) {
  std::string art;
  for (int r = 1; r <= rows; ++r) {
    art += Colour(r % 2, 1 + r % 7, r % 4);
    for (int c = 1; c <= 80; ++c) art += c == 80 ? '\x19' : static_cast<char>(c % 5 == 0 ? '\xdb' : 'A' + r % 26);
    art += "\r\n";
  }
  return art;
}

std::string ShortText(int rows, const char* tag) {
  std::string art;
  for (int r = 1; r <= rows; ++r) {
    char line[64];
    std::snprintf(line, sizeof line, "%s line %d \x18\x19 ", tag, r);
    art += Colour(r % 2, 1 + r % 7) + line + "\r\n";
  }
  return art;
}

std::string ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return "";
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

}  // namespace

std::string WithCommentCount(std::string file, uint8_t count) {
  if (file.size() >= kRecordSize) file[file.size() - kRecordSize + kCommentCountAt] = static_cast<char>(count);
  return file;
}

std::vector<WildPiece> WildArtCorpus() {
  std::vector<WildPiece> pieces;
  pieces.push_back(Sauced("GLYPHS.ANS", GlyphMenu(), Fields(80, 10, 0, {"Pictures below 32"}),
                          "pictures 1-31 with Ctrl-V and Ctrl-Y, a bell, bare line feeds, a row of 80"));
  pieces.push_back(Sauced("TALL.ANS", TallPictures(40), Fields(80, 46, kSauceIceFlag, {"Forty rows", "of pictures"}),
                          "taller than the screen, iCE, rows of 80 then CR LF, honest comment count"));
  pieces.push_back(Sauced("WIDE.ANS", WideRows(160, 30), Fields(160, 30), "SAUCE width 160, rows wrapped by the width"));
  pieces.push_back(Sauced("HUGE.ANS", WideRows(1100, 8), Fields(1100, 8), "SAUCE width 1100, past the 1,024 kept"));
  {
    WildPiece lying = Sauced("LYING.ANS", ShortText(12, "Lying"),
                             Fields(80, 12, 0, {"\x1b[2J\x1b[31mCOMMENT that clears", "\x1b[5;1Hsecond comment"}),
                             "SAUCE comment count 5 over a block of 2");
    lying.file = WithCommentCount(lying.file, 5);
    pieces.push_back(lying);
  }
  {
    WildPiece bare = Sauced("NOBLOCK.ANS", ShortText(6, "Count"), Fields(80, 6), "SAUCE comment count 3, no block");
    bare.file = WithCommentCount(bare.file, 3);
    pieces.push_back(bare);
  }
  const std::string edge = EdgeRows(14);
  pieces.push_back(WildPiece{"EDGE80.ANS", edge, edge, 80, false, "14 rows of exactly 80 then CR LF, no SAUCE"});
  return pieces;
}

std::vector<WildPiece> AnsiloveExamplePieces(const std::string& dir) {
  struct Example {
    const char* path;
    const char* name;
  };
  static constexpr Example kExamples[] = {
      {"burps/bs-alove.ans", "BSALOVE.ANS"}, {"cleaner/cl!-al05.ans", "CLAL05.ANS"}, {"burps/bs-ansilove.ans", "BSANSI.ANS"}};
  std::vector<WildPiece> pieces;
  if (dir.empty()) return pieces;
  for (const Example& e : kExamples) {
    const std::string file = ReadWhole(dir + "/" + e.path);
    // A SAUCE record without comments right after the Ctrl-Z.
    if (file.size() < kRecordSize + 1) continue;
    const size_t record = file.size() - kRecordSize;
    if (file.compare(record, 7, "SAUCE00") != 0 || file[record - 1] != '\x1a' || file[record + kCommentCountAt] != 0) {
      continue;
    }
    WildPiece piece;
    piece.name = e.name;
    piece.file = file;
    piece.art = file.substr(0, record - 1);
    const auto width = static_cast<int>(static_cast<uint8_t>(file[record + 96]) | static_cast<uint8_t>(file[record + 97]) << 8);
    piece.width = width > 0 ? width : 80;
    piece.ice = (file[record + 105] & kSauceIceFlag) != 0;
    piece.what = std::string("ansilove example ") + e.path;
    pieces.push_back(piece);
  }
  return pieces;
}

}  // namespace door_test
