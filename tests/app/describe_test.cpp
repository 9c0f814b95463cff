// Describing a new catalogue entry: the speed and description questions, the
// record appended to the catalogue, the list node, the DELETE word.
#include <dirent.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "support/file_checks.h"
#include "support/gallery_fixture.h"
#include "app/testing/mx_reset.h"

namespace door_test {
namespace {

constexpr char kSpeedPrompt[] = "       Enter minimum baud rate for viewing. ( ENTER for none)";
const std::string kForty = "0123456789012345678901234567890123456789";

class DescribeTest : public GalleryTest {
 protected:
  void TearDown() override {
    DirEntry = nullptr;
    GalleryTest::TearDown();
  }
  // A caller at the description of CAT.ANS with a two-record catalogue
  // loaded into the list and its first entry tagged; returns the records.
  std::vector<HandRecord> PrepareLoadedListWithFirstTagged() {
    const std::vector<HandRecord> before = Numbered(2);
    Prepare("CAT.ANS", &before);
    dir.Write("ansiinfo.ANS", "HEADER\r\n");
    ReadDescriptions();  // through AnsiFile, so the size is set again as the callers do
    AnsiFile.lSize = 1234;
    SetEntryTagged(FirstListEntry, true);
    nTagged = 1;
    return before;
  }

