// The catalogue file: record layout, the four accesses and their failures,
// one node at a time.
#include <sys/stat.h>

#include <string>
#include <vector>

#include "support/file_checks.h"
#include "support/catalogue_files.h"
#include "support/mx_app_fixture.h"
#include "app/testing/mx_reset.h"

namespace door_test {
namespace {

// Fills the 40-byte description field completely, which leaves no room for a NUL. The
// static_assert counts the literal's own terminator, hence 41, and stops the build if an edit
// changes the length.
const std::string kForty = "Forty characters of description, exactly";
static_assert(sizeof "Forty characters of description, exactly" == 41);

class DatFileTest : public AppTest {
 protected:
  // The base set-up runs first. Home then moves to dir, so the catalogue calls work on the same
  // files that WriteCatalogue and Catalogue touch.
  void SetUp() override {
    AppTest::SetUp();
    SetHome(dir.path());
  }
  void WriteCatalogue(const std::string& bytes) { dir.Write("Murantix.dat", bytes); }
  std::string Catalogue() { return dir.Read("Murantix.dat"); }
  bool Exists(const std::string& name) { return ExistsFollowingLinks(dir / name); }
  // Walks the list from its head and compares names exactly. An absent name gives nullptr, which
  // callers must not pass on to the entry functions.
  DescriptionEntry* Find(const char* name) {
    for (DescriptionEntry* e = FirstListEntry; e != nullptr; e = NextListEntry(e)) {
      if (std::string(EntryRecord(e).szFileName) == name) return e;
    }
    return nullptr;
  }
  const std::vector<HandRecord> abc{NamedRecord("A.ANS"), NamedRecord("B.ANS"), NamedRecord("C.RIP")};
};

// The fields take 4 + 13 + 4 + 33 + 40 + 2 + 2 = 98 bytes. The values are easy to tell apart when
// misread: 0x01020304 has four different bytes, and 38400 would turn negative in a signed 16-bit
// field.
TEST_F(DatFileTest, LayoutFollowsTheRecordTable) {
  HandRecord r;
  r.size = 0x01020304;
  r.fileName = "CAT12345.ANS";
  r.added = 0x0557B1C5;
  r.uploader = std::string(32, 'U');
  r.description = kForty;
  // Stored right behind the description as the bytes FE FF. Neither is zero, so a reader that runs
  // past the 40 characters picks up extra text.
  r.downloads = -2;
  r.minBaud = 38400;
  const std::string bytes = HandRecordBytes(r);
  ASSERT_EQ(bytes.size(), 98u);
  WriteCatalogue(bytes + HandRecordBytes(NamedRecord("B.ANS")));

  ReadDescriptions();
  ASSERT_NE(FirstListEntry, nullptr);
  const DescriptionRecord& got = EntryRecord(FirstListEntry);
  EXPECT_EQ(got.lSize, 0x01020304);
  EXPECT_STREQ(got.szFileName, "CAT12345.ANS");
  EXPECT_EQ(got.ftAdded, 0x0557B1C5u);
  EXPECT_EQ(std::string(got.szUploader), std::string(32, 'U'));
  EXPECT_EQ(std::string(got.szDescription), kForty);  // no terminator in the file, exactly 40 back
  EXPECT_EQ(got.nDownloads, -2);
  EXPECT_EQ(got.nMinBaud, 38400);  // not negative

  // Encoding the decoded record must give back the same 98 bytes, or loading and rewriting would
  // alter entries nobody touched.
  uint8_t encoded[kRecordSize];
  EncodeRecord(got, encoded);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(encoded), kRecordSize), bytes);
}

