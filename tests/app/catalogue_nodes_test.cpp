// Several nodes on one catalogue: what one node writes never undoes what
// another node did meanwhile.
#include <string>
#include <vector>

#include "support/catalogue_files.h"
#include "support/mx_app_fixture.h"
#include "support/other_node.h"

namespace door_test {
namespace {

// This node's list stays as it was loaded while RunAsOtherNode() changes the file, which is how
// the two come to differ. Its result is 0 when the function given to it returns true.
class NodesTest : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    SetHome(dir.path());
  }
  std::string Catalogue() { return dir.Read("Murantix.dat"); }
  // Gives null when the name is not in the list. Deleting an entry moves those after it, so a
  // pointer from here must be looked up again after a deletion.
  static DescriptionEntry* Find(const char* name) {
    for (DescriptionEntry* e = FirstListEntry; e != nullptr; e = NextListEntry(e)) {
      if (std::string(EntryRecord(e).szFileName) == name) return e;
    }
    return nullptr;
  }
  // The edited mark goes with the text: it tells a merging rewrite which descriptions are this
  // node's own.
  static void SetDescription(DescriptionEntry* e, const char* text) {
    SetEntryDescriptionForTest(e, "%s", text);
    SetEntryEdited(e, true);
  }
  static void Append(const char* name) {
    // AnsiFile is shared by the whole program, so it is cleared first to keep values of an earlier
    // record out of the new one.
    AnsiFile = DescriptionRecord{};
    std::snprintf(AnsiFile.szFileName, sizeof AnsiFile.szFileName, "%s", name);
    std::snprintf(AnsiFile.szDescription, sizeof AnsiFile.szDescription, "About %s", name);
    AppendDescription();
  }
  // Another node: loads, deletes the named entry, rewrites.
  static bool DeleteElsewhere(const char* name) {
    ReadDescriptions();
    DescriptionEntry* e = Find(name);
    if (e == nullptr) return false;
    DeleteListEntry(e);
    // Only 0 counts as success: the list was loaded just before, so the rewrite should find
    // nothing to merge.
    return RewriteDescriptions({name}) == 0;
  }
  static bool EditElsewhere(const char* name, const char* text) {
    ReadDescriptions();
    DescriptionEntry* e = Find(name);
    if (e == nullptr) return false;
    SetDescription(e, text);
    RewriteDescriptions();
    return true;
  }
  static std::vector<std::string> ListNames() {
    std::vector<std::string> names;
    for (DescriptionEntry* e = FirstListEntry; e != nullptr; e = NextListEntry(e)) names.push_back(EntryRecord(e).szFileName);
    return names;
  }
  using Names = std::vector<std::string>;
};

// C is record 2 when loaded. Deleting A makes it record 1, and the append puts D at 2, so a
// counter written at the old position would land on D. The count must go from 5 to 6 in C and
// leave the other node's description alone.
TEST_F(NodesTest, CounterFindsItsRecordAfterOtherNodesChanges) {
  dir.Write("Murantix.dat", HandCatalogue({NamedRecord("A.ANS"), NamedRecord("B.ANS"), NamedRecord("C.ANS", 5)}));
  ReadDescriptions();
  DescriptionEntry* c = Find("C.ANS");
  SetEntryTagged(c, true);
  SetEntryDownloads(c, static_cast<int16_t>(EntryDownloads(c) + 1));

  ASSERT_EQ(RunAsOtherNode([] { return DeleteElsewhere("A.ANS"); }), 0);
  ASSERT_EQ(RunAsOtherNode([] {
              Append("D.ANS");
              return EditElsewhere("C.ANS", "Edited on node two");
            }),
            0);

  EXPECT_EQ(UpdateDownloadCounts(), 1);
  const std::string file = Catalogue();
  EXPECT_EQ(CatalogueNames(file), (Names{"B.ANS", "C.ANS", "D.ANS"}));
  EXPECT_EQ(CatalogueDownloads(file, 1), 6);
  EXPECT_EQ(CatalogueDescription(file, 1), "Edited on node two");
  EXPECT_EQ(CatalogueDownloads(file, 0), 0);  // nothing written over another record
  EXPECT_EQ(EntryRecord(c).nDownloads, 6);
}

TEST_F(NodesTest, CounterOfARecordDeletedElsewhereIsDropped) {
  dir.Write("Murantix.dat", HandCatalogue({NamedRecord("A.ANS"), NamedRecord("B.ANS")}));
  ReadDescriptions();
  SetEntryTagged(FirstListEntry, true);
  SetEntryDownloads(FirstListEntry, static_cast<int16_t>(EntryDownloads(FirstListEntry) + 1));
  ASSERT_EQ(RunAsOtherNode([] { return DeleteElsewhere("A.ANS"); }), 0);
  // The result is the number of records updated; with A gone there is none, and B, now in A's old
  // place, must not get the count.
  EXPECT_EQ(UpdateDownloadCounts(), 0);
  EXPECT_EQ(Catalogue(), HandCatalogue({NamedRecord("B.ANS")}));
}

