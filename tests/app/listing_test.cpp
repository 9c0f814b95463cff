// The catalogue listing: rows, pages, the arrow, tags and the sysop's edit.
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/gallery_fixture.h"

namespace door_test {
namespace {

constexpr char kPrompt[] = "    Space to tag files   U=up   D=down   Enter=Continue    Q=quit    ";

class ListingTest : public GalleryTest {
 protected:
  void SetUp() override {
    GalleryTest::SetUp();
    dir.Write("ansiinfo.ANS", "HEADER\r\n");
  }
  // The catalogue, loaded, and a caller at the listing.
  void Open(const std::vector<HandRecord>& records, int16_t sysop = 0) {
    unlink((dir / "mxansdat.bak").c_str());
    WriteCatalogue(records);
    original = dir.Read("Murantix.dat");
    Start();
    nSysop = sysop;
  }
  DescriptionEntry* Entry(int index) {
    DescriptionEntry* e = FirstListEntry;
    for (int i = 0; i < index && e != nullptr; ++i) e = NextListEntry(e);
    return e;
  }
  static bool RowBlank(const door::LocalScreen& s, int row) { return Cells(s, row, 1, 80) == std::string(80, ' '); }
  // The row of the arrow on a screen, 0 when there is none.
  static int ArrowRow(const door::LocalScreen& s) {
    int found = 0;
    for (int row = 9; row <= 23; ++row) {
      if (Cells(s, row, 2, 2) == "->") found = found == 0 ? row : -1;
    }
    return found;
  }
  static int MinBaud(const std::string& catalogue, size_t i) {
    const auto* b = reinterpret_cast<const unsigned char*>(catalogue.data() + i * 98 + 96);
    return b[0] | b[1] << 8;
  }
  std::string original;
};

TEST_F(ListingTest, EntryRowShowsEveryFieldAtItsColumn) {
  const std::string full(40, 'w');
  Open({{1234, "cat.ans", 0, "Jane", "A cat on a mat", 3, 57600}, {98765, "dog.rip", 0, "Joe", full, 12, 0}}, 1);
  ReadDescriptions();
  SetEntryTagged(Entry(1), true);
  nTagged = 1;
  keys.Type("\r");
  ShowDescriptions();
  const std::string& out = AllSent();
  EXPECT_NE(out.find("\x1b[9;1H\x1b[K\x1b[9;7Hcat.ans\x1b[9;20H1234\x1b[9;27H57600\x1b[9;35H3\x1b[9;39HA cat on a mat"
                     "\x1b[10;1H\x1b[K\x1b[10;5H\x1b[1;33m*\x1b[0;37;40m\x1b[10;7Hdog.rip\x1b[10;20H98765"
                     "\x1b[10;27H0\x1b[10;35H12\x1b[10;39H" + full),
            std::string::npos)
      << Printable(out);

  ASSERT_EQ(keys.shots.size(), 1u);
  const door::LocalScreen& s = keys.shots[0];
  EXPECT_EQ(Cells(s, 9, 1, 80), " ->   cat.ans      1234   57600   3   A cat on a mat" + std::string(28, ' '));
  EXPECT_EQ(Cells(s, 10, 1, 80), "    * dog.rip      98765  0       12  " + full + "  ");
  EXPECT_EQ(s.At(9, 2).attr, 0x0F);
  EXPECT_EQ(s.At(9, 7).attr, 0x07);
  EXPECT_EQ(s.At(10, 5).attr, 0x0E);
  EXPECT_EQ(s.At(10, 39).attr, 0x07);
  // The prompt bar, with the sysop's edit key.
  EXPECT_EQ(Cells(s, 24, 1, 80), std::string(kPrompt) + " E=Edit " + "   ");
  EXPECT_EQ(s.At(24, 1).attr, 0x17);
  EXPECT_EQ(s.At(24, 69).attr, 0x17);
  EXPECT_EQ(s.At(24, 70).attr, 0x47);
  EXPECT_EQ(s.At(24, 77).attr, 0x47);
  EXPECT_EQ(s.At(24, 78).attr, 0x17);
  EXPECT_TRUE(RowBlank(s, 11));
}


TEST_F(ListingTest, PagesOfFifteenThenALastPage) {
  struct Case {
    int entries;
    const char* keys;
    int prompts;         // pages shown
    const char* lastRow9;  // the name on row 9 of the last page shown, or null for none
  } cases[] = {
      {15, "\r\r", 2, nullptr},     // a full page, then a page without entries
      {15, "\r dPuHeE\r", 2, nullptr},  // keys other than Enter and Q do nothing there
      {16, "\r\r", 2, "f16.ans"},   // a full page, then one entry on row 9
      {16, "\rq", 2, "f16.ans"},
      {20, "q", 1, "f01.ans"},      // Q on a full page returns at once
      {20, "Q", 1, "f01.ans"},
      {0, "\r", 1, nullptr},        // an empty catalogue
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.entries << " entries, keys " << Printable(c.keys));
    Open(Numbered(c.entries), 1);
    keys.Type(c.keys);
    ShowDescriptions();
    EXPECT_EQ(keys.left(), 0u);
    const std::string& out = AllSent();
    EXPECT_EQ(Count(out, kPrompt), c.prompts);
    EXPECT_EQ(Count(out, "HEADER"), 1);
    EXPECT_EQ(nTagged, 0);
    ASSERT_GE(keys.shots.size(), static_cast<size_t>(c.prompts));
    const door::LocalScreen& last = keys.shots[static_cast<size_t>(c.prompts) - 1];
    if (c.lastRow9 != nullptr) {
      EXPECT_EQ(Cells(last, 9, 7, 7), c.lastRow9);
    } else {
      EXPECT_EQ(Cells(last, 9, 1, 80), " ->" + std::string(77, ' '));
    }
    const int firstBlank = c.entries == 20 ? 24 : 10;
    for (int row = firstBlank; row <= 23; ++row) EXPECT_TRUE(RowBlank(last, row)) << "row " << row;
    // Nothing that came after the last page's first key changed the screen.
    for (int row = 1; row <= 25; ++row) EXPECT_EQ(Cells(screen, row, 1, 80), Cells(last, row, 1, 80)) << row;
    Restart();
  }
}

TEST_F(ListingTest, ArrowMovesAndSpaceTogglesTags) {
  Open(Numbered(3));
  // Tag 1 (the arrow goes down), up, untag 1, down to the bottom row, down
  // ignored there, tag 3 (the arrow stays), untag 3, up to the top, up ignored.
  keys.Type(" H pP d uuuU\r");
  ShowDescriptions();
  const std::vector<door::LocalScreen>& s = keys.shots;
  ASSERT_EQ(s.size(), 13u);
  struct Look {
    size_t shot;  // before key number shot
    int arrow;
    const char* tags;  // column 5 of rows 9-11
  } looks[] = {
      {0, 9, "   "}, {1, 10, "*  "}, {2, 9, "*  "},  {3, 10, "   "}, {4, 11, "   "}, {5, 11, "   "},
      {6, 11, "  *"}, {7, 11, "  *"}, {8, 11, "   "}, {9, 10, "   "}, {11, 9, "   "}, {12, 9, "   "},
  };
  for (const Look& l : looks) {
    SCOPED_TRACE(testing::Message() << "before key " << l.shot);
    EXPECT_EQ(ArrowRow(s[l.shot]), l.arrow);
    EXPECT_EQ(Cells(s[l.shot], 9, 5, 1) + Cells(s[l.shot], 10, 5, 1) + Cells(s[l.shot], 11, 5, 1), l.tags);
  }
  EXPECT_EQ(s[1].At(9, 5).attr, 0x0E);
  EXPECT_EQ(s[1].At(10, 2).attr, 0x0F);
  // Tagging and untagging came out even.
  EXPECT_EQ(nTagged, 0);
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(EntryTagged(Entry(i)));
}

TEST_F(ListingTest, TagsAreKeptForTheNextListing) {
  Open(Numbered(3));
  keys.Type(" d \r");
  ShowDescriptions();
  EXPECT_EQ(nTagged, 2);
  keys.Type("\r");
  ShowDescriptions();
  EXPECT_EQ(Cells(screen, 9, 5, 1) + Cells(screen, 10, 5, 1) + Cells(screen, 11, 5, 1), "* *");
  EXPECT_EQ(screen.At(11, 5).attr, 0x0E);
}

TEST_F(ListingTest, CursorKeysMoveTheArrowFromEitherSide) {
  // In a local session the sysop's cursor keys are the caller's keys.
  Open(Numbered(3));
  od_control.caller_bps = 0;
  keys.Push(door::kKeyDown);
  keys.Push(door::kKeyDown);
  keys.Push(door::kKeyUp);
  keys.Type("\r");
  ShowDescriptions();
  EXPECT_EQ(ArrowRow(screen), 10);

  // A caller's cursor keys, in the forms terminals send them, move it too.
  for (const std::string& down : {std::string("\x1b[B"), std::string("\x1bOB"), std::string("\0P", 2)}) {
    SCOPED_TRACE(Printable(down));
    Restart();
    Open(Numbered(3));
    line.Inject(down + down + down + "\x1b[A\r");  // the third Down stays on the last row
    ShowDescriptions();
    EXPECT_EQ(ArrowRow(screen), 10);
  }
}

// PgDn goes on to the next page as Enter does and PgUp back to the page
// before; PgUp on the first page and PgDn on the last stay where they are.
TEST_F(ListingTest, PageKeysPageBothWays) {
  Open(Numbered(20));
  od_control.caller_bps = 0;
  for (uint16_t code : {0x4900, 0x5100, 0x5100, 0x4900}) keys.Push(code);
  keys.Type("q");
  ShowDescriptions();
  EXPECT_EQ(keys.left(), 0u);
  ASSERT_EQ(keys.shots.size(), 5u);
  const char* row9[] = {"f01.ans", "f01.ans", "f16.ans", "f16.ans", "f01.ans"};
  for (size_t i = 0; i < 5; ++i) EXPECT_EQ(Cells(keys.shots[i], 9, 7, 7), row9[i]) << "before key " << i;
  EXPECT_EQ(Cells(screen, 9, 7, 7), "f01.ans");
}

TEST_F(ListingTest, SysopEditsSpeedAndDescription) {
  struct Case {
    const char* speed;
    const char* description;
    const char* pageEnd;
    int minBaud;         // afterwards
    const char* shown;   // description afterwards
    bool rewritten;
  } cases[] = {
      {"9600\r", "\r", "\r", 9600, "Old text", true},  // an empty description keeps the old one
      {"65537\r", "\r", "q", 1, "Old text", true},      // modulo 65536; Q ends the page too
      {"0000070000\r", "\r", "\r", 4464, "Old text", true},
      {"\r", "New words\r", "\r", 2400, "New words", true},
      {"\r", "\r", "\r", 2400, "Old text", false},      // nothing changed, nothing written
      {"\r", "0123456789012345678901234567890123456789X\r", "\r", 2400,
       "0123456789012345678901234567890123456789", true},  // 40 characters at most
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << Printable(c.speed) << " " << Printable(c.description));
    std::vector<HandRecord> records = Numbered(3);
    records[1].description = "Old text";
    records[1].minBaud = 2400;
    Open(records, 1);
    keys.Type("d");
    keys.Type("e");
    keys.Type(c.speed);
    keys.Type(c.description);
    keys.Type(c.pageEnd);
    ShowDescriptions();
    ASSERT_EQ(keys.left(), 0u);
    EXPECT_EQ(EntryRecord(Entry(1)).nMinBaud, c.minBaud);
    EXPECT_STREQ(EntryRecord(Entry(1)).szDescription, c.shown);

    // On the screen: the speed as typed (or as it was), the description, the
    // cursor at column 1 of the row.
    const door::LocalScreen& before = keys.shots.back();
    const std::string typed(c.speed, std::string(c.speed).size() - 1);
    const std::string speed = typed.empty() ? "2400" : typed;
    EXPECT_EQ(Cells(before, 10, 27, static_cast<int>(speed.size()) + 1), speed + " ");
    EXPECT_EQ(Cells(before, 10, 39, 42), std::string(c.shown) + std::string(42 - std::string(c.shown).size(), ' '));
    EXPECT_EQ(before.ScreenRow(), 10);
    EXPECT_EQ(before.ScreenColumn(), 1);
    // An empty speed answer leaves "0" where the input left the cursor.
    EXPECT_EQ(Cells(before, 11, 1, 1), typed.empty() ? "0" : " ");

    const std::string now = dir.Read("Murantix.dat");
    if (c.rewritten) {
      records[1].minBaud = static_cast<uint16_t>(c.minBaud);
      records[1].description = c.shown;
      EXPECT_EQ(now, HandCatalogue(records));
      EXPECT_EQ(dir.Read("mxansdat.bak"), original);
    } else {
      EXPECT_EQ(now, original);
      struct stat st {};
      EXPECT_NE(stat((dir / "mxansdat.bak").c_str(), &st), 0);
    }
    Restart();
  }
}

