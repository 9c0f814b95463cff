// The upload of new art: the name prompt, the protocol run, the unpack, the
// screening of the unpacked files, the offer, the copy into the gallery, the
// log, the clean-up, and the removal of a transfer directory left at exit.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "app/mx_transfer_exit.h"
#include "support/art_kind_names.h"
#include "support/transfer_fixture.h"

namespace door_test {
namespace {

// Plays the archiver: notes how it was run and where, then "unpacks" by
// writing the files the test chose into the current directory.
struct FakeUnpacker {
  static inline std::vector<std::string> calls;  // "program|arguments"
  static inline std::string directory;
  static inline bool archiveThere = false;
  static inline std::vector<std::pair<std::string, std::string>> files;  // name, content
  static inline std::function<void()> also;
  static inline int result = 0;

  static void Reset() {
    calls.clear();
    directory.clear();
    archiveThere = false;
    files.clear();
    also = nullptr;
    result = 0;
  }
  static int Run(const char* program, const char* arguments, const door::ExecWatch* /*watch*/) {
    calls.push_back(std::string(program) + "|" + arguments);
    directory = CurrentDirectory();
    struct stat status {};
    archiveThere = stat(szArchiveFile, &status) == 0;
    for (const auto& [name, content] : files) {
      if (FILE* f = std::fopen(name.c_str(), "wb")) {
        std::fwrite(content.data(), 1, content.size(), f);
        std::fclose(f);
      }
    }
    if (also) also();
    return result;
  }
};

const std::string kBomb = "art\x1b[65;81pmore";

uint16_t CatalogueMinBaud(const std::string& bytes, size_t i) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data() + i * 98 + 96);
  return static_cast<uint16_t>(p[0] | p[1] << 8);
}

class UploadTest : public TransferTest {
 protected:
  void SetUp() override {
    TransferTest::SetUp();
    FakeUnpacker::Reset();
    RunArchiver = FakeUnpacker::Run;
    child.commands.clear();
    child.directories.clear();
    child.status = 0;
    // The protocol "receives" the archive into the directory it runs in.
    child.during = [] {
      if (FILE* f = std::fopen(szArchiveFile, "wb")) {
        std::fputs("PK", f);
        std::fclose(f);
      }
    };
    dir.Write("ansiinfo.ANS", "INFO");
  }
  void Prepare() {
    Start();
    od_control.serial_port = 0;
    std::snprintf(od_control.caller_name, sizeof od_control.caller_name, "%s", "Jane Doe");
    WriteCatalogue({NamedRecord("OLD.ANS")});
    dir.Write("art/OLD.ANS", "OLD");
    SetArchivers({{"pkzip", "/opt/pk"}, {"arj", "/opt/arj"}});
    SetProtocols({{"Zmodem", "/bbs/proto.sh"}});
  }
  std::vector<std::string> CatalogueNow() const { return CatalogueNames(dir.Read("Murantix.dat")); }
  // The last screen on which the bottom line began with text.
  const door::LocalScreen* ShotWithBottomLine(const std::string& text) const {
    for (auto s = keys.shots.rbegin(); s != keys.shots.rend(); ++s) {
      if (Cells(*s, 24, 1, static_cast<int>(text.size())) == text) return &*s;
    }
    return nullptr;
  }
};

