// Finding entries by text and the orders the listing shows: the search over
// the stored fields and the sort of the list's positions.
#include <string>
#include <vector>

#include "app/mx_list_order.h"
#include "app/mx_list_search.h"
#include "support/catalogue_files.h"
#include "support/mx_app_fixture.h"
#include "app/testing/mx_reset.h"

namespace door_test {
namespace {

class ListFindTest : public AppTest {
 protected:
  // Loads records as the file holds them (bytes is a whole catalogue).
  void Load(const std::string& bytes) {
    SetHome(dir.path());
    dir.Write("Murantix.dat", bytes);
    ReadDescriptions();
  }
  void Load(const std::vector<HandRecord>& records) { Load(HandCatalogue(records)); }
  std::vector<std::string> NamesIn(ListOrder order) {
    std::vector<uint32_t> positions;
    EXPECT_TRUE(SortListPositions(order, positions));
    std::vector<std::string> names;
    for (uint32_t p : positions) names.push_back(EntryRecord(ListEntryAt(p)).szFileName);
    return names;
  }
  using Names = std::vector<std::string>;
};

HandRecord Described(const std::string& name, const std::string& description) {
  HandRecord r = NamedRecord(name);
  r.description = description;
  return r;
}

TEST_F(ListFindTest, MatchesTheNameOrTheDescriptionWhateverTheCase) {
  struct Case {
    const char* name;
    std::string description;
    const char* text;
    bool match;
  } cases[] = {
      {"CAT.ANS", "A cat on a mat", "cat", true},
      {"CAT.ANS", "A cat on a mat", "MAT", true},
      {"CAT.ANS", "A cat on a mat", "t.a", true},        // in the name
      {"CAT.ANS", "A cat on a mat", "cat.ans", true},    // the whole name
      {"CAT.ANS", "A cat on a mat", "on a mat!", false},  // runs past the text's end
      {"CAT.ANS", "A cat on a mat", "dog", false},
      {"CAT.ANS", "A cat on a mat", "ansa", false},      // name and description are not one text
      {"DOG.RIP", std::string(39, 'x') + "Z", "xz", true},  // a full 40-character field, no NUL
      {"DOG.RIP", "\x8e\x99\x9a ber", "\x84\x94\x81", true},  // code page 437 capitals: Ä Ö Ü as ä ö ü
      {"DOG.RIP", "\x84rger", "\x8eRGER", true},
      {"DOG.RIP", "Sun", "sun ", false},
      {"ABCDEFGH.ANS", "", "h.ans", true},
      {"DOG.RIP", "", "", false},  // nothing to look for
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " / " + c.description + " / " + c.text);
    ResetListForTest();
    Load({Described(c.name, c.description)});
    EXPECT_EQ(ListSearch(c.text).Matches(FirstListEntry), c.match);
  }
}

// A field ends at its NUL: what a DOS program left after it is not text.
TEST_F(ListFindTest, BytesAfterTheTerminatorAreNotSearched) {
  HandRecord r = Described("A.ANS", "short");
  std::string bytes = HandRecordBytes(r);
  bytes.replace(54 + 6, 6, "HIDDEN");   // after "short" and its NUL
  bytes.replace(4 + 6, 6, "SECRET");    // after "A.ANS" and its NUL
  Load(bytes);
  EXPECT_FALSE(ListSearch("hidden").Matches(FirstListEntry));
  EXPECT_FALSE(ListSearch("secret").Matches(FirstListEntry));
  EXPECT_TRUE(ListSearch("short").Matches(FirstListEntry));
  // A name field without a NUL reads as its first 12 characters.
  bytes = HandRecordBytes(r);
  bytes.replace(4, 13, "ABCDEFGHIJKLM");
  ResetListForTest();
  Load(bytes);
  EXPECT_TRUE(ListSearch("ijkl").Matches(FirstListEntry));
  EXPECT_FALSE(ListSearch("klm").Matches(FirstListEntry));
}

TEST_F(ListFindTest, FindsTheNextMatchGoingOnFromTheTop) {
  Load({Described("A", "red"), Described("B", "blue"), Described("C", "red"), Described("D", "green")});
  const std::vector<uint32_t> catalogue;
  struct Case {
    const char* text;
    size_t from;
    long found;
  } cases[] = {
      {"red", 0, 2},    // after the first
      {"red", 2, 0},    // from the top after the last
      {"blue", 1, 1},   // the only one: it is found again
      {"green", 3, 3},
      {"pink", 0, -1},
      {"red", 99, 0},   // a place past the end counts as the last
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " from " + std::to_string(c.from));
    EXPECT_EQ(ListSearch(c.text).FindAfter(c.from, ListEntryCount(), catalogue), c.found);
  }
  // In another order the places are those of that order.
  const std::vector<uint32_t> reversed = {3, 2, 1, 0};
  EXPECT_EQ(ListSearch("red").FindAfter(0, 4, reversed), 1);  // C, second from the top
  EXPECT_EQ(ListSearch("red").FindAfter(1, 4, reversed), 3);  // then A
  EXPECT_EQ(ListSearch("red").FindAfter(3, 4, reversed), 1);
  EXPECT_EQ(ListSearch("pink").FindAfter(0, 4, reversed), -1);
  EXPECT_EQ(ListSearch("red").FindAfter(0, 0, catalogue), -1);  // an empty catalogue
}