  // A caller at the description of name, an art file in the current
  // directory, with the catalogue holding records (none: no catalogue file).
  void Prepare(const std::string& name, const std::vector<HandRecord>* records, bool rip = false) {
    if (records != nullptr) WriteCatalogue(*records);
    dir.Write(name, "ART");
    Start(38400, rip);
    std::snprintf(od_control.caller_name, sizeof od_control.caller_name, "%s", "Jane Doe");
    clock.SetLocalTime({2023, 7, 4, 9, 41, 12});
    std::memset(&entry, 0, sizeof entry);
    std::snprintf(entry.d_name, sizeof entry.d_name, "%s", name.c_str());
    DirEntry = &entry;
    AnsiFile.lSize = 1234;
  }
  bool Exists(const std::string& name) { return ExistsFollowingLinks(dir / name); }
  // The record an added CAT.ANS gets, with the clock above.
  static HandRecord Added(const std::string& description, uint16_t minBaud, const std::string& uploader = "Jane Doe") {
    HandRecord r;
    r.size = 1234;
    r.fileName = "CAT.ANS";
    // hour 9, minute 41, year 2023 % 128 = 103, month 7, day 4
    r.added = 9u | 41u << 5 | 103u << 11 | 7u << 18 | 4u << 22;
    r.uploader = uploader;
    r.description = description;
    r.downloads = 0;
    r.minBaud = minBaud;
    return r;
  }
  std::vector<std::string> ListNames() {
    std::vector<std::string> names;
    for (DescriptionEntry* e = FirstListEntry; e != nullptr; e = NextListEntry(e)) names.push_back(EntryRecord(e).szFileName);
    return names;
  }
  dirent entry{};
};

TEST_F(DescribeTest, AnswersMakeTheRecord) {
  const std::string longName(35, 'N');  // caller_name holds at most 35 characters
  struct Case {
    std::string keys;
    std::string caller;
    int result;
    bool added;
    uint16_t minBaud;
    std::string stored;    // description in the record
    std::string uploader;  // in the record
    bool fileLeft;
  } cases[] = {
      {"\rA cat\r", "Jane Doe", 0, true, 0, "A cat", "Jane Doe", true},  // Enter: no minimum
      {"0\rA cat\r", "Jane Doe", 0, true, 0, "A cat", "Jane Doe", true},
      {"70000\rA cat\r", "Jane Doe", 0, true, 4464, "A cat", "Jane Doe", true},  // low 16 bits
      {"57600\rA cat\r", "Jane Doe", 0, true, 57600, "A cat", "Jane Doe", true},
      {"9a6 x0-0\rA cat\r", "Jane Doe", 0, true, 9600, "A cat", "Jane Doe", true},  // digits only
      {"12345678901\rA cat\r", "Jane Doe", 0, true, 1234567890 % 65536, "A cat", "Jane Doe", true},  // ten at most
      {"\rdelete\r", "Jane Doe", 0, true, 0, "delete", "Jane Doe", true},  // only DELETE is the word
      {"\rDelete\r", "Jane Doe", 0, true, 0, "Delete", "Jane Doe", true},
      {"\r" + kForty + "X\r", "Jane Doe", 0, true, 0, kForty, "Jane Doe", true},  // 40 at most, no terminator
      {"\rA~{|}z cat\r", "Jane Doe", 0, true, 0, "Az cat", "Jane Doe", true},      // above "z" not taken
      {"300\rShort\r", longName, 0, true, 300, "Short", longName.substr(0, 32), true},
      {"2400\r\r", "Jane Doe", 1, false, 0, "", "", true},  // an empty description adds nothing
      {"\rDELETE\rxn", "Jane Doe", 1, false, 0, "", "", true},
      {"\rDELETE\rN", "Jane Doe", 1, false, 0, "", "", true},
      {"9600\rDELETE\rY", "Jane Doe", 1, false, 0, "", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Printable(c.keys) + " by " + c.caller);
    const std::vector<HandRecord> before = {NamedRecord("OLD.ANS")};
    Prepare("CAT.ANS", &before);
    std::snprintf(od_control.caller_name, sizeof od_control.caller_name, "%s", c.caller.c_str());
    keys.Type(c.keys);
    EXPECT_EQ(GetDescription(), c.result);
    EXPECT_EQ(keys.left(), 0u);
    std::string expected = HandCatalogue(before);
    if (c.added) expected += HandRecordBytes(Added(c.stored, c.minBaud, c.uploader));
    EXPECT_EQ(dir.Read("Murantix.dat"), expected);
    EXPECT_EQ(Exists("CAT.ANS"), c.fileLeft);
    Restart();
  }
}

TEST_F(DescribeTest, FirstEntryCreatesTheCatalogue) {
  Prepare("CAT.ANS", nullptr);
  keys.Type("\rFirst\r");
  EXPECT_EQ(GetDescription(), 0);
  EXPECT_EQ(dir.Read("Murantix.dat"), HandRecordBytes(Added("First", 0)));
}

TEST_F(DescribeTest, LoadedListGetsTheNewEntryAtItsEnd) {
  PrepareLoadedListWithFirstTagged();
  keys.Type("38400\rA new cat\r");
  EXPECT_EQ(GetDescription(), 0);

  ASSERT_NE(LastListEntry, nullptr);
  const DescriptionEntry* e = LastListEntry;
  const HandRecord want = Added("A new cat", 38400);
  EXPECT_EQ(EntryRecord(e).lSize, want.size);
  EXPECT_STREQ(EntryRecord(e).szFileName, "CAT.ANS");
  EXPECT_EQ(EntryRecord(e).ftAdded, want.added);
  EXPECT_STREQ(EntryRecord(e).szUploader, "Jane Doe");
  EXPECT_STREQ(EntryRecord(e).szDescription, "A new cat");
  EXPECT_EQ(EntryRecord(e).nDownloads, 0);
  EXPECT_EQ(EntryRecord(e).nMinBaud, 38400);
  EXPECT_FALSE(EntryTagged(e));
  EXPECT_EQ(nTagged, 1);
  EXPECT_TRUE(EntryTagged(FirstListEntry));
  EXPECT_EQ(ListNames(), CatalogueNames(dir.Read("Murantix.dat")));

  // The listing shows it last without reloading.
  keys.Type("\r");
  ShowDescriptions();
  EXPECT_EQ(Cells(screen, 11, 7, 7), "CAT.ANS");
  EXPECT_EQ(Cells(screen, 11, 39, 9), "A new cat");
}

TEST_F(DescribeTest, ListNotLoadedStaysUnloaded) {
  const std::vector<HandRecord> before = Numbered(2);
  Prepare("CAT.ANS", &before);
  keys.Type("\rA cat\r");
  EXPECT_EQ(GetDescription(), 0);
  EXPECT_EQ(nDescriptionsRead, 0);
  EXPECT_EQ(FirstListEntry, nullptr);
  EXPECT_EQ(LastListEntry, nullptr);
  EXPECT_EQ(CatalogueNames(dir.Read("Murantix.dat")), (std::vector<std::string>{"f01.ans", "f02.ans", "CAT.ANS"}));
}

TEST_F(DescribeTest, NoMemoryForTheNodeLeavesTheListToBeReloaded) {
  const std::vector<HandRecord> before = PrepareLoadedListWithFirstTagged();
  LimitListEntriesForTest(0);
  keys.Type("\rA cat\r");
  EXPECT_EQ(GetDescription(), 0);
  EXPECT_EQ(dir.Read("Murantix.dat"), HandCatalogue(before) + HandRecordBytes(Added("A cat", 0)));
  EXPECT_EQ(nDescriptionsRead, 0);
  EXPECT_EQ(FirstListEntry, nullptr);
  EXPECT_EQ(LastListEntry, nullptr);
  EXPECT_EQ(nTagged, 0);

  LimitListEntriesForTest(-1);
  keys.Type("\r");
  ShowDescriptions();
  EXPECT_EQ(nDescriptionsRead, 1);
  EXPECT_EQ(ListNames(), (std::vector<std::string>{"f01.ans", "f02.ans", "CAT.ANS"}));
  EXPECT_EQ(Cells(screen, 11, 7, 7), "CAT.ANS");
}

TEST_F(DescribeTest, QuestionsAndHintsOnTheScreen) {
  for (bool rip : {false, true}) {
    SCOPED_TRACE(rip ? "RIP" : "ANSI");
    const int n = rip ? 23 : 24;
    const std::vector<HandRecord> before = {NamedRecord("OLD.ANS")};
    Prepare("CAT.ANS", &before, rip);
    keys.Type("96\rHi\r");
    EXPECT_EQ(GetDescription(), 0);
    ASSERT_EQ(keys.shots.size(), 6u);

    // At the first digit: the file row and the speed prompt.
    const door::LocalScreen& speed = keys.shots[0];
    EXPECT_EQ(Cells(speed, 9, 1, 30), "      CAT.ANS      1234       ");
    EXPECT_EQ(Cells(speed, n, 1, 80), kSpeedPrompt + std::string(80 - sizeof kSpeedPrompt + 1, ' '));
    EXPECT_EQ(speed.At(n, 1).attr, 0x17);
    EXPECT_EQ(speed.At(n, 80).attr, 0x17);
    EXPECT_EQ(speed.ScreenRow(), 9);
    EXPECT_EQ(speed.ScreenColumn(), 27);

    // At the first letter of the description: the digits in blue, the
    // prompt gone, the hints, the blue field from column 39.
    const door::LocalScreen& text = keys.shots[3];
    EXPECT_EQ(Cells(text, 9, 27, 2), "96");
    EXPECT_EQ(text.At(9, 27).attr, 0x17);
    EXPECT_EQ(Cells(text, n - 1, 41, 32), "type 'DELETE' to delete the file");
    EXPECT_EQ(Cells(text, n, 1, 80), std::string(40, ' ') + "Empty description aborts the entry" + std::string(6, ' '));
    EXPECT_EQ(text.At(n, 1).attr, 0x07);
    EXPECT_EQ(text.At(n, 41).attr, 0x07);
    EXPECT_EQ(text.At(n - 1, 41).attr, 0x07);
    EXPECT_EQ(text.At(9, 38).attr, 0x07);
    EXPECT_EQ(text.At(9, 39).attr, 0x17);
    EXPECT_EQ(text.At(9, 80).attr, 0x17);
    EXPECT_EQ(Cells(text, 9, 39, 42), std::string(42, ' '));
    EXPECT_EQ(text.ScreenRow(), 9);
    EXPECT_EQ(text.ScreenColumn(), 39);
    Restart();
  }
}

// A file name goes out as it is: no colour codes, no format directives.
TEST_F(DescribeTest, DeleteQuestionShowsTheNameAsItIs) {
  const std::string odd = "`b`%d%s.ANS";
  const std::vector<HandRecord> before = {NamedRecord("OLD.ANS")};
  Prepare(odd, &before);
  keys.Type("\rDELETE\rn");
  EXPECT_EQ(GetDescription(), 1);
  ASSERT_EQ(keys.shots.size(), 9u);
  const door::LocalScreen& s = keys.shots.back();
  EXPECT_EQ(Cells(s, 9, 7, 12), odd + " ");
  const std::string question = "             Delete file:  " + odd + "   (y/n)          ";
  EXPECT_EQ(Cells(s, 24, 1, static_cast<int>(question.size())), question);
  EXPECT_EQ(s.At(24, 1).attr, 0x47);
  EXPECT_EQ(s.At(24, 80).attr, 0x47);
  // Afterwards the question is gone and both file and catalogue are as they were.
  EXPECT_EQ(Cells(screen, 24, 1, 80), std::string(80, ' '));
  EXPECT_EQ(screen.At(24, 1).attr, 0x07);
  EXPECT_TRUE(Exists(odd));
  EXPECT_EQ(dir.Read("Murantix.dat"), HandCatalogue(before));
}

}  // namespace
}  // namespace door_test