// Each entry the sysop changed is logged once with its name after the page's
// edits are written; looking at an entry without changing it logs nothing.
TEST_F(ListingTest, SysopEditsAreLogged) {
  std::vector<HandRecord> records = Numbered(3);
  Open(records, 1);
  OpenLog();
  const size_t start = dir.Read("murantix.log").size();
  keys.Type("e\r\r");              // the first entry, nothing changed
  keys.Type("d" "e9600\r\r");       // the second, a new speed
  keys.Type("e\rNew words\r");      // the same entry again
  keys.Type("d" "e\rThird text\r"); // the third, a new description
  keys.Type("\r");
  ShowDescriptions();
  ASSERT_EQ(keys.left(), 0u);
  CloseAllStreams();
  EXPECT_EQ(dir.Read("murantix.log").substr(start), "\r\nSysop edited f02.ans\r\nSysop edited f03.ans");
}

// Another node changed the catalogue while the sysop edited: the edit is
// written into the file as it now is, and the listing goes on with the
// entries that are left.
TEST_F(ListingTest, EditTakesInAnotherNodesChangesAndTheListingGoesOn) {
  std::vector<HandRecord> records = Numbered(16);
  Open(records, 1);
  keys.Type("de9600\r\r");
  keys.DoAtNextWait([&] {
    std::vector<HandRecord> changed = records;
    changed.erase(changed.begin() + 14);  // f15, on the page shown
    changed.push_back(NamedRecord("g17.ans"));
    changed.push_back(NamedRecord("g18.ans"));  // the size tells the change even within one clock tick
    dir.Write("Murantix.dat", HandCatalogue(changed));
  });
  keys.Type("\r\r");
  ShowDescriptions();
  EXPECT_EQ(keys.left(), 0u);
  ASSERT_EQ(keys.shots.size(), 10u);
  const door::LocalScreen& second = keys.shots.back();
  EXPECT_EQ(Cells(second, 9, 7, 7), "f16.ans");
  EXPECT_EQ(Cells(second, 10, 7, 7), "g17.ans");
  EXPECT_EQ(Cells(second, 11, 7, 7), "g18.ans");
  EXPECT_TRUE(RowBlank(second, 12));

  const std::string now = dir.Read("Murantix.dat");
  ASSERT_EQ(CatalogueNames(now).size(), 17u);
  EXPECT_EQ(CatalogueNames(now)[14], "f16.ans");
  EXPECT_EQ(CatalogueNames(now)[16], "g18.ans");
  EXPECT_EQ(MinBaud(now, 1), 9600);
}

