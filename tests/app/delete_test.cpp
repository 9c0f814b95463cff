// Deleting catalogue entries: the explanation, tagging in the listing, the
// question per tagged entry, the art files, the rewritten catalogue.
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "support/file_checks.h"
#include "support/gallery_fixture.h"

namespace door_test {
namespace {

constexpr char kQuestion[] = "    Delete this file?  Y=from database   N=no   B=database AND disk";

class DeleteTest : public GalleryTest {
 protected:
  void SetUp() override {
    GalleryTest::SetUp();
    dir.Write("ansiinfo.ANS", "HEADER\r\n");
    dir.Write("mx_erase.ANS", "ERASE-SCREEN\r\n");
    dir.Write("mxheader.ANS", "CONFIRM-HEADER\r\n");
  }
  // A sysop with the catalogue of records, each with its art file.
  void Open(const std::vector<HandRecord>& records) {
    WriteCatalogue(records);
    for (const HandRecord& r : records) dir.Write(r.fileName, "ART");
    original = dir.Read("Murantix.dat");
    Start();
    nSysop = 1;
  }
  bool Exists(const std::string& name) { return ExistsFollowingLinks(dir / name); }
  std::vector<std::string> ListNames() {
    std::vector<std::string> names;
    for (DescriptionEntry* e = FirstListEntry; e != nullptr; e = NextListEntry(e)) names.push_back(EntryRecord(e).szFileName);
    return names;
  }
  // The list's links agree in both directions and with both ends.
  bool ListConsistent() {
    DescriptionEntry* previous = nullptr;
    for (DescriptionEntry* e = FirstListEntry; e != nullptr; e = NextListEntry(e)) {
      if (PreviousListEntry(e) != previous) return false;
      previous = e;
    }
    return LastListEntry == previous;
  }
  // Runs action at the door's wait number wait (1 the next one).
  void AtWait(int wait, std::function<void()> action) {
    if (wait <= 1) {
      keys.DoAtNextWait(std::move(action));
      return;
    }
    keys.DoAtNextWait([this, wait, action] { AtWait(wait - 1, action); });
  }
  std::string original;
};

// Every deletion is logged with its name once the catalogue without it is
// written, saying when the art file went too.
TEST_F(DeleteTest, DeletionsAreLogged) {
  Open(Numbered(4));
  OpenLog();
  const size_t start = dir.Read("murantix.log").size();
  keys.Type(" ");
  keys.Type("   \r");
  keys.Type("YnB");
  DeleteRecord();
  EXPECT_EQ(keys.left(), 0u);
  CloseAllStreams();
  EXPECT_EQ(dir.Read("murantix.log").substr(start),
            "\r\nSysop deleted f01.ans\r\nSysop deleted f03.ans and its art file");
}

TEST_F(DeleteTest, YesNoBothOverThreeTaggedEntries) {
  const std::vector<HandRecord> records = Numbered(4);
  Open(records);
  keys.Type(" ");     // past the explanation
  keys.Type("   \r");  // tag the first three, end the listing
  keys.Type("YnB");
  DeleteRecord();
  EXPECT_EQ(keys.left(), 0u);

  // The screens: the explanation, then the header and one question per entry.
  ASSERT_EQ(keys.shots.size(), 8u);
  EXPECT_EQ(Cells(keys.shots[0], 1, 1, 12), "ERASE-SCREEN");
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const door::LocalScreen& s = keys.shots[5 + static_cast<size_t>(i)];
    EXPECT_EQ(Cells(s, 1, 1, 14), "CONFIRM-HEADER");
    const std::string name = records[static_cast<size_t>(i)].fileName;
    const std::string shown = "        " + name + ": About " + name;
    EXPECT_EQ(Cells(s, 8, 1, 80), shown + std::string(80 - shown.size(), ' '));
    EXPECT_EQ(s.At(8, 1).attr, 0x17);
    EXPECT_EQ(s.At(8, 80).attr, 0x17);
    EXPECT_EQ(Cells(s, 24, 1, 80), kQuestion + std::string(80 - sizeof kQuestion + 1, ' '));
    EXPECT_EQ(s.At(24, 1).attr, 0x47);
    EXPECT_EQ(s.At(24, 80).attr, 0x47);
  }

