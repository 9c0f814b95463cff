// The sysop's import: from another directory with copies into the art
// directory, or the uncatalogued art files of the art directory; viewing,
// deleting, quitting; the directory current before is current after.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "support/art_kind_names.h"
#include "support/transfer_fixture.h"

namespace door_test {
namespace {

constexpr char kOffer[] = "   Add this file?   (Y)es  (N)o  (V)iew  (Q)uit  (D)elete   ";
constexpr char kEnd[] = "        No ANSI files to import into Murantix!       (hit any key)     ";

class ImportTest : public TransferTest {
 protected:
  void SetUp() override {
    TransferTest::SetUp();
    dir.Write("ansiinfo.ANS", "INFO");
    Start();
    nSysop = 1;
    WriteCatalogue({NamedRecord("DUP.ANS")});
  }
  std::vector<std::string> CatalogueNow() const { return CatalogueNames(dir.Read("Murantix.dat")); }
};

TEST_F(ImportTest, FromAnotherDirectoryCopiesEachAddedFile) {
  const std::string from = dir / "import";
  ASSERT_EQ(mkdir(from.c_str(), 0755), 0);
  for (const char* name : {"C.ANS", "A.ANS", "b.rip", "DUP.ANS", "README.TXT", "NOTES", "LONGNAMEXY.ANS"}) {
    dir.Write(std::string("import/") + name, std::string("art ") + name);
  }
  ASSERT_EQ(mkdir((from + "/D.ANS").c_str(), 0755), 0);  // a directory named like art
  keys.Type("1" + from + "\r");
  keys.Type("y\rFirst\r" "y9600\rSecond\r" "y\rThird\r");
  keys.Type(" ");  // the end of the listing
  AddRecord();
  EXPECT_EQ(keys.left(), 0u);

  EXPECT_EQ(CatalogueNow(), (std::vector<std::string>{"DUP.ANS", "A.ANS", "C.ANS", "b.rip"}));
  EXPECT_EQ(DirectoryEntries(art), (std::vector<std::string>{"A.ANS", "C.ANS", "b.rip"}));
  for (const char* name : {"A.ANS", "C.ANS", "b.rip"}) {
    EXPECT_EQ(dir.Read(std::string("art/") + name), std::string("art ") + name);
  }
  // The import directory is left as it was.
  EXPECT_EQ(DirectoryEntries(from), (std::vector<std::string>{"A.ANS", "C.ANS", "D.ANS", "DUP.ANS", "LONGNAMEXY.ANS", "NOTES",
                                                   "README.TXT", "b.rip"}));
  EXPECT_EQ(CurrentDirectory(), art);

  ASSERT_FALSE(keys.shots.empty());
  const door::LocalScreen& last = keys.shots.back();
  EXPECT_EQ(Cells(last, 24, 1, static_cast<int>(std::strlen(kEnd))), kEnd);
  EXPECT_EQ(last.At(24, 1).attr, 0x17);
  EXPECT_EQ(Count(AllSent(), kOffer), 3);
  EXPECT_EQ(Count(AllSent(), " SEARCHING "), 10);  // one for each entry, . and .. included
}

// Every file the sysop imports is logged with its name; one passed over is not.
TEST_F(ImportTest, ImportsAreLogged) {
  const std::string from = dir / "import";
  ASSERT_EQ(mkdir(from.c_str(), 0755), 0);
  for (const char* name : {"A.ANS", "B.ANS", "C.ANS"}) dir.Write(std::string("import/") + name, "art");
  keys.Type("1" + from + "\r");
  keys.Type("y\rFirst\r" "n" "y\rThird\r");
  keys.Type(" ");
  AddRecord();
  EXPECT_EQ(keys.left(), 0u);
  const std::string log = LogSinceStart();
  EXPECT_NE(log.find("\r\nSysop imported A.ANS"), std::string::npos) << log;
  EXPECT_EQ(log.find("B.ANS"), std::string::npos) << log;
  EXPECT_NE(log.find("\r\nSysop imported C.ANS"), std::string::npos) << log;
}

TEST_F(ImportTest, ArtDirectoryOffersOnlyUncataloguedFiles) {
  for (const char* name : {"DUP.ANS", "NEW1.ANS", "NEW2.ANS", "NEW3.RIP", "NEW4.ANS", "OTHER.TXT"}) {
    dir.Write(std::string("art/") + name, std::string("art ") + name);
  }
  keys.Type("2");
  keys.Type("vy\rViewed first\r");  // NEW1: viewed, then added
  keys.Type("dy");                  // NEW2: deleted
  keys.Type("vdy");                 // NEW3: viewed, then deleted
  keys.Type("vn");                  // NEW4: viewed, then passed over
  keys.Type(" ");
  AddRecord();
  EXPECT_EQ(keys.left(), 0u);
  EXPECT_EQ(CatalogueNow(), (std::vector<std::string>{"DUP.ANS", "NEW1.ANS"}));
  EXPECT_EQ(DirectoryEntries(art), (std::vector<std::string>{"DUP.ANS", "NEW1.ANS", "NEW4.ANS", "OTHER.TXT"}));
  EXPECT_EQ(dir.Read("art/NEW1.ANS"), "art NEW1.ANS");
  const std::string& out = AllSent();
  EXPECT_EQ(Count(out, "art NEW1.ANS"), 1) << Printable(out);  // shown full screen
  EXPECT_EQ(Count(out, "art NEW4.ANS"), 1);
  EXPECT_EQ(Count(out, "art DUP.ANS"), 0);
  EXPECT_EQ(Count(out, "             Delete file:  NEW2.ANS   (y/n)          "), 1);
  EXPECT_EQ(Count(out, "         Delete this file:   NEW3.RIP   (y/n) "), 1);
  EXPECT_EQ(Count(out, "   Add this File?  (Y)es  (N)o  (D)elete "), 3);
  EXPECT_EQ(Count(out, kEnd), 1);
  EXPECT_EQ(CurrentDirectory(), art);
}

// Import offers the files whose kind, the one every other part of the door
// reads from the name, is ANSI or RIP, and leaves the rest alone.
TEST_F(ImportTest, FilesAreOfferedByTheKindTheirNameGives) {
  std::vector<NamedKind> files(kNamedKinds.begin(), kNamedKinds.end());
  std::sort(files.begin(), files.end(),
            [](const NamedKind& a, const NamedKind& b) { return std::strcmp(a.name, b.name) < 0; });
  std::vector<std::string> offered, everything;
  for (const NamedKind& file : files) {
    dir.Write(std::string("art/") + file.name, "art");
    everything.push_back(file.name);
    if (file.kind == door::ArtKind::kAnsi || file.kind == door::ArtKind::kRip) offered.push_back(file.name);
  }
  std::sort(everything.begin(), everything.end());
  keys.Type("2");
  keys.Type(std::string(offered.size(), 'n'));
  keys.Type(" ");
  AddRecord();
  EXPECT_EQ(keys.left(), 0u);
  ASSERT_EQ(keys.shots.size(), offered.size() + 2);  // the choice, each offer, the end
  for (size_t i = 0; i < offered.size(); ++i) {
    const door::LocalScreen& offer = keys.shots[i + 1];
    EXPECT_EQ(Cells(offer, 24, 1, sizeof kOffer - 1), kOffer) << offered[i];
    EXPECT_EQ(Cells(offer, 9, 7, static_cast<int>(offered[i].size())), offered[i]);
  }
  EXPECT_EQ(CatalogueNow(), std::vector<std::string>{"DUP.ANS"});
  EXPECT_EQ(DirectoryEntries(art), everything);
}

TEST_F(ImportTest, QuitEndsWithoutTheEndMessage) {
  dir.Write("art/A.ANS", "a");
  dir.Write("art/B.ANS", "b");
  keys.Type("2nq");
  AddRecord();
  EXPECT_EQ(keys.left(), 0u);
  EXPECT_EQ(Count(AllSent(), kEnd), 0);
  EXPECT_EQ(CatalogueNow(), std::vector<std::string>{"DUP.ANS"});
}

TEST_F(ImportTest, BombIsDeletedOnTheSysopsWord) {
  dir.Write("art/BOMB.ANS", "x\x1b[0;65;\"DIR\"p\x1b[65;81p");
  dir.Write("art/KEEP.ANS", "\x1b[65;81p");
  keys.Type("2y");   // BOMB.ANS: delete
  keys.Type("nn");   // KEEP.ANS: keep, then not added
  keys.Type(" ");
  AddRecord();
  EXPECT_EQ(keys.left(), 0u);
  EXPECT_EQ(DirectoryEntries(art), std::vector<std::string>{"KEEP.ANS"});
  EXPECT_EQ(Count(AllSent(), kOffer), 1);
}

TEST_F(ImportTest, PathThatCannotBeEnteredEndsTheImport) {
  for (const char* path : {"", "/no/such/directory"}) {
    SCOPED_TRACE(path);
    keys.Type(std::string("1") + path + "\r ");
    AddRecord();
    EXPECT_EQ(keys.left(), 0u);
    ASSERT_FALSE(keys.shots.empty());
    const door::LocalScreen& last = keys.shots.back();
    EXPECT_EQ(Cells(last, 23, 1, 38), "  Cannot change to correct directory! ");
    EXPECT_EQ(last.At(23, 1).attr, 0x47);
    EXPECT_EQ(Cells(last, 24, 1, 24), " Hit any key to continue");
    EXPECT_EQ(last.At(24, 1).attr, 0x07);
    EXPECT_EQ(CurrentDirectory(), art);
    keys.shots.clear();
  }
}

// Importing from the art directory itself by its path adds the entry but
// never copies a file onto itself, which would empty it.
TEST_F(ImportTest, ArtDirectoryTypedAsThePathKeepsItsFiles) {
  dir.Write("art/SELF.ANS", "self art");
  keys.Type("1" + art + "\ry\rMine\r ");
  AddRecord();
  EXPECT_EQ(keys.left(), 0u);
  EXPECT_EQ(CatalogueNow(), (std::vector<std::string>{"DUP.ANS", "SELF.ANS"}));
  EXPECT_EQ(dir.Read("art/SELF.ANS"), "self art");
}

TEST_F(ImportTest, EmptyDescriptionAddsAndCopiesNothing) {
  const std::string from = dir / "import";
  ASSERT_EQ(mkdir(from.c_str(), 0755), 0);
  dir.Write("import/A.ANS", "a");
  keys.Type("1" + from + "\ry\r\r ");
  AddRecord();
  EXPECT_EQ(keys.left(), 0u);
  EXPECT_EQ(CatalogueNow(), std::vector<std::string>{"DUP.ANS"});
  EXPECT_TRUE(DirectoryEntries(art).empty());
  EXPECT_EQ(CurrentDirectory(), art);
}

}  // namespace
}  // namespace door_test
