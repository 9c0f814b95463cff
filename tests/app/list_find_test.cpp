// Finding entries by text and the orders the listing shows: the search over
// the stored fields and the sort of the list's positions.
#include <algorithm>
#include <cstdio>
#include <functional>
#include <numeric>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "app/mx_list_order.h"
#include "app/mx_text_fold.h"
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

// The orders as a plain stable sort of the list's positions by each key
// spelled out: the name's bytes folded up to its NUL or 12 characters, the
// date's fields from 1980 on, the signed counter.
std::vector<uint32_t> StableSortedBy(ListOrder order) {
  std::vector<uint32_t> positions(ListEntryCount());
  std::iota(positions.begin(), positions.end(), 0u);
  auto name = [](uint32_t p) {
    const DescriptionEntry* e = ListEntryAt(p);
    std::vector<uint8_t> key;
    for (int i = 0; i < 12 && e->bytes[4 + i] != 0; ++i) key.push_back(FoldCase(e->bytes[4 + i]));
    return key;
  };
  auto when = [](uint32_t p) {
    const uint8_t* at = ListEntryAt(p)->bytes + 17;
    const door::LocalTime t = UnpackAdded(static_cast<uint32_t>(at[0] | at[1] << 8 | at[2] << 16) | uint32_t{at[3]} << 24);
    return std::make_tuple((t.year + 68) % 128, t.month, t.day, t.hour, t.minute);
  };
  auto downloads = [](uint32_t p) { return EntryDownloads(ListEntryAt(p)); };
  switch (order) {
    case ListOrder::kCatalogue: return {};
    case ListOrder::kName:
      std::stable_sort(positions.begin(), positions.end(), [&](uint32_t a, uint32_t b) { return name(a) < name(b); });
      break;
    case ListOrder::kNewest:
      std::stable_sort(positions.begin(), positions.end(), [&](uint32_t a, uint32_t b) { return when(a) > when(b); });
      break;
    case ListOrder::kMostDownloaded:
      std::stable_sort(positions.begin(), positions.end(),
                       [&](uint32_t a, uint32_t b) { return downloads(a) > downloads(b); });
      break;
  }
  return positions;
}

// Catalogues whose keys pack to one bit, to a few words, or not at all: the
// sort gives what a stable sort of the whole keys gives.
TEST_F(ListFindTest, OrdersAreAStableSortOfTheWholeKeys) {
  std::mt19937 random(28);
  auto any = [&](uint32_t below) { return static_cast<uint32_t>(random() % below); };
  // Every byte of the name field in use: letters of both cases, code page
  // 437 capitals and small letters, signs, names cut off at 13 characters
  // without a NUL, and the same name again in another case.
  auto varied = [&](size_t) {
    static const std::string kChars = "AbCdEfGhIjKlMnOpQrStUvWxYz0123456789._-!$~\x80\x87\x8e\x84\x9a\x81\xe1\xff";
    HandRecord r;
    for (uint32_t n = any(14); n > 0; --n) r.fileName += kChars[any(static_cast<uint32_t>(kChars.size()))];
    r.added = static_cast<uint32_t>(random());
    r.downloads = static_cast<int16_t>(random());
    return r;
  };
  auto numbered = [&](size_t i) {
    char name[16];
    std::snprintf(name, sizeof name, "A%07zu.ANS", (i * 7919) % 10000000);
    HandRecord r = NamedRecord(name, static_cast<int16_t>(i % 3) - 1);
    r.added = 14 | 5 << 5 | (94 + static_cast<uint32_t>(i % 2)) % 128 << 11 | 12 << 18 | 21 << 22;
    return r;
  };
  auto twoNames = [&](size_t i) { return NamedRecord(i % 3 == 0 ? "X1.ANS" : "X0.ANS", static_cast<int16_t>(i % 2)); };
  auto oneName = [&](size_t) { return NamedRecord("SAME.ANS", 7); };
  struct Case {
    const char* what;
    std::function<HandRecord(size_t)> make;
    size_t count;
    bool caseTwins;  // some names again in capitals further on, so equal keys lie apart
  } cases[] = {
      {"varied", varied, 3000, true},      {"numbered", numbered, 2000, false}, {"two names", twoNames, 500, false},
      {"all the same", oneName, 300, false}, {"one entry", varied, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<HandRecord> records;
    for (size_t i = 0; i < c.count; ++i) records.push_back(c.make(i));
    if (c.caseTwins) {
      for (size_t i = 0; i + 7 < records.size(); i += 97) {
        std::string upper = records[i].fileName;
        std::transform(upper.begin(), upper.end(), upper.begin(), [](char ch) {
          return static_cast<char>(ch >= 'a' && ch <= 'z' ? ch - 'a' + 'A' : ch);
        });
        records[i + 7].fileName = upper;
      }
    }
    ResetListForTest();
    Load(records);
    for (ListOrder order : {ListOrder::kName, ListOrder::kNewest, ListOrder::kMostDownloaded}) {
      SCOPED_TRACE(ListOrderName(order));
      std::vector<uint32_t> positions;
      EXPECT_TRUE(SortListPositions(order, positions));
      EXPECT_EQ(positions, StableSortedBy(order));
    }
  }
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