TEST_F(DatFileTest, AddedDateBits) {
  // From the low end: hour 5 bits, minute 6, year 7, month 4, day 5. The year is kept modulo 128,
  // so 1994 becomes 74, and the seconds are dropped.
  const uint32_t added = PackAdded({1994, 12, 21, 14, 5, 33});
  EXPECT_EQ(added & 0x1F, 14u);
  EXPECT_EQ(added >> 5 & 0x3F, 5u);
  EXPECT_EQ(added >> 11 & 0x7F, 74u);
  EXPECT_EQ(added >> 18 & 0x0F, 12u);
  EXPECT_EQ(added >> 22 & 0x1F, 21u);
  EXPECT_EQ(added >> 27, 0u);
  const door::LocalTime back = UnpackAdded(added);
  EXPECT_EQ(back.hour, 14);
  EXPECT_EQ(back.minute, 5);
  // The century is not recoverable from the packed value, so the year comes back as 74 and not as
  // 1994.
  EXPECT_EQ(back.year, 74);
  EXPECT_EQ(back.month, 12);
  EXPECT_EQ(back.day, 21);
}

TEST_F(DatFileTest, EmptyFileLoadsEmptyAndTakesAnAppend) {
  WriteCatalogue("");
  ReadDescriptions();
  // An empty catalogue still counts as loaded although both list ends are null. That is why the
  // append below also adds a list node, unlike an append before any load.
  EXPECT_EQ(nDescriptionsRead, 1);
  EXPECT_EQ(FirstListEntry, nullptr);
  EXPECT_EQ(LastListEntry, nullptr);

  AnsiFile = DescriptionRecord{};
  std::snprintf(AnsiFile.szFileName, sizeof AnsiFile.szFileName, "NEW.ANS");
  AnsiFile.nMinBaud = 38400;
  AppendDescription();
  const std::string file = Catalogue();
  ASSERT_EQ(file.size(), 98u);
  // 38400 is 0x9600, stored low byte first.
  EXPECT_EQ(static_cast<unsigned char>(file[96]), 0x00);
  EXPECT_EQ(static_cast<unsigned char>(file[97]), 0x96);
  ASSERT_NE(LastListEntry, nullptr);
  EXPECT_STREQ(EntryRecord(LastListEntry).szFileName, "NEW.ANS");
  EXPECT_FALSE(EntryTagged(LastListEntry));
}

TEST_F(DatFileTest, AppendBeforeLoadingLeavesTheListAlone) {
  AnsiFile = DescriptionRecord{};
  std::snprintf(AnsiFile.szFileName, sizeof AnsiFile.szFileName, "NEW.ANS");
  AppendDescription();  // creates the file
  EXPECT_EQ(Catalogue().size(), 98u);
  EXPECT_EQ(FirstListEntry, nullptr);
}

TEST_F(DatFileTest, FullDescriptionSurvivesACounterRaise) {
  HandRecord r = NamedRecord("FULL.ANS", 41);
  r.description = kForty;
  WriteCatalogue(HandCatalogue({NamedRecord("A.ANS"), r}));
  ReadDescriptions();
  DescriptionEntry* e = LastListEntry;
  SetEntryTagged(e, true);
  // Only the entry in memory goes from 41 to 42 here; UpdateDownloadCounts carries the number into
  // the file.
  SetEntryDownloads(e, static_cast<int16_t>(EntryDownloads(e) + 1));
  EXPECT_EQ(UpdateDownloadCounts(), 1);
  const std::string file = Catalogue();
  // Comparing the whole file also shows that the neighbouring record and the 40 unterminated
  // characters were left alone.
  EXPECT_EQ(file, HandCatalogue({NamedRecord("A.ANS"), [&] {
                                   HandRecord raised = r;
                                   raised.downloads = 42;
                                   return raised;
                                 }()}));
  // Dropping the list first makes the next load take its values from the file and not from the
  // nodes changed above.
  ResetListForTest();
  ReadDescriptions();
  EXPECT_EQ(std::string(EntryRecord(LastListEntry).szDescription), kForty);
  EXPECT_EQ(EntryRecord(LastListEntry).nDownloads, 42);
}