TEST_F(UploadTest, ArchiveIsScreenedAndTheAcceptedArtAdded) {
  Prepare();
  FakeUnpacker::files = {{"CAT.ANS", "cat art"}, {"DOG.RIP", "dog art"}, {"README.TXT", "read me"},
                         {"NOTES", "notes"},     {"BOMB.ANS", kBomb},     {"OLD.ANS", "again"}};
  // UP.ZIP, Zmodem, pkzip; then, in name order: BOMB.ANS goes unasked, OLD.ANS
  // is a duplicate, CAT.ANS is added, DOG.RIP declined.
  keys.Type("UP.ZIP\r11y2400\rA cat\rn");
  Upload();
  EXPECT_EQ(keys.left(), 0u);

  EXPECT_EQ(child.commands, std::vector<std::string>{"/bbs/proto.sh 1 38400 rz UP.ZIP"});
  EXPECT_EQ(child.directories, std::vector<std::string>{art + "/TMP1.$$$"});
  EXPECT_EQ(FakeUnpacker::calls, std::vector<std::string>{"/opt/pk/pkunzip | UP.ZIP"});
  EXPECT_EQ(FakeUnpacker::directory, art + "/TMP1.$$$");
  EXPECT_TRUE(FakeUnpacker::archiveThere);

  const std::string catalogue = dir.Read("Murantix.dat");
  EXPECT_EQ(CatalogueNames(catalogue), (std::vector<std::string>{"OLD.ANS", "CAT.ANS"}));
  EXPECT_EQ(CatalogueDescription(catalogue, 1), "A cat");
  EXPECT_EQ(CatalogueMinBaud(catalogue, 1), 2400);
  // The file without an extension goes with the transfer directory.
  EXPECT_EQ(DirectoryEntries(art), (std::vector<std::string>{"CAT.ANS", "OLD.ANS"}));
  EXPECT_EQ(dir.Read("art/CAT.ANS"), "cat art");
  EXPECT_EQ(dir.Read("art/OLD.ANS"), "OLD");
  EXPECT_STREQ(szTransferDir, "");
  EXPECT_EQ(CurrentDirectory(), art);

  EXPECT_EQ(LogSinceStart(),
            "Files Uploaded :  UP.ZIP"
            "\r\nBOMB.ANS"
            "\r\nFile BOMB.ANS had an ansi key redefinition.  BOMB.ANS deleted!"
            "\r\nCAT.ANS"
            "\r\n               :  CAT.ANS"
            "\r\nDOG.RIP"
            "\r\nOLD.ANS");

  // The prompt and the offer as the caller saw them.
  const door::LocalScreen* named = ShotWithBottomLine("   Enter name of file to upload: ");
  ASSERT_NE(named, nullptr);
  EXPECT_EQ(named->At(24, 1).attr, 0x17);
  const door::LocalScreen* offer = ShotWithBottomLine("   Add this file?   (Y)es  (N)o  (Q)uit");
  ASSERT_NE(offer, nullptr);
  EXPECT_EQ(Cells(*offer, 9, 7, 7), "DOG.RIP");
  EXPECT_EQ(offer->At(9, 7).attr, 0x0F);
  EXPECT_EQ(Cells(*offer, 9, 25, 1), "7");
  EXPECT_EQ(Count(AllSent(), "   Add this file?   (Y)es  (N)o  (Q)uit"), 2);
}

TEST_F(UploadTest, QuitDeletesEverythingLeftUnseen) {
  Prepare();
  FakeUnpacker::files = {{"A.ANS", "a"}, {"B.ANS", "b"}, {"NOTES", "n"}, {"Z.TXT", "z"}};
  keys.Type("UP.ZIP\r11y\rFirst\rq");
  Upload();
  EXPECT_EQ(keys.left(), 0u);
  EXPECT_EQ(CatalogueNow(), (std::vector<std::string>{"OLD.ANS", "A.ANS"}));
  EXPECT_EQ(DirectoryEntries(art), (std::vector<std::string>{"A.ANS", "OLD.ANS"}));
  EXPECT_TRUE(TransferDirectoriesLeft().empty());
  EXPECT_EQ(LogSinceStart(), "Files Uploaded :  UP.ZIP\r\nA.ANS\r\n               :  A.ANS\r\nB.ANS");
}