TEST_F(ListingTest, EditKeyDoesNothingForOtherCallers) {
  Open(Numbered(2));
  keys.Type("e12\r");
  ShowDescriptions();
  EXPECT_EQ(keys.left(), 0u);
  const std::string& out = AllSent();
  EXPECT_EQ(out.find("E=Edit"), std::string::npos);
  // After the arrow only the closing attribute goes out.
  EXPECT_EQ(out.substr(out.rfind("->")), "->\x1b[0;37;40m") << Printable(out);
  EXPECT_EQ(dir.Read("Murantix.dat"), original);
}

TEST_F(ListingTest, MissingCatalogueIsFatal) {
  door::drivers().keyboard = &keyboard;
  ExpectFatal("  Sorry.  No Ansis to be viewed.  Complain to the sysop  ", [] { ShowDescriptions(); });
}

}  // namespace
}  // namespace door_test

namespace door_test {
namespace {

// The keys that find and order, where they meet the listing's other ways.
class ListingFindTest : public ListingTest {};

TEST_F(ListingFindTest, AnEmptyTextFindsNothingAndNAsksFirst) {
  Open(Numbered(3));
  keys.Type("/\r");        // no text: the bar back, the arrow stays
  keys.Type("N" "f03\r");  // nothing looked for yet: N asks
  keys.Type("N");          // f03 again, the only one
  keys.Type("\r");
  ShowDescriptions();
  ASSERT_EQ(keys.left(), 0u);
  EXPECT_EQ(Cells(keys.shots[1], 24, 1, 8), "  Find: ");
  EXPECT_EQ(ArrowRow(keys.shots[2]), 9);
  EXPECT_EQ(Cells(keys.shots[2], 24, 1, sizeof kPrompt - 1), kPrompt);
  EXPECT_EQ(Cells(keys.shots[3], 24, 1, 8), "  Find: ");
  EXPECT_EQ(ArrowRow(keys.shots[7]), 11);
  EXPECT_EQ(ArrowRow(keys.shots[8]), 11);
}

TEST_F(ListingFindTest, AnEmptyCatalogueFindsNothing) {
  Open({});
  keys.Type("/cat\r");
  keys.Type(" ");  // the message's key
  keys.Type("\r");
  ShowDescriptions();
  ASSERT_EQ(keys.left(), 0u);
  EXPECT_EQ(Cells(keys.shots[5], 24, 1, 34), "  \"cat\" not found.  (hit any key) ");
  EXPECT_EQ(keys.shots[5].At(24, 1).attr, 0x47);
}

// A cursor key in a terminal's application mode is Escape, O and a letter:
// its O changes no order.
TEST_F(ListingFindTest, TheOOfACursorKeyIsNoOrderKey) {
  Open(Numbered(3));
  line.Inject("\x1bOB\r");
  ShowDescriptions();
  EXPECT_EQ(AllSent().find("Order:"), std::string::npos);
  EXPECT_EQ(Cells(screen, 24, 1, sizeof kPrompt - 1), kPrompt);
}

// Leaving an edited page for a found entry on another page writes the edit,
// as Enter and Q do.
TEST_F(ListingFindTest, AnEditIsWrittenWhenASearchLeavesThePage) {
  std::vector<HandRecord> records = Numbered(20);
  Open(records, 1);
  keys.Type("e\rNew words\r");
  keys.Type("/F18\r");
  keys.Type("q");
  ShowDescriptions();
  ASSERT_EQ(keys.left(), 0u);
  EXPECT_EQ(Cells(screen, 9, 7, 7), "f16.ans");
  EXPECT_EQ(ArrowRow(screen), 11);
  records[0].description = "New words";
  EXPECT_EQ(dir.Read("Murantix.dat"), HandCatalogue(records));
  EXPECT_EQ(dir.Read("mxansdat.bak"), original);
}

// O on the last page starts the new order from its first page; Enter then
// pages on in that order.
TEST_F(ListingFindTest, TheOrderStartsAtItsFirstPage) {
  std::vector<HandRecord> records = Numbered(17);
  for (size_t i = 0; i < records.size(); ++i) records[i].downloads = static_cast<int16_t>(i);
  Open(records);
  keys.Type("\r");   // page 2
  keys.Type("o");    // by name: the same as the catalogue's here
  keys.Type("O");    // newest: all equal, catalogue order
  keys.Type("O");    // most downloaded: f17 first
  keys.Type("\r");   // page 2 of that order: f02 and f01
  keys.Type("\r");
  ShowDescriptions();
  ASSERT_EQ(keys.left(), 0u);
  EXPECT_EQ(Cells(keys.shots[3], 9, 7, 7), "f01.ans");
  EXPECT_EQ(Cells(keys.shots[4], 9, 7, 7), "f17.ans");
  EXPECT_EQ(Cells(keys.shots[4], 23, 7, 7), "f03.ans");
  EXPECT_EQ(Cells(keys.shots[5], 9, 7, 7), "f02.ans");
  EXPECT_EQ(Cells(keys.shots[5], 10, 7, 7), "f01.ans");
  EXPECT_TRUE(RowBlank(keys.shots[5], 11));
  EXPECT_EQ(Cells(keys.shots[5], 24, 1, 40), "  Space=tag U=up D=down Enter=more Q=qui");
  EXPECT_EQ(dir.Read("Murantix.dat"), original);
}

}  // namespace
}  // namespace door_test
