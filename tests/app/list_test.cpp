// The catalogue list: inserting, deleting, walking, loading, the marks kept
// beside the records, and bringing it up to date from the file's records.
#include <string>
#include <vector>

#include "support/catalogue_files.h"
#include "support/mx_app_fixture.h"
#include "app/testing/mx_reset.h"

namespace door_test {
namespace {

class ListTest : public AppTest {
 protected:
  // A new entry named name, not yet in the list.
  DescriptionEntry* Entry(const char* name) {
    DescriptionEntry* e = GetNewListEntry();
    SetEntryNameForTest(e, name);
    return e;
  }
  DescriptionEntry* Append(const char* name) {
    DescriptionEntry* e = Entry(name);
    return InsertAfterListEntry(e, LastListEntry);
  }
  void AppendAll(std::initializer_list<const char*> names) {
    for (const char* n : names) Append(n);
  }
  // The names from head to tail, checking the walk back, the positions and
  // the count on the way.
  std::vector<std::string> Names() {
    std::vector<std::string> names;
    DescriptionEntry* previous = nullptr;
    for (DescriptionEntry* e = GetFirstListEntry(); e != nullptr; e = NextListEntry(e)) {
      EXPECT_EQ(PreviousListEntry(e), previous) << EntryRecord(e).szFileName;
      EXPECT_EQ(ListEntryAt(names.size()), e);
      EXPECT_EQ(ListEntryPosition(e), names.size());
      names.push_back(EntryRecord(e).szFileName);
      previous = e;
    }
    EXPECT_EQ(GetLastListEntry(), previous);
    EXPECT_EQ(ListEntryCount(), names.size());
    EXPECT_EQ(ListEntryAt(names.size()), nullptr);
    return names;
  }
  std::vector<std::string> Tagged() {
    std::vector<std::string> names;
    for (DescriptionEntry* e = FirstListEntry; e != nullptr; e = NextListEntry(e)) {
      if (EntryTagged(e)) names.push_back(EntryRecord(e).szFileName);
    }
    return names;
  }
  DescriptionEntry* Named(const char* name) {
    for (DescriptionEntry* e = FirstListEntry; e != nullptr; e = NextListEntry(e)) {
      if (EntryHasFileName(e, name)) return e;
    }
    return nullptr;
  }
  void Sync(const std::vector<HandRecord>& records, DescriptionEntry** keep) {
    const std::string file = HandCatalogue(records);
    SyncListWithRecords(reinterpret_cast<const uint8_t*>(file.data()), records.size(), keep);
  }
  using Names_t = std::vector<std::string>;
};

TEST_F(ListTest, TheEmptyListHasNoEnds) {
  EXPECT_EQ(GetFirstListEntry(), nullptr);
  EXPECT_EQ(GetLastListEntry(), nullptr);
  EXPECT_EQ(ListEntryCount(), 0u);
  EXPECT_EQ(ListEntryAt(0), nullptr);
  EXPECT_EQ(Names(), Names_t{});
  EXPECT_EQ(NextListEntry(nullptr), nullptr);
  EXPECT_EQ(PreviousListEntry(nullptr), nullptr);
}

TEST_F(ListTest, InsertingAtTheEnds) {
  Append("B");  // empty list: sole entry
  EXPECT_EQ(Names(), (Names_t{"B"}));
  EXPECT_EQ(FirstListEntry, LastListEntry);
  Append("C");
  DescriptionEntry* e = Entry("A");
  EXPECT_EQ(InsertBeforeListEntry(e, FirstListEntry), FirstListEntry);
  EXPECT_EQ(Names(), (Names_t{"A", "B", "C"}));
  e = Entry("AB");
  EXPECT_STREQ(EntryRecord(InsertAfterListEntry(e, FirstListEntry)).szFileName, "AB");
  e = Entry("BC");
  InsertBeforeListEntry(e, LastListEntry);
  EXPECT_EQ(Names(), (Names_t{"A", "AB", "B", "BC", "C"}));
  e = Entry("D");
  EXPECT_EQ(InsertAfterListEntry(e, LastListEntry), LastListEntry);
  EXPECT_EQ(Names(), (Names_t{"A", "AB", "B", "BC", "C", "D"}));
}

TEST_F(ListTest, DeletingHeadTailMiddleAndTheOnlyEntry) {
  AppendAll({"A", "B", "C", "D"});
  EXPECT_STREQ(EntryRecord(DeleteListEntry(NextListEntry(FirstListEntry))).szFileName, "C");  // its follower
  EXPECT_EQ(Names(), (Names_t{"A", "C", "D"}));
  EXPECT_EQ(DeleteListEntry(LastListEntry), nullptr);
  EXPECT_EQ(Names(), (Names_t{"A", "C"}));
  EXPECT_EQ(DeleteListEntry(FirstListEntry), FirstListEntry);
  EXPECT_EQ(Names(), (Names_t{"C"}));
  EXPECT_EQ(PreviousListEntry(FirstListEntry), nullptr);
  EXPECT_EQ(NextListEntry(FirstListEntry), nullptr);
  EXPECT_EQ(DeleteListEntry(FirstListEntry), nullptr);
  EXPECT_EQ(FirstListEntry, nullptr);
  EXPECT_EQ(LastListEntry, nullptr);
  Append("E");  // the list is usable again
  EXPECT_EQ(Names(), (Names_t{"E"}));
}

TEST_F(ListTest, DeleteAllEmptiesTheList) {
  AppendAll({"A", "B", "C"});
  SetEntryTagged(FirstListEntry, true);
  DeleteAllListEntrys();
  EXPECT_EQ(FirstListEntry, nullptr);
  EXPECT_EQ(LastListEntry, nullptr);
  EXPECT_EQ(ListEntryCount(), 0u);
  Append("D");
  EXPECT_FALSE(EntryTagged(FirstListEntry));  // no mark outlives its entry
}

// Tags, edits and download bases belong to their entry, whatever moves.
TEST_F(ListTest, MarksMoveWithTheirEntries) {
  AppendAll({"A", "B", "C", "D"});
  SetEntryTagged(Named("B"), true);
  SetEntryTagged(Named("D"), true);
  SetEntryEdited(Named("C"), true);
  SetEntryDownloads(Named("C"), 5);  // raised in memory: the base stays 0
  DescriptionEntry* e = Entry("AA");
  InsertAfterListEntry(e, FirstListEntry);
  EXPECT_EQ(Tagged(), (Names_t{"B", "D"}));
  EXPECT_FALSE(EntryTagged(Named("AA")));
  EXPECT_TRUE(EntryEdited(Named("C")));
  EXPECT_EQ(EntryDownloads(Named("C")), 5);
  EXPECT_EQ(EntryDownloadsBase(Named("C")), 0);
  DeleteListEntry(Named("B"));
  EXPECT_EQ(Tagged(), (Names_t{"D"}));
  EXPECT_TRUE(EntryEdited(Named("C")));
  EXPECT_FALSE(EntryEdited(Named("D")));
  EXPECT_EQ(EntryDownloadsBase(Named("C")), 0);
  DeleteListEntry(FirstListEntry);
  EXPECT_EQ(Names(), (Names_t{"AA", "C", "D"}));
  EXPECT_EQ(Tagged(), (Names_t{"D"}));
  MarkAllListEntriesWritten();
  EXPECT_FALSE(EntryEdited(Named("C")));
  EXPECT_EQ(EntryDownloadsBase(Named("C")), 5);
  UntagAllListEntries();
  EXPECT_EQ(Tagged(), Names_t{});
}

TEST_F(ListTest, TheDownloadBaseIsTheCountLastReadOrWritten) {
  AppendAll({"A"});
  DescriptionEntry* a = FirstListEntry;
  EXPECT_EQ(EntryDownloadsBase(a), 0);
  SetEntryDownloads(a, 2);
  SetEntryDownloads(a, 3);
  EXPECT_EQ(EntryDownloadsBase(a), 0);
  DescriptionRecord r = EntryRecord(a);
  r.nDownloads = 9;
  SetEntryRecord(a, r);  // as an edit of the record: the base stays
  EXPECT_EQ(EntryDownloadsBase(a), 0);
  SetEntryDownloadsBase(a, 9);
  EXPECT_EQ(EntryDownloadsBase(a), 9);
  SetEntryDownloadsBase(a, -4);
  EXPECT_EQ(EntryDownloadsBase(a), -4);
  SetEntryFromRecord(a, EntryRecord(a));  // as read: base is the counter, no tag
  EXPECT_EQ(EntryDownloadsBase(a), 9);
}

TEST_F(ListTest, LoadingKeepsFileOrderUntagged) {
  SetHome(dir.path());
  dir.Write("Murantix.dat", HandCatalogue({NamedRecord("ONE.ANS", 1), NamedRecord("TWO.ANS", 2),
                                           NamedRecord("THREE.RIP", 3)}));
  ReadDescriptions();
  EXPECT_EQ(nDescriptionsRead, 1);
  EXPECT_EQ(Names(), (Names_t{"ONE.ANS", "TWO.ANS", "THREE.RIP"}));
  EXPECT_EQ(Tagged(), Names_t{});
  EXPECT_EQ(EntryRecord(LastListEntry).nDownloads, 3);
  EXPECT_EQ(EntryDownloadsBase(LastListEntry), 3);
  EXPECT_STREQ(AnsiFile.szFileName, "THREE.RIP");
  // One more entry after a load from the file's exact size.
  Append("FOUR.ANS");
  EXPECT_EQ(Names(), (Names_t{"ONE.ANS", "TWO.ANS", "THREE.RIP", "FOUR.ANS"}));
}

TEST_F(ListTest, LoadingAnEmptyFileGivesAnEmptyList) {
  SetHome(dir.path());
  dir.Write("Murantix.dat", "");
  ReadDescriptions();
  EXPECT_EQ(nDescriptionsRead, 1);
  EXPECT_EQ(FirstListEntry, nullptr);
  EXPECT_EQ(LastListEntry, nullptr);
}

// Far more entries than one growth of the array: each insertion and deletion
// at any place keeps every name and tag where it belongs.
TEST_F(ListTest, ManyEntriesGrowTheArray) {
  Names_t want;
  for (int i = 0; i < 1000; ++i) {
    const std::string name = "F" + std::to_string(i);
    Append(name.c_str());
    want.push_back(name);
    if (i % 7 == 0) SetEntryTagged(LastListEntry, true);
  }
  DescriptionEntry* e = Entry("MIDDLE");
  InsertBeforeListEntry(e, ListEntryAt(500));
  want.insert(want.begin() + 500, "MIDDLE");
  DeleteListEntry(ListEntryAt(7));  // tagged
  want.erase(want.begin() + 7);
  EXPECT_EQ(Names(), want);
  size_t tagged = 0;
  for (DescriptionEntry* t = FirstListEntry; t != nullptr; t = NextListEntry(t)) {
    if (!EntryTagged(t)) continue;
    ++tagged;
    EXPECT_EQ(std::stoi(EntryRecord(t).szFileName + 1) % 7, 0) << EntryRecord(t).szFileName;
  }
  EXPECT_EQ(tagged, 143u - 1);
}

// 50,000 entries (4.9 MB) live in a mapping of their own rather than on the
// heap: loading, growing by appends, deleting and a sync keep every record.
TEST_F(ListTest, ALargeCatalogueInItsOwnMapping) {
  constexpr int kCount = 50000;
  std::vector<HandRecord> records;
  for (int i = 0; i < kCount; ++i) records.push_back(NamedRecord("N" + std::to_string(i) + ".ANS", static_cast<int16_t>(i)));
  SetHome(dir.path());
  dir.Write("Murantix.dat", HandCatalogue(records));
  ReadDescriptions();
  ASSERT_EQ(ListEntryCount(), static_cast<size_t>(kCount));
  SetEntryTagged(ListEntryAt(kCount - 1), true);
  for (int i = 0; i < 300; ++i) Append(("X" + std::to_string(i)).c_str());  // past the loaded size
  EXPECT_EQ(ListEntryCount(), static_cast<size_t>(kCount + 300));
  EXPECT_TRUE(EntryTagged(ListEntryAt(kCount - 1)));
  DeleteListEntry(ListEntryAt(0));
  EXPECT_STREQ(EntryRecord(FirstListEntry).szFileName, "N1.ANS");
  EXPECT_STREQ(EntryRecord(ListEntryAt(kCount - 2)).szFileName, ("N" + std::to_string(kCount - 1) + ".ANS").c_str());
  EXPECT_TRUE(EntryTagged(ListEntryAt(kCount - 2)));
  EXPECT_STREQ(EntryRecord(LastListEntry).szFileName, "X299");
  for (int i = 1; i < kCount; i += 997) EXPECT_EQ(EntryDownloads(ListEntryAt(static_cast<size_t>(i - 1))), static_cast<int16_t>(i));
  nTagged = 1;
  DescriptionEntry* keep = LastListEntry;
  records.erase(records.begin());
  const std::string file = HandCatalogue(records);
  SyncListWithRecords(reinterpret_cast<const uint8_t*>(file.data()), records.size(), &keep);
  EXPECT_EQ(ListEntryCount(), records.size());
  EXPECT_EQ(keep, LastListEntry);  // the X entries went: the one before them
  EXPECT_TRUE(EntryTagged(LastListEntry));
  EXPECT_EQ(nTagged, 1);
  DeleteAllListEntrys();
  EXPECT_EQ(ListEntryCount(), 0u);
}

TEST_F(ListTest, SyncKeepsTagsByNameAndDropsTheRest) {
  AppendAll({"A", "B", "C", "D"});
  SetEntryTagged(Named("A"), true);
  SetEntryTagged(Named("C"), true);
  SetEntryEdited(Named("A"), true);
  SetEntryDownloads(Named("C"), 3);
  nTagged = 2;
  // The file now holds C, A (with a new description) and a new E; B and D went.
  HandRecord newA = NamedRecord("A");
  newA.description = "changed elsewhere";
  DescriptionEntry* keep = Named("B");
  Sync({NamedRecord("C", 7), newA, NamedRecord("E")}, &keep);
  EXPECT_EQ(Names(), (Names_t{"C", "A", "E"}));
  EXPECT_EQ(Tagged(), (Names_t{"C", "A"}));
  EXPECT_EQ(EntryRecord(Named("C")).nDownloads, 7);
  EXPECT_EQ(EntryDownloadsBase(Named("C")), 7);
  EXPECT_FALSE(EntryEdited(Named("A")));
  EXPECT_STREQ(EntryRecord(Named("A")).szDescription, "changed elsewhere");
  EXPECT_EQ(nTagged, 2);
  EXPECT_EQ(keep, Named("C"));  // B went: the next surviving entry after it in the old order
}

TEST_F(ListTest, SyncDropsTaggedEntriesFromTheCount) {
  AppendAll({"A", "B"});
  SetEntryTagged(LastListEntry, true);
  nTagged = 1;
  DescriptionEntry* keep = LastListEntry;
  Sync({NamedRecord("A")}, &keep);
  EXPECT_EQ(Names(), (Names_t{"A"}));
  EXPECT_EQ(nTagged, 0);
  EXPECT_EQ(keep, FirstListEntry);  // nothing after B: the one before it
}

TEST_F(ListTest, SyncMovesTheKeptEntryWithItsName) {
  AppendAll({"A", "B", "C"});
  DescriptionEntry* keep = Named("B");
  Sync({NamedRecord("X"), NamedRecord("C"), NamedRecord("Y"), NamedRecord("B")}, &keep);
  EXPECT_EQ(keep, Named("B"));
  EXPECT_EQ(ListEntryPosition(keep), 3u);
  keep = Named("Y");
  Sync({}, &keep);  // all gone
  EXPECT_EQ(keep, nullptr);
  EXPECT_EQ(Names(), Names_t{});
}

// Names the file holds twice: the k-th entry of a name is the k-th record of it.
TEST_F(ListTest, SyncMatchesRepeatedNamesInTurn) {
  AppendAll({"A", "B", "A", "A"});
  SetEntryTagged(ListEntryAt(2), true);  // the second A
  nTagged = 1;
  DescriptionEntry* keep = ListEntryAt(3);  // the third A, which goes
  Sync({NamedRecord("A", 1), NamedRecord("A", 2), NamedRecord("B")}, &keep);
  EXPECT_EQ(Names(), (Names_t{"A", "A", "B"}));
  EXPECT_FALSE(EntryTagged(ListEntryAt(0)));
  EXPECT_TRUE(EntryTagged(ListEntryAt(1)));
  EXPECT_EQ(nTagged, 1);
  EXPECT_EQ(keep, ListEntryAt(1));  // nothing after it survives: the second A before it
}

TEST_F(ListTest, NoRoomForANewEntry) {
  AppendAll({"A"});
  LimitListEntriesForTest(0);
  EXPECT_EQ(GetNewListEntry(), nullptr);
  LimitListEntriesForTest(-1);
  EXPECT_NE(GetNewListEntry(), nullptr);
}

}  // namespace
}  // namespace door_test
