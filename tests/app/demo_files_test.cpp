// The demo gallery in demo/: every screen file in its variants, the art, and
// a catalogue that matches the art directory record for record.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "door/drivers/local_screen.h"
#include "door/terminal/art_canvas.h"
#include "door/terminal/art_end.h"
#include "door/terminal/emulator.h"

namespace {

namespace fs = std::filesystem;

// The source directory comes in as a macro from the build, so the tests read the demo in the
// source tree. kArt is built from kDemo and must stay below it, since these constants are
// initialised in order.
const fs::path kDemo = fs::path(MURANTIX_SOURCE_DIR) / "demo";
const fs::path kArt = kDemo / "art";
// Record size and field offsets are spelled out in these tests and not taken from the program's
// headers, so a change of the record layout has to be made here as well.
constexpr size_t kRecordSize = 98;

const char* const kScreens[] = {"Murantix", "instruct", "mxend",    "mxansisy",
                                "systruct", "ansiinfo", "mx_erase", "mxheader"};

// Binary mode keeps CR LF pairs and Ctrl-Z as they are. A file that cannot be opened reads as an
// empty string, so a test that would pass on no bytes has to check for that itself.
std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string Upper(std::string s) {
  // toupper is undefined for negative values, which a plain char above 0x7F can have.
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// Text up to its NUL or the end of the field.
std::string Field(const std::string& record, size_t offset, size_t width) {
  std::string field = record.substr(offset, width);
  // Without a NUL, find gives npos and substr returns the full field, as for a description of
  // exactly 40 characters.
  return field.substr(0, field.find('\0'));
}

uint32_t Little(const std::string& record, size_t offset, size_t width) {
  uint32_t value = 0;
  // Goes from the highest byte down to the lowest: the bytes 00 E1 give 0xE1, then 0xE100, which
  // is 57600. More than four bytes would overflow the result.
  for (size_t i = width; i-- > 0;) value = value << 8 | static_cast<uint8_t>(record[offset + i]);
  return value;
}

// One dot with one to eight characters before it and one to three after. PLANET.RIP has its dot at
// index 6 and an extension of 3. Lower case letters are refused, and so is a name without a dot.
bool Fits83(const std::string& name) {
  size_t dot = name.find('.');
  if (dot == std::string::npos || dot == 0 || dot > 8) return false;
  size_t ext = name.size() - dot - 1;
  if (ext == 0 || ext > 3 || name.find('.', dot + 1) != std::string::npos) return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-';
  });
}

// Both directions are checked: a line feed needs a carriage return before it, and a carriage
// return needs a line feed after it, so one at the very end of the file fails.
bool LineEndsAreCrLf(const std::string& bytes) {
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\n' && (i == 0 || bytes[i - 1] != '\r')) return false;
    if (bytes[i] == '\r' && (i + 1 == bytes.size() || bytes[i + 1] != '\n')) return false;
  }
  return true;
}

// Draws the file through the door's emulator on an 80 x 24 window, as a
// display does: the art up to the Ctrl-Z before a SAUCE record, an .AVT
// file with AVATAR commands.
door::LocalScreen Draw(const fs::path& path, bool scrolling) {
  const std::string bytes = ReadAll(path);
  door::LocalScreen screen;
  screen.SetWindow(1, 1, 80, 24);
  screen.SetScrolling(scrolling);
  door::Emulator emulator(screen);
  emulator.Reset();
  // The extension alone decides, in either case, and the choice has to be made before Feed, which
  // interprets the bytes.
  emulator.SetAvatarFile(Upper(path.extension().string()) == ".AVT");
  emulator.Feed(bytes.data(), door::ArtEnd(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), bytes.size()));
  return screen;
}