// Unpacked files that are not plain art files never reach the gallery: a
// link is removed without touching what it points to, a name the shell
// would act on is deleted, a long name is not art, lower case is art.
TEST_F(UploadTest, OnlyPlainRegularArtFilesAreOffered) {
  Prepare();
  dir.Write("secret.ans", "SECRET");
  const std::string secret = dir / "secret.ans";
  FakeUnpacker::files = {{"a;b.ans", "semi"}, {"$(x).ans", "dollar"}, {"LONGNAME1.ANS", "long"}, {"cat.ans", "c"}};
  FakeUnpacker::also = [&] {
    ASSERT_EQ(symlink(secret.c_str(), "LINK.ANS"), 0);
    ASSERT_EQ(mkdir("SUB.ANS", 0755), 0);
  };
  keys.Type("UP.ZIP\r11y\rLower\r");
  Upload();
  EXPECT_EQ(keys.left(), 0u);
  EXPECT_EQ(CatalogueNow(), (std::vector<std::string>{"OLD.ANS", "cat.ans"}));
  // The directory named like art goes with the transfer directory.
  EXPECT_EQ(DirectoryEntries(art), (std::vector<std::string>{"OLD.ANS", "cat.ans"}));
  EXPECT_EQ(dir.Read("secret.ans"), "SECRET");
  EXPECT_EQ(LogSinceStart(), "Files Uploaded :  UP.ZIP\r\ncat.ans\r\n               :  cat.ans");
}

// Upload offers a file when its kind, the one every other part of the door
// reads from its name, is ANSI or RIP: A.RIP.ANS is offered as ANSI art,
// the rest are deleted unseen (a name without extension stays).
TEST_F(UploadTest, FilesAreOfferedByTheKindTheirNameGives) {
  Prepare();
  std::vector<NamedKind> files(kNamedKinds.begin(), kNamedKinds.end());
  std::sort(files.begin(), files.end(),
            [](const NamedKind& a, const NamedKind& b) { return std::strcmp(a.name, b.name) < 0; });
  std::string offered = "Files Uploaded :  UP.ZIP";
  size_t offers = 0;
  for (const NamedKind& file : files) {
    FakeUnpacker::files.push_back({file.name, "art"});
    if (file.kind != door::ArtKind::kAnsi && file.kind != door::ArtKind::kRip) continue;
    offered += std::string("\r\n") + file.name;
    ++offers;
  }
  EXPECT_EQ(offers, 6u);
  keys.Type("UP.ZIP\r11");
  keys.Type(std::string(offers, 'n'));
  Upload();
  EXPECT_EQ(keys.left(), 0u);
  EXPECT_EQ(LogSinceStart(), offered);
  EXPECT_EQ(CatalogueNow(), std::vector<std::string>{"OLD.ANS"});
}

// The typed name keeps only file-name characters, and goes to the shell as
// one quoted word: a real protocol script sees it as one argument.
TEST_F(UploadTest, TypedNameIsFilteredAndQuotedForTheShell) {
  struct Case {
    const char* typed;
    const char* name;
    const char* command;  // the protocol command's last part
  } cases[] = {
      {"a;b c$d>e|f.ZIP\r", "abcdef.ZIP", "rz abcdef.ZIP"},
      {"-x.zip\r", "x.zip", "rz x.zip"},              // no leading option sign
      {"up(1)`.zip\r", "up(1)`.zip", "rz 'up(1)`.zip'"},
      {"12345678.ZIPXYZ\r", "12345678.ZIP", "rz 12345678.ZIP"},  // twelve at most
      {"x\bUP.ZIP\r", "UP.ZIP", "rz UP.ZIP"},
      {"xy\x7f\x7fUP.ZIP\r", "UP.ZIP", "rz UP.ZIP"},  // DEL erases as Backspace does
      {"\r", "", "rz "},                               // empty: the protocol still runs
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    Prepare();
    FakeUnpacker::result = 1;  // stop after the unpack
    keys.Type(c.typed);
    keys.Type("11x");
    Upload();
    EXPECT_EQ(keys.left(), 0u);
    EXPECT_STREQ(szArchiveFile, c.name);
    ASSERT_EQ(child.commands.size(), 1u);
    EXPECT_EQ(child.commands[0], std::string("/bbs/proto.sh 1 38400 ") + c.command);
    Restart();
  }

  // A real script run through the shell gets the name as one word.
  door::drivers().spawner = nullptr;
  Prepare();
  door::drivers().spawner = nullptr;
  dir.Write("proto.sh",
            "#!/bin/sh\nfor a in \"$@\"; do echo \"[$a]\"; done > \"$(dirname \"$0\")/args\"\n"
            "echo art > \"$4\"\n");
  ASSERT_EQ(chmod((dir / "proto.sh").c_str(), 0755), 0);
  SetProtocols({{"Script", dir / "proto.sh"}});
  FakeUnpacker::files = {{"NEW.ANS", "new"}};
  keys.Type("up(1)`.zip\r11n");
  Upload();
  EXPECT_EQ(keys.left(), 0u);
  EXPECT_EQ(dir.Read("args"), "[1]\n[38400]\n[rz]\n[up(1)`.zip]\n");
  EXPECT_TRUE(FakeUnpacker::archiveThere);
  EXPECT_TRUE(TransferDirectoriesLeft().empty());
}