TEST_F(ListFindTest, OrdersKeepEqualEntriesInCatalogueOrder) {
  auto dated = [](const char* name, uint32_t year, uint32_t month, uint32_t day, int16_t downloads) {
    HandRecord r = NamedRecord(name, downloads);
    r.added = 14 | 5 << 5 | (year % 128) << 11 | month << 18 | day << 22;
    return r;
  };
  Load({dated("delta.ans", 1994, 12, 21, 5), dated("Alpha.ANS", 2024, 1, 2, -3), dated("CHARLIE.ANS", 1994, 12, 21, 5),
        dated("bravo.ans", 2047, 6, 1, 300), dated("ALPHA.ANS", 1980, 1, 1, 0), dated("echo.ans", 2024, 1, 1, 5)});
  EXPECT_EQ(NamesIn(ListOrder::kCatalogue), Names{});
  // Case-blind; the two spellings of alpha in catalogue order.
  EXPECT_EQ(NamesIn(ListOrder::kName),
            (Names{"Alpha.ANS", "ALPHA.ANS", "bravo.ans", "CHARLIE.ANS", "delta.ans", "echo.ans"}));
  // By date and time, not by the packed number (whose top bits are the day);
  // years run from 1980 to 2107 across the stored 7 bits.
  EXPECT_EQ(NamesIn(ListOrder::kNewest),
            (Names{"bravo.ans", "Alpha.ANS", "echo.ans", "delta.ans", "CHARLIE.ANS", "ALPHA.ANS"}));
  // A negative counter counts as less than none.
  EXPECT_EQ(NamesIn(ListOrder::kMostDownloaded),
            (Names{"bravo.ans", "delta.ans", "CHARLIE.ANS", "echo.ans", "ALPHA.ANS", "Alpha.ANS"}));
}

TEST_F(ListFindTest, OrdersStepRoundAndHaveNames) {
  ListOrder order = ListOrder::kCatalogue;
  std::vector<std::string> names;
  for (int i = 0; i < 5; ++i) {
    names.push_back(ListOrderName(order));
    order = NextListOrder(order);
  }
  EXPECT_EQ(names, (Names{"catalogue", "name", "newest first", "most downloaded", "catalogue"}));
  std::vector<uint32_t> positions = {7};
  EXPECT_TRUE(SortListPositions(ListOrder::kName, positions));  // an empty list
  EXPECT_TRUE(positions.empty());
}

}  // namespace
}  // namespace door_test