// Compares characters and attributes, but not where the cursor ended up.
bool SameCells(const door::LocalScreen& a, const door::LocalScreen& b) {
  for (int row = 1; row <= door::LocalScreen::kRows; ++row) {
    for (int col = 1; col <= door::LocalScreen::kColumns; ++col) {
      if (!(a.At(row, col) == b.At(row, col))) return false;
    }
  }
  return true;
}

// Variants that do not exist are skipped without a word, so another test has to insist on the
// required ones. RIP files are left out. Sorting gives a fixed order, which directory_iterator
// does not promise.
std::vector<fs::path> DrawnFiles() {
  std::vector<fs::path> files;
  for (const char* base : kScreens) {
    for (const char* ext : {".ANS", ".ASC", ".AVT"}) {
      fs::path path = kDemo / (std::string(base) + ext);
      if (fs::exists(path)) files.push_back(path);
    }
  }
  for (const auto& entry : fs::directory_iterator(kArt)) {
    if (Upper(entry.path().extension().string()) == ".ANS") files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

TEST(DemoFiles, EveryScreenHasAnAnsiAndAPlainTextVariant) {
  for (const char* base : kScreens) {
    SCOPED_TRACE(base);
    const std::string ansi = ReadAll(kDemo / (std::string(base) + ".ANS"));
    const std::string plain = ReadAll(kDemo / (std::string(base) + ".ASC"));
    ASSERT_FALSE(ansi.empty());
    ASSERT_FALSE(plain.empty());
    EXPECT_NE(ansi.find('\x1b'), std::string::npos);
    EXPECT_EQ(plain.find('\x1b'), std::string::npos);
    // This also refuses tabs and the line-drawing characters above 0x7E.
    EXPECT_TRUE(std::all_of(plain.begin(), plain.end(), [](char c) {
      return c == '\r' || c == '\n' || (c >= ' ' && c <= '~');
    })) << "plain ASCII only";
  }
  EXPECT_TRUE(fs::exists(kDemo / "Murantix.RIP"));
}

TEST(DemoFiles, ScreenFilesUseCrLfLineEnds) {
  for (const auto& entry : fs::directory_iterator(kDemo)) {
    std::string ext = Upper(entry.path().extension().string());
    // The catalogue is binary and may hold any byte, so only the screen types are checked. The
    // iterator does not descend into the art directory.
    if (ext != ".ANS" && ext != ".ASC" && ext != ".AVT" && ext != ".RIP") continue;
    SCOPED_TRACE(entry.path().filename().string());
    EXPECT_TRUE(LineEndsAreCrLf(ReadAll(entry.path())));
  }
}

TEST(DemoFiles, RipFilesAreLinesOfRipCommands) {
  for (const fs::path& path : {kDemo / "Murantix.RIP", kArt / "PLANET.RIP"}) {
    SCOPED_TRACE(path.filename().string());
    const std::string rip = ReadAll(path);
    ASSERT_GE(rip.size(), 2u);
    // The loop below depends on this. With a final line end, find succeeds on every pass; without
    // it, npos + 2 would wrap round to 1 and the loop would start over without end.
    ASSERT_EQ(rip.substr(rip.size() - 2), "\r\n");
    size_t start = 0;
    while (start < rip.size()) {
      size_t end = rip.find("\r\n", start);
      EXPECT_EQ(rip.compare(start, 2, "!|"), 0) << rip.substr(start, end - start);
      start = end + 2;
    }
  }
}

// The size a piece's SAUCE record gives (0 x 0 without one) and its flags.
struct SauceSize {
  unsigned width = 0, height = 0, flags = 0;
};

// A SAUCE record is the last 128 bytes of a file, with width at offset 96, height at 98 and the
// flags byte at 105. Shorter files and those without the mark give zeros.
SauceSize SauceSizeOf(const std::string& bytes) {
  SauceSize size;
  if (bytes.size() < 128 || bytes.compare(bytes.size() - 128, 7, "SAUCE00") != 0) return size;
  const std::string record = bytes.substr(bytes.size() - 128);
  return SauceSize{Little(record, 96, 2), Little(record, 98, 2), Little(record, 105, 1)};
}

// Larger than a screen: the viewer scrolls or pans it over its canvas.
bool LargePiece(const SauceSize& size) { return size.width > 80 || size.height > 24; }

// Any file that scrolled the 24-row window would look different with
// scrolling switched off. The pieces larger than a screen are the viewer's
// to scroll and pan.
TEST(DemoFiles, ScreensAndArtDrawWithoutScrolling) {
  const std::vector<fs::path> files = DrawnFiles();
  // Eight screens and ten pieces of art at least, so the loop cannot pass by finding hardly any
  // files.
  ASSERT_GE(files.size(), 8u + 10u);
  for (const fs::path& path : files) {
    SCOPED_TRACE(path.filename().string());
    const std::string bytes = ReadAll(path);
    // A piece without a record counts as 0 x 0, is not large and therefore must fit the window.
    if (LargePiece(SauceSizeOf(bytes))) continue;
    EXPECT_TRUE(SameCells(Draw(path, true), Draw(path, false)));
  }
}

// The tall, the wide and the iCE piece say so in their SAUCE records, and
// drawn at their width they take exactly the rows the record gives.
TEST(DemoFiles, LargeAndIcePiecesFitWhatTheirRecordsSay) {
  struct Case {
    const char* name;
    unsigned width, height, flags;
  } cases[] = {{"TOWER.ANS", 80, 64, 0}, {"PANORAMA.ANS", 160, 22, 0}, {"NEON.ANS", 80, 22, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string bytes = ReadAll(kArt / c.name);
    const SauceSize size = SauceSizeOf(bytes);
    EXPECT_EQ(size.width, c.width);
    EXPECT_EQ(size.height, c.height);
    EXPECT_EQ(size.flags, c.flags);
    door::ArtCanvas canvas;
    // The record itself must not be drawn, so the text is cut where ArtEnd says the art stops.
    canvas.Draw(std::string_view(bytes).substr(0, door::ArtEnd(reinterpret_cast<const uint8_t*>(bytes.data()),
                                                                bytes.size(), bytes.size())),
                static_cast<int>(size.width));
    EXPECT_EQ(canvas.Rows(), static_cast<int>(c.height));
    // The closing line end moves the cursor one row further without drawing there: 64 rows of
    // TOWER.ANS reach row 65.
    EXPECT_EQ(canvas.DeepestRow(), static_cast<int>(c.height) + 1) << "the last row ends with a line end";
  }
}

TEST(DemoFiles, ListingHeaderFillsOnlyRowsOneToEight) {
  for (const char* ext : {".ANS", ".ASC"}) {
    SCOPED_TRACE(ext);
    const door::LocalScreen screen = Draw(kDemo / (std::string("ansiinfo") + ext), true);
    for (int row = 9; row <= 24; ++row) {
      for (int col = 1; col <= 80; ++col) {
        // The attribute counts as well, so a blank in another colour fails. ASSERT ends the test
        // at the first bad cell and saves reporting up to 1280 of them.
        ASSERT_EQ(screen.At(row, col), (door::Cell{' ', 0x07})) << row << "," << col;
      }
    }
    // The column headings stand over the listing's fields.
    std::string headings;
    for (int col = 1; col <= 80; ++col) headings += static_cast<char>(screen.At(7, col).ch);
    // Screen columns count from 1 and the string from 0, so column 7 is headings[6]. A blank at
    // headings[5] shows that the heading begins exactly there and does not just pass through.
    for (size_t col : {7u, 20u, 27u, 35u, 39u}) {
      EXPECT_NE(headings[col - 1], ' ') << "heading at column " << col;
      EXPECT_EQ(headings[col - 2], ' ') << "heading at column " << col;
    }
  }
}

TEST(DemoFiles, MainMenuLeavesRoomForTheProgramsWords) {
  for (const char* ext : {".ANS", ".ASC"}) {
    SCOPED_TRACE(ext);
    const door::LocalScreen screen = Draw(kDemo / (std::string("Murantix") + ext), true);
    // Only the character has to be blank; the art may colour these cells.
    for (int col = 60; col <= 74; ++col) EXPECT_EQ(screen.At(8, col).ch, ' ') << "row 8 " << col;
    for (int row : {23, 24}) {
      for (int col = 69; col <= 78; ++col) EXPECT_EQ(screen.At(row, col).ch, ' ') << row << "," << col;
    }
  }
}

TEST(DemoFiles, CatalogueNamesEveryArtFileWithItsSize) {
  const std::string dat = ReadAll(kDemo / "Murantix.dat");
  ASSERT_GT(dat.size(), 0u);
  // A partial record at the end would also make the substr in the loop return fewer than 98 bytes,
  // and the field offsets would no longer hold.
  ASSERT_EQ(dat.size() % kRecordSize, 0u) << "whole 98-byte records";

  std::set<std::string> catalogued;
  std::set<unsigned> speeds;
  for (size_t at = 0; at < dat.size(); at += kRecordSize) {
    const std::string record = dat.substr(at, kRecordSize);
    const std::string name = Field(record, 4, 13);
    SCOPED_TRACE(name);
    // Twelve characters are the longest 8.3 name and leave the last of the 13 bytes for the NUL.
    EXPECT_LE(name.size(), 12u);
    EXPECT_TRUE(Fits83(name));
    EXPECT_TRUE(catalogued.insert(name).second) << "listed once";

    struct stat info {};
    ASSERT_EQ(stat((kArt / name).c_str(), &info), 0) << "art file exists";
    EXPECT_EQ(static_cast<int64_t>(Little(record, 0, 4)), static_cast<int64_t>(info.st_size));

    EXPECT_EQ(Field(record, 21, 33), "Sysop");
    const std::string description = Field(record, 54, 40);
    EXPECT_GE(description.size(), 1u);
    // The upper limit is z and not ~, the same as when a caller types a description, where the
    // characters above z are not taken.
    EXPECT_TRUE(std::all_of(description.begin(), description.end(),
                            [](char c) { return c >= ' ' && c <= 'z'; }))
        << description;

    // Hour in bits 0 to 4, minute from 5, year from 11, month from 18, day from 22. The year is
    // not checked, as all 128 values of its seven bits are possible.
    const uint32_t added = Little(record, 17, 4);
    EXPECT_LE(added & 0x1F, 23u);                  // hour
    EXPECT_LE(added >> 5 & 0x3F, 59u);             // minute
    EXPECT_GE(added >> 18 & 0x0F, 1u);             // month
    EXPECT_LE(added >> 18 & 0x0F, 12u);
    EXPECT_GE(added >> 22 & 0x1F, 1u);             // day
    EXPECT_EQ(added >> 27, 0u);
    // The cast restores the sign: FF FF would otherwise read as 65535 and pass.
    EXPECT_GE(static_cast<int16_t>(Little(record, 94, 2)), 0);
    speeds.insert(Little(record, 96, 2));
  }
  // The set must match exactly, so the demo needs at least one entry without a minimum and one for
  // each of the two speeds. 57600 also lies beyond a signed 16-bit number.
  EXPECT_EQ(speeds, (std::set<unsigned>{0, 9600, 57600}));

  // Every art file in the directory is catalogued, so an import finds nothing new.
  for (const auto& entry : fs::directory_iterator(kArt)) {
    std::string ext = Upper(entry.path().extension().string());
    if (ext == ".ANS" || ext == ".RIP") {
      // The extension is matched in either case, but the name must be catalogued exactly as it is
      // spelled on disk.
      EXPECT_EQ(catalogued.count(entry.path().filename().string()), 1u) << entry.path();
    }
  }
}

}  // namespace