TEST_F(NodesTest, EditKeepsWhatAnotherNodeAppendedAndCounted) {
  dir.Write("Murantix.dat", HandCatalogue({NamedRecord("A.ANS"), NamedRecord("B.ANS")}));
  ReadDescriptions();
  SetEntryTagged(FirstListEntry, true);
  ASSERT_EQ(RunAsOtherNode([] {
              ReadDescriptions();
              DescriptionEntry* b = Find("B.ANS");
              SetEntryTagged(b, true);
              SetEntryDownloads(b, static_cast<int16_t>(EntryDownloads(b) + 1));
              Append("C.ANS");
              return UpdateDownloadCounts() == 1;
            }),
            0);
  // Taken after the other node's changes, since the backup must hold the file this rewrite
  // replaces and not the one loaded earlier.
  const std::string before = Catalogue();

  SetDescription(FirstListEntry, "Edited here");
  // A result of 1 means the file had changed since it was loaded and was merged with the list; 0
  // means the list was written as it stood.
  EXPECT_EQ(RewriteDescriptions(), 1);
  const std::string file = Catalogue();
  EXPECT_EQ(CatalogueNames(file), (Names{"A.ANS", "B.ANS", "C.ANS"}));
  EXPECT_EQ(CatalogueDescription(file, 0), "Edited here");
  EXPECT_EQ(CatalogueDownloads(file, 1), 1);
  EXPECT_EQ(dir.Read("mxansdat.bak"), before);
  // The list caught up with the file and kept this node's tag.
  EXPECT_EQ(ListNames(), (Names{"A.ANS", "B.ANS", "C.ANS"}));
  EXPECT_TRUE(EntryTagged(FirstListEntry));
  EXPECT_EQ(EntryRecord(Find("B.ANS")).nDownloads, 1);
  // In step again: the next rewrite writes the list as it is.
  EXPECT_EQ(RewriteDescriptions(), 0);
  EXPECT_EQ(Catalogue(), file);
}

TEST_F(NodesTest, DeletionKeepsAnEditMadeElsewhere) {
  dir.Write("Murantix.dat", HandCatalogue({NamedRecord("A.ANS"), NamedRecord("B.ANS"), NamedRecord("C.ANS")}));
  ReadDescriptions();
  ASSERT_EQ(RunAsOtherNode([] { return EditElsewhere("A.ANS", "Edited on node two"); }), 0);
  ASSERT_EQ(RunAsOtherNode([] { return DeleteElsewhere("C.ANS"); }), 0);

  DeleteListEntry(Find("B.ANS"));
  DescriptionEntry* keep = Find("C.ANS");  // taken after the deletion, which moves the entries after B
  // Naming B tells the merge that it was deleted here; otherwise a record found only in the file
  // would look like another node's append. The pointer is passed by address so that it can be
  // moved if its entry goes.
  EXPECT_EQ(RewriteDescriptions({"B.ANS"}, &keep), 1);
  const std::string file = Catalogue();
  EXPECT_EQ(CatalogueNames(file), (Names{"A.ANS"}));
  EXPECT_EQ(CatalogueDescription(file, 0), "Edited on node two");
  EXPECT_EQ(ListNames(), (Names{"A.ANS"}));
  EXPECT_EQ(keep, FirstListEntry);  // C went elsewhere: the caller's pointer moved to a survivor
}

TEST_F(NodesTest, EditOfARecordDeletedElsewhereIsDropped) {
  dir.Write("Murantix.dat", HandCatalogue({NamedRecord("A.ANS"), NamedRecord("B.ANS")}));
  ReadDescriptions();
  ASSERT_EQ(RunAsOtherNode([] { return DeleteElsewhere("B.ANS"); }), 0);
  // B is still in this node's list, so the edit itself succeeds; the merge must drop it and not
  // bring the record back.
  SetDescription(Find("B.ANS"), "Too late");
  EXPECT_EQ(RewriteDescriptions(), 1);
  EXPECT_EQ(Catalogue(), HandCatalogue({NamedRecord("A.ANS")}));
  EXPECT_EQ(ListNames(), (Names{"A.ANS"}));
}

TEST_F(NodesTest, AppendAfterAnotherNodesAppendKeepsBoth) {
  dir.Write("Murantix.dat", HandCatalogue({NamedRecord("A.ANS")}));
  ReadDescriptions();
  ASSERT_EQ(RunAsOtherNode([] {
              Append("B.ANS");
              return true;
            }),
            0);
  // The append goes to the end of the file as it is now, although this node's list knows nothing
  // of B.ANS yet.
  Append("C.ANS");
  EXPECT_EQ(CatalogueNames(Catalogue()), (Names{"A.ANS", "B.ANS", "C.ANS"}));
  // The next rewrite notices the other node's record and takes it into the list.
  EXPECT_EQ(RewriteDescriptions(), 1);
  EXPECT_EQ(ListNames(), (Names{"A.ANS", "B.ANS", "C.ANS"}));
}

}  // namespace
}  // namespace door_test