  // The first and third are gone from list and file; the second stays tagged.
  EXPECT_EQ(ListNames(), (std::vector<std::string>{"f02.ans", "f04.ans"}));
  EXPECT_TRUE(ListConsistent());
  EXPECT_TRUE(EntryTagged(FirstListEntry));
  EXPECT_FALSE(EntryTagged(LastListEntry));
  EXPECT_EQ(nTagged, 1);
  EXPECT_EQ(dir.Read("Murantix.dat"), HandCatalogue({records[1], records[3]}));
  EXPECT_EQ(dir.Read("mxansdat.bak"), original);
  // Only the B answer took the art file.
  EXPECT_TRUE(Exists("f01.ans"));
  EXPECT_TRUE(Exists("f02.ans"));
  EXPECT_FALSE(Exists("f03.ans"));
  EXPECT_TRUE(Exists("f04.ans"));
}

TEST_F(DeleteTest, NothingTaggedTouchesNothing) {
  Open(Numbered(3));
  keys.Type(" \r");
  DeleteRecord();
  EXPECT_EQ(keys.left(), 0u);
  EXPECT_EQ(dir.Read("Murantix.dat"), original);
  EXPECT_FALSE(Exists("mxansdat.bak"));
  EXPECT_EQ(Count(AllSent(), "CONFIRM-HEADER"), 0);
  EXPECT_EQ(ListNames().size(), 3u);
}

TEST_F(DeleteTest, AllNoStillRewritesTheSameCatalogue) {
  Open(Numbered(3));
  keys.Type(" ");
  keys.Type(" d \r");  // tag the first and the third
  keys.Type("nN");
  DeleteRecord();
  EXPECT_EQ(keys.left(), 0u);
  EXPECT_EQ(dir.Read("Murantix.dat"), original);
  EXPECT_EQ(dir.Read("mxansdat.bak"), original);  // the rewrite happened
  EXPECT_EQ(nTagged, 2);
  EXPECT_EQ(ListNames().size(), 3u);
  EXPECT_TRUE(EntryTagged(FirstListEntry));
  EXPECT_TRUE(EntryTagged(LastListEntry));
}

TEST_F(DeleteTest, FirstLastAndOnlyEntries) {
  struct Case {
    int entries;
    const char* tagKeys;  // in the listing, ending it
    const char* answers;
    std::vector<std::string> left;
  } cases[] = {
      {1, " \r", "y", {}},
      {3, " d \r", "yy", {"f02.ans"}},  // the head and the tail
      {3, " \r", "b", {"f02.ans", "f03.ans"}},
      {3, "dd \r", "y", {"f01.ans", "f02.ans"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.entries << " entries, tags " << Printable(c.tagKeys));
    const std::vector<HandRecord> records = Numbered(c.entries);
    Open(records);
    keys.Type(" ");
    keys.Type(c.tagKeys);
    keys.Type(c.answers);
    DeleteRecord();
    EXPECT_EQ(keys.left(), 0u);
    EXPECT_EQ(ListNames(), c.left);
    EXPECT_TRUE(ListConsistent());
    EXPECT_EQ(nTagged, 0);
    std::vector<HandRecord> kept;
    for (const HandRecord& r : records) {
      for (const std::string& name : c.left) {
        if (r.fileName == name) kept.push_back(r);
      }
    }
    EXPECT_EQ(dir.Read("Murantix.dat"), HandCatalogue(kept));
    EXPECT_EQ(dir.Read("mxansdat.bak"), original);
    Restart();
  }
}

// A stored name is deleted only as a bare name in the art directory.
TEST_F(DeleteTest, NameWithADirectoryIsNotDeletedFromTheDisk) {
  ASSERT_EQ(mkdir((dir / "sub").c_str(), 0755), 0);
  Open({NamedRecord("sub/x.ans"), NamedRecord("f02.ans")});
  keys.Type(" ");
  keys.Type(" \r");
  keys.Type("b");
  DeleteRecord();
  EXPECT_EQ(keys.left(), 0u);
  EXPECT_TRUE(Exists("sub/x.ans"));
  EXPECT_EQ(ListNames(), (std::vector<std::string>{"f02.ans"}));
  EXPECT_EQ(dir.Read("Murantix.dat"), HandCatalogue({NamedRecord("f02.ans")}));
  unlink((dir / "sub/x.ans").c_str());
  rmdir((dir / "sub").c_str());
}

// Another node added an entry while the sysop answered: the deletions are
// made in the file as it now is and the new entry is kept.
TEST_F(DeleteTest, DeletionsAreMadeInAFileAnotherNodeChanged) {
  const std::vector<HandRecord> records = Numbered(3);
  Open(records);
  keys.Type(" ");
  keys.Type("  \r");  // tag the first two
  AtWait(5, [&] {  // at the first answer
    EXPECT_EQ(ListNames().size(), 3u);
    dir.Write("Murantix.dat", HandCatalogue({records[0], records[1], records[2], NamedRecord("g04.ans"),
                                             NamedRecord("g05.ans")}));
  });
  keys.Type("y");
  keys.Type("n");
  DeleteRecord();
  EXPECT_EQ(keys.left(), 0u);
  EXPECT_EQ(dir.Read("Murantix.dat"),
            HandCatalogue({records[1], records[2], NamedRecord("g04.ans"), NamedRecord("g05.ans")}));
  EXPECT_EQ(ListNames(), (std::vector<std::string>{"f02.ans", "f03.ans", "g04.ans", "g05.ans"}));
  EXPECT_EQ(nTagged, 1);
  EXPECT_TRUE(EntryTagged(FirstListEntry));
}

}  // namespace
}  // namespace door_test