TEST_F(DatFileTest, RewriteAfterDeletingTheMiddleEntryKeepsABackup) {
  const std::string before = HandCatalogue(abc);
  WriteCatalogue(before);
  ReadDescriptions();
  // This takes the entry out of the list only. The name passed to RewriteDescriptions takes it out
  // of the file: 294 bytes become 196, and the backup keeps the 294.
  DeleteListEntry(NextListEntry(FirstListEntry));
  EXPECT_EQ(RewriteDescriptions({"B.ANS"}), 0);
  EXPECT_EQ(Catalogue(), HandCatalogue({abc[0], abc[2]}));
  EXPECT_EQ(Catalogue().size(), 196u);
  EXPECT_EQ(dir.Read("mxansdat.bak"), before);
  EXPECT_EQ(dir.Read("mxansdat.bak").size(), 294u);
  EXPECT_FALSE(Exists("Murantix.new"));
}

TEST_F(DatFileTest, RewriteAfterAnEditWritesTheListAsItIs) {
  WriteCatalogue(HandCatalogue(abc));
  ReadDescriptions();
  DescriptionEntry* b = Find("B.ANS");
  SetEntryDescriptionForTest(b, "%s", kForty.c_str());
  // Copied after the description was set. An earlier copy would put the old description back when
  // SetEntryRecord stores the whole record.
  DescriptionRecord speed = EntryRecord(b);
  speed.nMinBaud = 9600;
  SetEntryRecord(b, speed);
  SetEntryEdited(b, true);
  SetEntryTagged(b, true);
  EXPECT_EQ(RewriteDescriptions(), 0);
  HandRecord edited = abc[1];
  edited.description = kForty;
  edited.minBaud = 9600;
  EXPECT_EQ(Catalogue(), HandCatalogue({abc[0], edited, abc[2]}));
  EXPECT_FALSE(EntryEdited(b));
  EXPECT_TRUE(EntryTagged(b));  // tags are never stored and stay in the list
  // A second rewrite replaces the backup with the previous catalogue.
  EXPECT_EQ(RewriteDescriptions(), 0);
  // Nothing changed between the two rewrites, so backup and catalogue are equal now. After the
  // first rewrite the backup still held the unedited text.
  EXPECT_EQ(dir.Read("mxansdat.bak"), Catalogue());
}

TEST_F(DatFileTest, PartialTailIsIgnoredAndCutOffByAnAppend) {
  // 294 bytes of whole records and a rest of 50, too short for a fourth record.
  WriteCatalogue(HandCatalogue(abc) + std::string(50, 'x'));
  ReadDescriptions();
  ASSERT_NE(LastListEntry, nullptr);
  EXPECT_STREQ(EntryRecord(LastListEntry).szFileName, "C.RIP");
  EXPECT_EQ(CatalogueHasFileName("xxxxxxxxx"), 0);

  AnsiFile = DescriptionRecord{};
  std::snprintf(AnsiFile.szFileName, sizeof AnsiFile.szFileName, "D.ANS");
  AppendDescription();
  const std::string file = Catalogue();
  // The new record starts at byte 294, over the partial tail. Written at the old end, 344, it
  // would leave 442 bytes and every later read out of step.
  ASSERT_EQ(file.size(), 4u * 98);
  EXPECT_EQ(CatalogueNames(file), (std::vector<std::string>{"A.ANS", "B.ANS", "C.RIP", "D.ANS"}));
}

TEST_F(DatFileTest, DuplicateScanIsExactAndCaseSensitive) {
  EXPECT_EQ(CatalogueHasFileName("A.ANS"), 0);  // no file: no duplicate
  WriteCatalogue(HandCatalogue(abc));
  EXPECT_EQ(CatalogueHasFileName("C.RIP"), 1);
  // Wrong case, a shorter name and a longer one: a comparison that stops at the end of either
  // string would accept one of the last two.
  EXPECT_EQ(CatalogueHasFileName("c.rip"), 0);
  EXPECT_EQ(CatalogueHasFileName("C.RI"), 0);
  EXPECT_EQ(CatalogueHasFileName("C.RIPX"), 0);
}

