// The SAUCE parser against real art files and against records built by hand
// for the damaged and unusual cases.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "app/mx_sauce.h"
#include "cattool/ansilove_examples.h"
#include "door/terminal/art_end.h"
#include "support/door_fixture.h"

namespace {

using door_test::TempDir;

// Checks the parser with real files, whose fields are listed in a table, and with byte strings
// built by hand. Record makes the 128-byte record and Comments the block that may stand before it;
// a test joins art, an optional Ctrl-Z, a block and a record, and compares the parsed fields and
// the place where the art ends. Real and long files go through ReadSauce on a descriptor, the
// built strings through ParseSauce in memory. The damaged cases also go to door::ArtEnd, which has
// to agree on that place.
struct RealFile {
  const char* path;  // below the examples directory
  bool hasSauce;
  const char* title;
  const char* author;
  const char* group;
  const char* date;
  uint16_t width;
  uint16_t lines;
  bool ice;
  uint64_t dataSize;  // where the Ctrl-Z stands
};

// Read off the files' last 128 bytes with xxd.
const RealFile kRealFiles[] = {
    {"burps/bs-alove.ans", true, "ansilove", "burps", "fuel", "20171019", 80, 59, false, 8934},
    {"burps/bs-ansilove.ans", true, "ansilove", "burps", "fuel", "20170720", 80, 23, true, 4600},
    {"cleaner/cl!-al02.ans", false, "", "", "", "", 0, 0, false, 0},
    {"cleaner/cl!-al05.ans", true, "Ansilove - September 207", "Cleaner", "Fuel", "20170921", 80, 25, false, 6699},
    {"nail/n-silove.ans", true, "ansilove", "nail", "blocktronics", "20181209", 80, 34, false, 6427},
};

TEST(SauceRealFiles, FieldsAsTheFilesHoldThem) {
  std::string why;
  const std::string examples = cattool_test::AnsiloveExamples(&why);
  if (examples.empty()) GTEST_SKIP() << "no ansilove example art: " << why;
  for (const RealFile& file : kRealFiles) {
    SCOPED_TRACE(file.path);
    const int fd = open((examples + "/" + file.path).c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    // Starts out zeroed, so the file without a record is expected to show empty strings and zeros
    // in the checks below.
    SauceRecord sauce{};
    EXPECT_EQ(ReadSauce(fd, &sauce), file.hasSauce);
    close(fd);
    EXPECT_STREQ(sauce.szTitle, file.title);
    EXPECT_STREQ(sauce.szAuthor, file.author);
    EXPECT_STREQ(sauce.szGroup, file.group);
    EXPECT_STREQ(sauce.szDate, file.date);
    EXPECT_EQ(sauce.nWidth, file.width);
    // For character art the second type-dependent number is the count of lines; the first is the
    // width.
    EXPECT_EQ(sauce.nTInfo[1], file.lines);
    EXPECT_EQ(sauce.bIceColour, file.ice);
    // The remaining checks describe a record, so they make no sense for the file that has none.
    if (!file.hasSauce) continue;
    EXPECT_STREQ(sauce.szTInfoS, "IBM VGA");
    EXPECT_EQ(sauce.nDataType, kSauceCharacter);
    EXPECT_EQ(sauce.lDataSize, file.dataSize);
    EXPECT_EQ(sauce.lFileSize, file.dataSize);  // these files give their size right
  }
}

// A record as an editor writes it; fields blank-padded unless given longer.
std::string Record(const std::string& title, const std::string& author, uint8_t dataType, uint8_t fileType,
                   uint16_t width, uint8_t comments, uint8_t flags, const std::string& version = "00") {
  // Starting from NULs leaves the fields not set below at zero, among them the file size at 90 and
  // the line count at 98.
  std::string r(128, '\0');
  r.replace(0, 5, "SAUCE");
  r.replace(5, 2, version);
  // Adds a full width of blanks and then cuts to that width, so short text is padded, long text is
  // cut, and the record stays at 128 bytes.
  const auto put = [&r](size_t at, size_t width, const std::string& text) {
    r.replace(at, width, (text + std::string(width, ' ')).substr(0, width));
  };
  put(7, 35, title);
  put(42, 20, author);
  put(62, 20, "");
  put(82, 8, "19960102");
  r[94] = static_cast<char>(dataType);
  r[95] = static_cast<char>(fileType);
  // The width is stored low byte first: 132 becomes 84 00. For data type 5 the tests put the
  // width's source in the file type instead, where 40 stands for 80 columns.
  r[96] = static_cast<char>(width & 0xFF);
  r[97] = static_cast<char>(width >> 8);
  r[104] = static_cast<char>(comments);
  r[105] = static_cast<char>(flags);
  return r;
}

// The block is 5 + 64 * lines bytes long, so 69 for one line and 133 for two. Each line repeats
// its own letter, starting at "a".
std::string Comments(int lines) {
  std::string block = "COMNT";
  for (int i = 0; i < lines; ++i) block += std::string(64, static_cast<char>('a' + i));
  return block;
}

// Ignores whether parsing worked, so it suits records that are known to be good. The size is
// passed twice because the buffer is the whole file.
SauceRecord Parse(const std::string& file) {
  SauceRecord sauce{};
  sauce.nWidth = 0xFFFF;  // must be reset on failure
  ParseSauce(reinterpret_cast<const uint8_t*>(file.data()), file.size(), file.size(), &sauce);
  return sauce;
}

TEST(SauceParse, DamagedAndUnusualRecords) {
  // Seven bytes long, so in the cases below the art ends at 7 unless stated otherwise.
  const std::string art = "\x1b[0mART";
  struct Case {
    const char* what;
    std::string file;
    bool parsed;
    uint16_t width;
    bool ice;
    uint8_t commentLines;
    uint64_t dataSize;
  };
  // A comment count is a hint, not a fact. A count of 200 would need 5 + 200 * 64 = 12805 bytes,
  // where the file has one before its record. In the case with two COMNT ids, the count of 2 leads
  // 133 bytes back to the real start; the id 69 bytes back is part of a comment line and must not
  // be taken for a block of one line.
  const Case cases[] = {
      {"no Ctrl-Z, no comments", art + Record("T", "A", 1, 1, 80, 0, 1), true, 80, true, 0, art.size()},
      {"comment block found", art + "\x1a" + Comments(2) + Record("T", "A", 1, 1, 132, 2, 0), true, 132, false, 2,
       art.size()},
      {"comment count reaching before the file", "\x1a" + Record("T", "A", 1, 1, 80, 200, 0), true, 80, false, 0, 0},
      // A block of one line whose id is damaged: the art ends at the Ctrl-Z
      // before it, and the lines are no comments.
      {"comment count without a COMNT block", art + "\x1a" + std::string(69, 'x') + Record("T", "A", 1, 1, 80, 1, 0),
       true, 80, false, 0, art.size()},
      {"a damaged block of three lines, the count wrong",
       art + "\x1a" + std::string(5 + 3 * 64, 'x') + Record("T", "A", 1, 1, 80, 7, 0), true, 80, false, 0, art.size()},
      // Without a count, a byte 26 in art running up to its record is art.
      {"no count, a Ctrl-Z a block's length back", art + "\x1a" + std::string(69, 'x') + Record("T", "A", 1, 1, 80, 0, 0),
       true, 80, false, 0, art.size() + 1 + 69},
      // Counts that lie, as art in the wild has them: the block is found
      // where it is, and the art still ends at the Ctrl-Z before it.
      {"count larger than the block", art + "\x1a" + Comments(2) + Record("T", "A", 1, 1, 80, 5, 0), true, 80, false, 2,
       art.size()},
      {"count of the largest block", art + "\x1a" + Comments(1) + Record("T", "A", 1, 1, 80, 255, 0), true, 80, false, 1,
       art.size()},
      {"block with a count of 0", art + "\x1a" + Comments(3) + Record("T", "A", 1, 1, 80, 0, 0), true, 80, false, 3,
       art.size()},
      {"count smaller than the block", art + "\x1a" + Comments(4) + Record("T", "A", 1, 1, 80, 1, 0), true, 80, false, 4,
       art.size()},
      {"block without a Ctrl-Z", art + Comments(2) + Record("T", "A", 1, 1, 80, 9, 0), true, 80, false, 2, art.size()},
      {"count of lines, block absent", art + "\x1a" + Record("T", "A", 1, 1, 80, 3, 0), true, 80, false, 0, art.size()},
      {"an honest count before a comment line ending in COMNT",
       art + "\x1a" + "COMNT" + std::string(59, 'a') + "COMNT" + std::string(64, 'b') + Record("T", "A", 1, 1, 80, 2, 0),
       true, 80, false, 2, art.size()},
      {"binary text: width from the file type", art + Record("T", "A", 5, 40, 0, 0, 1), true, 80, true, 0, art.size()},
      {"iCE flag means nothing for other data types", art + Record("T", "A", 3, 0, 0, 0, 1), true, 0, false, 0,
       art.size()},
      {"wrong version", art + Record("T", "A", 1, 1, 80, 0, 0, "01"), false, 0, false, 0, 0},
      {"shorter than a record", "SAUCE00short", false, 0, false, 0, 0},
      {"garbage", std::string(300, '\xff'), false, 0, false, 0, 0},
      {"empty", "", false, 0, false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SauceRecord sauce{};
    EXPECT_EQ(ParseSauce(reinterpret_cast<const uint8_t*>(c.file.data()), c.file.size(), c.file.size(), &sauce),
              c.parsed);
    EXPECT_EQ(sauce.nWidth, c.width);
    EXPECT_EQ(sauce.bIceColour, c.ice);
    EXPECT_EQ(sauce.nCommentLines, c.commentLines);
    EXPECT_EQ(sauce.lDataSize, c.dataSize);
    // The door kit's display finds the same end of the art.
    EXPECT_EQ(door::ArtEnd(reinterpret_cast<const uint8_t*>(c.file.data()), c.file.size(), c.file.size()),
              c.parsed ? c.dataSize : c.file.size());
    if (c.parsed) {
      EXPECT_STREQ(sauce.szTitle, "T");
    }
  }
}

TEST(SauceParse, PaddingTrimmedAndCodePageBytesKept) {
  std::string record = Record("", "", 1, 1, 80, 0, 0);
  // Twelve characters, two blanks, then 21 NULs up to the field's 35 bytes. Both kinds of padding
  // have to go, while the blanks inside and the byte 82 stay.
  std::string title = "Caf\x82 au lait  ";  // blanks, then NULs
  title.resize(35, '\0');
  record.replace(7, 35, title);
  record.replace(42, 20, std::string(20, '\0'));
  const SauceRecord sauce = Parse(record);
  EXPECT_STREQ(sauce.szTitle, "Caf\x82 au lait");
  EXPECT_STREQ(sauce.szAuthor, "");
  EXPECT_STREQ(sauce.szDate, "19960102");
}

TEST(SauceParse, LongFileReadFromItsEnd) {
  TempDir dir;
  // The file comes to 40000 + 1 + 197 + 128 = 40326 bytes. The data size must still be 40000,
  // counted from the start of the file and not from the start of the part that was read.
  const std::string body(40000, 'x');  // longer than the tail that is read
  dir.Write("BIG.ANS", body + "\x1a" + Comments(3) + Record("Big", "Someone", 1, 1, 160, 3, 1));
  const int fd = open((dir / "BIG.ANS").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  SauceRecord sauce{};
  EXPECT_TRUE(ReadSauce(fd, &sauce));
  close(fd);
  EXPECT_STREQ(sauce.szAuthor, "Someone");
  EXPECT_EQ(sauce.nWidth, 160);
  EXPECT_EQ(sauce.nCommentLines, 3);
  EXPECT_EQ(sauce.lDataSize, body.size());
}

}  // namespace
