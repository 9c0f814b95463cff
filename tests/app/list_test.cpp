// The catalogue list: linking, unlinking, loading, and bringing it up to
// date from the file's records.
#include <string>
#include <vector>

#include "support/catalogue_files.h"
#include "support/mx_app_fixture.h"

namespace door_test {
namespace {

class ListTest : public AppTest {
 protected:
  DescriptionEntry* Entry(const char* name) {
    DescriptionEntry* e = GetNewListEntry();
    std::snprintf(e->Record.szFileName, sizeof e->Record.szFileName, "%s", name);
    return e;
  }
  // The names from head to tail, checking every back link on the way.
  std::vector<std::string> Names() {
    std::vector<std::string> names;
    DescriptionEntry* previous = nullptr;
    for (DescriptionEntry* e = GetFirstListEntry(); e != nullptr; e = e->pNext) {
      EXPECT_EQ(e->pPrev, previous) << e->Record.szFileName;
      names.push_back(e->Record.szFileName);
      previous = e;
    }
    EXPECT_EQ(GetLastListEntry(), previous);
    return names;
  }
  using Names_t = std::vector<std::string>;
};

TEST_F(ListTest, InsertingAtTheEnds) {
  InsertAfterListEntry(Entry("B"), LastListEntry);  // empty list: sole entry
  EXPECT_EQ(Names(), (Names_t{"B"}));
  InsertAfterListEntry(Entry("C"), LastListEntry);
  InsertBeforeListEntry(Entry("A"), FirstListEntry);
  EXPECT_EQ(Names(), (Names_t{"A", "B", "C"}));
  InsertAfterListEntry(Entry("AB"), FirstListEntry);
  InsertBeforeListEntry(Entry("BC"), LastListEntry);
  EXPECT_EQ(Names(), (Names_t{"A", "AB", "B", "BC", "C"}));
}

TEST_F(ListTest, DeletingHeadTailMiddleAndTheOnlyEntry) {
  for (const char* n : {"A", "B", "C", "D"}) InsertAfterListEntry(Entry(n), LastListEntry);
  DeleteListEntry(FirstListEntry->pNext);
  EXPECT_EQ(Names(), (Names_t{"A", "C", "D"}));
  DeleteListEntry(LastListEntry);
  EXPECT_EQ(Names(), (Names_t{"A", "C"}));
  DeleteListEntry(FirstListEntry);
  EXPECT_EQ(Names(), (Names_t{"C"}));
  EXPECT_EQ(FirstListEntry->pPrev, nullptr);
  EXPECT_EQ(FirstListEntry->pNext, nullptr);
  DeleteListEntry(FirstListEntry);
  EXPECT_EQ(FirstListEntry, nullptr);
  EXPECT_EQ(LastListEntry, nullptr);
}

TEST_F(ListTest, DeleteAllEmptiesTheList) {
  for (const char* n : {"A", "B", "C"}) InsertAfterListEntry(Entry(n), LastListEntry);
  DeleteAllListEntrys();
  EXPECT_EQ(FirstListEntry, nullptr);
  EXPECT_EQ(LastListEntry, nullptr);
}

TEST_F(ListTest, LoadingKeepsFileOrderUntagged) {
  SetHome(dir.path());
  dir.Write("Murantix.dat", HandCatalogue({NamedRecord("ONE.ANS", 1), NamedRecord("TWO.ANS", 2),
                                           NamedRecord("THREE.RIP", 3)}));
  ReadDescriptions();
  EXPECT_EQ(nDescriptionsRead, 1);
  EXPECT_EQ(Names(), (Names_t{"ONE.ANS", "TWO.ANS", "THREE.RIP"}));
  for (DescriptionEntry* e = FirstListEntry; e != nullptr; e = e->pNext) EXPECT_EQ(e->bTagged, 0);
  EXPECT_EQ(LastListEntry->Record.nDownloads, 3);
}

TEST_F(ListTest, SyncReusesEntriesByNameAndFreesTheRest) {
  for (const char* n : {"A", "B", "C", "D"}) InsertAfterListEntry(Entry(n), LastListEntry);
  DescriptionEntry* a = FirstListEntry;
  DescriptionEntry* b = a->pNext;
  DescriptionEntry* c = b->pNext;
  a->bTagged = c->bTagged = 1;
  nTagged = 2;
  // The file now holds C, A (with a new description) and a new E; B and D went.
  HandRecord newA = NamedRecord("A");
  newA.description = "changed elsewhere";
  const std::string file = HandCatalogue({NamedRecord("C", 7), newA, NamedRecord("E")});
  DescriptionEntry* keep = b;
  SyncListWithRecords(reinterpret_cast<const uint8_t*>(file.data()), 3, &keep);
  EXPECT_EQ(Names(), (Names_t{"C", "A", "E"}));
  EXPECT_EQ(FirstListEntry, c);  // same entries, tags kept
  EXPECT_EQ(c->bTagged, 1);
  EXPECT_EQ(c->Record.nDownloads, 7);
  EXPECT_EQ(c->nDownloadsBase, 7);
  EXPECT_EQ(a->bTagged, 1);
  EXPECT_STREQ(a->Record.szDescription, "changed elsewhere");
  EXPECT_EQ(LastListEntry->bTagged, 0);
  EXPECT_EQ(nTagged, 2);
  EXPECT_EQ(keep, c);  // B went: the next surviving entry after it in the old order
}

TEST_F(ListTest, SyncDropsTaggedEntriesFromTheCount) {
  for (const char* n : {"A", "B"}) InsertAfterListEntry(Entry(n), LastListEntry);
  LastListEntry->bTagged = 1;
  nTagged = 1;
  DescriptionEntry* keep = LastListEntry;
  const std::string file = HandCatalogue({NamedRecord("A")});
  SyncListWithRecords(reinterpret_cast<const uint8_t*>(file.data()), 1, &keep);
  EXPECT_EQ(Names(), (Names_t{"A"}));
  EXPECT_EQ(nTagged, 0);
  EXPECT_EQ(keep, FirstListEntry);  // nothing after B: the one before it
}

}  // namespace
}  // namespace door_test