TEST_F(UploadTest, FailuresAreShownLoggedAndCleanedUp) {
  struct Case {
    const char* what;
    const char* keys;
    int protocolStatus;
    int unpackResult;
    bool archiveArrives;
    std::function<void()> setUp;
    std::string message;
    size_t unpacks;
    std::string log;
    bool failedDeleteShown;
  } cases[] = {
      {"protocol failed", "UP.ZIP\r1x", 1, 0, true, nullptr, "  Error running Protocol ", 0,
       "Error uploading file!\r\n", false},
      {"command interpreter could not run", "UP.ZIP\r1x", -1, 0, false, nullptr, "  Error running Protocol ", 0,
       "Error uploading file!\r\n", false},
      {"unpack failed", "UP.ZIP\r11x", 0, 1, true, nullptr,
       "  Sorry.  Error with archiver - files not unpacked.  (hit any key)  ", 1,
       "\r\nError running /opt/pk/pkunzip \r\n", false},
      {"nothing arrived to unpack", "UP.ZIP\r12x", 0, 3, false, nullptr,
       "  Sorry.  Error with archiver - files not unpacked.  (hit any key)  ", 1,
       "\r\nError running /opt/arj/arj\r\n", true},
      {"no protocols", "UP.ZIP\rx", 0, 0, true, [] { SetProtocols({}); }, "  No protocols configured.  Hit any key  ",
       0, "", false},
      {"no archivers", "UP.ZIP\r1x", 0, 0, true, [] { SetArchivers({}); },
       "  No archivers configured.  Hit any key  ", 0, "", false},
      {"unknown archiver", "UP.ZIP\r13x", 0, 0, true,
       [] { SetArchivers({{"pkzip", "/opt/pk"}, {"arj", "/opt/arj"}, {"rar", "/opt/rar"}}); },
       "  Unknown archiver rar.  Hit any key  ", 0, "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Prepare();
    if (c.setUp) c.setUp();
    child.status = c.protocolStatus;
    if (!c.archiveArrives) child.during = nullptr;
    FakeUnpacker::result = c.unpackResult;
    keys.Type(c.keys);
    Upload();
    EXPECT_EQ(keys.left(), 0u);
    EXPECT_EQ(FakeUnpacker::calls.size(), c.unpacks);
    ASSERT_FALSE(keys.shots.empty());
    const door::LocalScreen& last = keys.shots.back();
    EXPECT_EQ(Cells(last, 24, 1, static_cast<int>(c.message.size())), c.message);
    EXPECT_EQ(last.At(24, 1).attr, 0x47);
    EXPECT_EQ(LogSinceStart(), c.log);
    EXPECT_EQ(Count(AllSent(), "\n\rFailed to delete UP.ZIP"), c.failedDeleteShown ? 1 : 0) << Printable(sent);
    if (std::string(c.what).rfind("protocol", 0) == 0 || std::string(c.what).rfind("command", 0) == 0) {
      EXPECT_EQ(Count(AllSent(), "\n\rHit any key to continue"), 1);
    }
    EXPECT_TRUE(TransferDirectoriesLeft().empty());
    EXPECT_EQ(CatalogueNow(), std::vector<std::string>{"OLD.ANS"});
    EXPECT_EQ(DirectoryEntries(art), std::vector<std::string>{"OLD.ANS"});
    EXPECT_EQ(CurrentDirectory(), art);
    Restart();
  }
}

TEST_F(UploadTest, UnpackFailureUntagsAndReportsTheTaggedNames) {
  Prepare();
  WriteCatalogue({NamedRecord("OLD.ANS"), NamedRecord("TWO.ANS")});
  ReadDescriptions();
  SetEntryTagged(FirstListEntry, true);
  nTagged = 1;
  FakeUnpacker::result = 1;
  FakeUnpacker::files = {{"HALF.ANS", "half"}};  // unpacked before it failed
  keys.Type("UP.ZIP\r11x");
  Upload();
  EXPECT_EQ(nTagged, 0);
  EXPECT_FALSE(EntryTagged(FirstListEntry));
  EXPECT_EQ(Count(AllSent(), "\n\rFailed to delete  OLD.ANS"), 1);
  // What was unpacked goes with its directory.
  EXPECT_TRUE(TransferDirectoriesLeft().empty());
  EXPECT_EQ(LogSinceStart(), "\r\nError running /opt/pk/pkunzip \r\n");
  EXPECT_EQ(CurrentDirectory(), art);
}

TEST_F(UploadTest, SysopIsAskedAboutARedefinition) {
  Prepare();
  nSysop = 1;
  FakeUnpacker::files = {{"BOMB.ANS", kBomb}};
  keys.Type("UP.ZIP\r11nn");  // keep it, then decline it
  Upload();
  EXPECT_EQ(keys.left(), 0u);
  EXPECT_EQ(LogSinceStart(), "Files Uploaded :  UP.ZIP\r\nBOMB.ANS");
  EXPECT_EQ(Count(AllSent(), "It could be a bomb"), 1);
  EXPECT_TRUE(TransferDirectoriesLeft().empty());
}

// A session that ends in the middle of a transfer leaves its directory to
// the exit-time clean-up: files, links (never followed) and subdirectories
// go; a directory once cleaned up is not touched again.
TEST_F(UploadTest, ExitRemovesATransferDirectoryLeftBehind) {
  Prepare();
  dir.Write("outside.ans", "KEEP");
  const int before = process.at_exit_registrations;
  ASSERT_TRUE(MakeTransferDirectory());
  EXPECT_EQ(process.at_exit_registrations, before + 1);
  ASSERT_TRUE(MakeTransferDirectory());
  EXPECT_EQ(process.at_exit_registrations, before + 1);  // once is enough
  std::snprintf(szTransferDir, sizeof szTransferDir, "%s", "TMP1.$$$");
  const std::string t = art + "/TMP1.$$$";
  dir.Write("art/TMP1.$$$/CAT.ANS", "cat");
  ASSERT_EQ(mkdir((t + "/SUB").c_str(), 0755), 0);
  dir.Write("art/TMP1.$$$/SUB/INNER", "inner");
  ASSERT_EQ(mkdir((t + "/SUB/DEEPER").c_str(), 0755), 0);
  dir.Write("art/TMP1.$$$/SUB/DEEPER/.hidden", "hidden");
  ASSERT_EQ(symlink((dir / "outside.ans").c_str(), (t + "/LINK.ANS").c_str()), 0);
  ASSERT_EQ(symlink(dir.path().c_str(), (t + "/DIRLINK").c_str()), 0);
  ASSERT_EQ(chdir(t.c_str()), 0);
  process.at_exit();
  EXPECT_EQ(DirectoryEntries(art), (std::vector<std::string>{"OLD.ANS", "TMP2.$$$"}));
  EXPECT_EQ(dir.Read("outside.ans"), "KEEP");
  EXPECT_EQ(dir.Read("ansiinfo.ANS"), "INFO");
  EXPECT_STREQ(szTransferDir, "");
  EXPECT_EQ(CurrentDirectory(), art);
  process.at_exit();  // nothing named: nothing done
  EXPECT_EQ(DirectoryEntries(art), (std::vector<std::string>{"OLD.ANS", "TMP2.$$$"}));
}

}  // namespace
}  // namespace door_test