TEST_F(DatFileTest, DamagedUnterminatedNameIsCutToFit) {
  std::string bytes = HandRecordBytes(NamedRecord("X"));
  // Offset 4 is the start of the 13-byte name field. The thirteenth byte belongs to the NUL, so
  // the M is lost on loading.
  bytes.replace(4, 13, "ABCDEFGHIJKLM");  // 13 characters, no NUL
  WriteCatalogue(bytes);
  ReadDescriptions();
  EXPECT_STREQ(EntryRecord(FirstListEntry).szFileName, "ABCDEFGHIJKL");
}

TEST_F(DatFileTest, MissingCatalogueIsFatalOnLoad) {
  ExpectFatal("  Sorry.  No Ansis to be viewed.  Complain to the sysop  ", [] { ReadDescriptions(); });
}

TEST_F(DatFileTest, UnopenableCatalogueIsFatalOnAppendAndUpdate) {
  ExpectFatal("Error opening file MURANTIX.DAT.  Murantix quits in confusion!", [] { UpdateDownloadCounts(); });
  // An append creates a missing catalogue, so a missing file alone would not make it fail. A home
  // directory that does not exist does.
  SetHome(dir / "missing");
  ExpectFatal("Error opening file MURANTIX.DAT.  Murantix quits in confusion!", [] { AppendDescription(); });
}

TEST_F(DatFileTest, RewriteWithoutACatalogueTouchesNothing) {
  ExpectFatal("  Unable to rename original  file.  Murantix is puzzled!  ", [] { RewriteDescriptions(); });
  EXPECT_FALSE(Exists("Murantix.dat"));
  EXPECT_FALSE(Exists("mxansdat.bak"));
}

TEST_F(DatFileTest, RewriteThatCannotWriteLeavesTheCatalogue) {
  const std::string before = HandCatalogue(abc);
  WriteCatalogue(before);
  dir.Write("mxansdat.bak", "older backup");
  ReadDescriptions();
  DeleteListEntry(FirstListEntry);
  // A directory under the replacement's name stops the file from being created even for root, whom
  // permission bits would not stop.
  ASSERT_EQ(mkdir((dir / "Murantix.new").c_str(), 0755), 0);  // the replacement cannot be created
  ExpectFatal(" Unable to rewrite original file.  Murantix quits in disgust  ",
              [] { RewriteDescriptions({"A.ANS"}); });
  EXPECT_EQ(Catalogue(), before);
  // The older backup is intact too, so the failure comes before anything is renamed over it.
  EXPECT_EQ(dir.Read("mxansdat.bak"), "older backup");
}

TEST_F(DatFileTest, RunningOutOfMemoryWhileLoadingIsFatal) {
  WriteCatalogue(HandCatalogue(abc));
  // Room for two nodes and three records to load, so the third one fails.
  LimitListEntriesForTest(2);
  ExpectFatal("  Not enough memory for the catalogue.  Murantix gives up!  ", [] { ReadDescriptions(); });
}

TEST_F(DatFileTest, ReplacementKeepsTheCataloguePermissions) {
  WriteCatalogue(HandCatalogue(abc));
  // The rewritten catalogue is a new file, so its mode has to be carried over from the old one.
  // The mask below strips the file type bits from st_mode.
  ASSERT_EQ(chmod((dir / "Murantix.dat").c_str(), 0640), 0);
  ReadDescriptions();
  RewriteDescriptions();
  struct stat s {};
  ASSERT_EQ(stat((dir / "Murantix.dat").c_str(), &s), 0);
  EXPECT_EQ(s.st_mode & 0777, 0640u);
}

}  // namespace
}  // namespace door_test
