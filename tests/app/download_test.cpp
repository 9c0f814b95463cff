// The download of tagged art: copies, packing, the size limit, the
// confirmation, the protocol run, the counters, the log and the clean-up.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "support/transfer_fixture.h"

namespace door_test {
namespace {

// Plays the archiver: notes how it was run and what it found, then leaves an
// archive of the chosen size in the current directory.
struct FakeArchiver {
  // Run is static and has no object to keep its notes in, so they live in static members and carry
  // over from test to test until Reset clears them.
  static inline std::vector<std::string> calls;  // "program|arguments"
  static inline std::string directory;
  static inline std::vector<std::string> files;  // name=content found there
  static inline long archiveSize = 100;          // -1: makes none
  static inline int result = 0;

  static void Reset() {
    calls.clear();
    directory.clear();
    files.clear();
    archiveSize = 100;
    result = 0;
  }
  static int Run(const char* program, const char* arguments, const door::ExecWatch* /*watch*/) {
    calls.push_back(std::string(program) + "|" + arguments);
    // Taken while the archiver runs, which lets a test see that DownLoad had already changed into
    // the transfer directory.
    directory = CurrentDirectory();
    // Looks for all five names and not just the tagged two, so an untagged file copied by mistake
    // would show up in the list.
    for (const char* name : {"f01.ans", "f02.ans", "f03.ans", "f04.ans", "f05.ans"}) {
      if (FILE* f = std::fopen(name, "rb")) {
        char buffer[64] = {};
        const size_t got = std::fread(buffer, 1, sizeof buffer - 1, f);
        std::fclose(f);
        files.push_back(std::string(name) + "=" + std::string(buffer, got));
      }
    }
    // The size and the result are independent: a run can fail and still leave an archive, or
    // report success and leave none. Size 0 would make an empty archive; only a negative size
    // makes no file.
    if (archiveSize >= 0) {
      if (FILE* f = std::fopen(szArchiveFile, "wb")) {
        const std::string bytes(static_cast<size_t>(archiveSize), 'Z');
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
      }
    }
    return result;
  }
};

// Five different counts, so a raised one shows which entry it belongs to.
const int16_t kBefore[5] = {3, 7, 0, 9, 1};

class DownloadTest : public TransferTest {
 protected:
  void SetUp() override {
    // The base fixture is set up first; the archiver and the recorded child runs are then put into
    // a known state on top of it.
    TransferTest::SetUp();
    FakeArchiver::Reset();
    RunArchiver = FakeArchiver::Run;
    child.commands.clear();
    child.directories.clear();
    child.during = nullptr;
    child.status = 0;
    // The word INFO turns up on row 1 of the screens, where the tests look for it as a sign that
    // the listing header was drawn.
    dir.Write("ansiinfo.ANS", "INFO");
  }

  // Five catalogued art files; the second and fourth tagged.
  void TagSecondAndFourth(uint32_t bps = 38400) {
    Start(bps);
    od_control.serial_port = 0;
    std::vector<HandRecord> records = Numbered(5);
    for (size_t i = 0; i < 5; ++i) {
      records[i].downloads = kBefore[i];
      dir.Write("art/" + records[i].fileName, "ART " + records[i].fileName);
    }
    // The catalogue has to be on disk before ReadDescriptions builds the list from it, and the
    // list has to exist before entries can be tagged.
    WriteCatalogue(records);
    ReadDescriptions();
    int i = 0;
    // The index counts from 0, so 1 and 3 tag f02.ans and f04.ans.
    for (DescriptionEntry* e = FirstListEntry; e != nullptr; e = NextListEntry(e), ++i) SetEntryTagged(e, (i == 1 || i == 3));
    // The number of tagged entries is kept apart from the tags themselves and must be set to match
    // them.
    nTagged = 2;
    SetArchivers({{"pkzip", "/opt/pk"}, {"arj", "/opt/arj"}});
    SetProtocols({{"Zmodem", "/bbs/proto.sh"}, {"Ymodem", "/bbs/y.sh"}});
    // The limit is in units of 1000 bytes: with 2 here an archive of 2000 bytes is still sent and
    // one of 2001 is refused.
    lMaxZipSize = 2;
  }

  // Reads the counters from the file on disk, while ListCounts reads those in memory. The tests
  // check both, because a download has to raise them together.
  std::vector<int> FileCounts() const {
    const std::string bytes = dir.Read("Murantix.dat");
    std::vector<int> counts;
    for (size_t i = 0; i < bytes.size() / 98; ++i) counts.push_back(CatalogueDownloads(bytes, i));
    return counts;
  }
  static std::vector<int> ListCounts() {
    std::vector<int> counts;
    for (const DescriptionEntry* e = FirstListEntry; e != nullptr; e = NextListEntry(e)) counts.push_back(EntryRecord(e).nDownloads);
    return counts;
  }
  // Gives the expected counters with the entries at these zero-based places raised by one: {1, 3}
  // makes 3, 8, 0, 10, 1, and an empty list gives the starting values.
  static std::vector<int> Raised(std::vector<int> which) {
    std::vector<int> counts(kBefore, kBefore + 5);
    for (int i : which) ++counts[static_cast<size_t>(i)];
    return counts;
  }
  // What every download that made its transfer directory leaves behind.
  void ExpectCleanedUp() {
    EXPECT_TRUE(TransferDirectoriesLeft().empty());
    EXPECT_EQ(nTagged, 0);
    for (const DescriptionEntry* e = FirstListEntry; e != nullptr; e = NextListEntry(e)) {
      EXPECT_FALSE(EntryTagged(e));
    }
    // The working directory must be the art directory again, and the art files below must still
    // hold their own text: only the copies may be deleted.
    EXPECT_EQ(CurrentDirectory(), art);
    for (int i = 1; i <= 5; ++i) {
      char name[16];
      std::snprintf(name, sizeof name, "f%02d.ans", i);
      EXPECT_EQ(dir.Read(std::string("art/") + name), std::string("ART ") + name);
    }
  }
  static std::string Row(const door::LocalScreen& s, int row, size_t length) {
    return Cells(s, row, 1, static_cast<int>(length));
  }
};

TEST_F(DownloadTest, SuccessfulDownloadCountsTheFilesSent) {
  // The list shows a minimum of 2400 for these files, so a caller at 1200 is below it.
  TagSecondAndFourth(1200);          // below the files' minimum speed: sent all the same
  FakeArchiver::archiveSize = 2000;  // exactly the limit
  bool archiveThere = false;
  // Looks at the archive while the protocol program is running, since by the time DownLoad returns
  // the clean-up has removed it.
  child.during = [&] { archiveThere = dir.Read("art/TMP1.$$$/ansi_dl.zip").size() == 2000; };
  // One key for each question: archiver 1, yes to the download, protocol 1.
  keys.Type("1y1");
  DownLoad();
  EXPECT_EQ(keys.left(), 0u);

  EXPECT_EQ(FakeArchiver::calls, std::vector<std::string>{"/opt/pk/pkzip| -a -ex ansi_dl.zip *.*"});
  EXPECT_EQ(FakeArchiver::directory, art + "/TMP1.$$$");
  EXPECT_EQ(FakeArchiver::files, (std::vector<std::string>{"f02.ans=ART f02.ans", "f04.ans=ART f04.ans"}));
  // The caller's speed, 1200, goes into the command line along with the archive's bare name, which
  // works because the program is run inside the transfer directory.
  EXPECT_EQ(child.commands, std::vector<std::string>{"/bbs/proto.sh 1 1200 sz ansi_dl.zip"});
  EXPECT_EQ(child.directories, std::vector<std::string>{art + "/TMP1.$$$"});
  EXPECT_TRUE(archiveThere);

  EXPECT_EQ(FileCounts(), Raised({1, 3}));
  EXPECT_EQ(ListCounts(), Raised({1, 3}));
  EXPECT_EQ(LogSinceStart(), "Files downloaded\r\nf02.ans\r\nf04.ans");
  ExpectCleanedUp();

  // The tagged files as listed, with their counts before the download.
  const std::string& out = AllSent();
  EXPECT_NE(out.find("\x1b[9;7Hf02.ans\x1b[9;20H7000\x1b[9;27H2400\x1b[9;35H7\x1b[9;39HAbout f02.ans"
                     "\x1b[10;7Hf04.ans\x1b[10;20H7000\x1b[10;27H2400\x1b[10;35H9\x1b[10;39HAbout f04.ans"),
            std::string::npos)
      << Printable(out);
  // The stages: the archiver's bar, then the question.
  ASSERT_EQ(keys.shots.size(), 3u);
  // There is one screen for each key read, taken as the key is asked for, so the second shows the
  // yes or no question and the third the protocol menu.
  EXPECT_EQ(Row(keys.shots[1], 24, 38), "  Download archived ansi files (y/n)  ");
  EXPECT_EQ(keys.shots[1].At(24, 1).attr, 0x17);
  EXPECT_EQ(Cells(keys.shots[1], 1, 1, 4), "INFO");
  EXPECT_NE(out.find("            Running archiver. Please be patient"), std::string::npos);
  EXPECT_EQ(Cells(keys.shots[2], 5, 34, 9), "Protocols");
  EXPECT_EQ(Cells(keys.shots[2], 7, 32, 8), "2 Ymodem");
}

TEST_F(DownloadTest, NothingTaggedMakesNoDirectory) {
  Start();
  SetArchivers({{"pkzip", "/opt/pk"}});
  SetProtocols({{"Zmodem", "/bbs/proto.sh"}});
  keys.Type("x");
  DownLoad();
  EXPECT_EQ(keys.left(), 0u);
  ASSERT_EQ(keys.shots.size(), 1u);
  EXPECT_EQ(Row(keys.shots[0], 24, 36), "     No files tagged.    Hit any key");
  EXPECT_EQ(keys.shots[0].At(24, 1).attr, 0x47);
  EXPECT_EQ(Cells(keys.shots[0], 1, 1, 4), "INFO");
  EXPECT_TRUE(FakeArchiver::calls.empty());
  EXPECT_TRUE(TransferDirectoriesLeft().empty());
  // Making a directory now still gives the first name, TMP1.$$$, so the download left nothing
  // behind that would take it.
  ASSERT_TRUE(MakeTransferDirectory());
  EXPECT_STREQ(szTransferDir, "TMP1.$$$");
}

TEST_F(DownloadTest, NoTransferDirectoryLeavesTheTags) {
  TagSecondAndFourth();
  const std::string gone = art + "/gone";
  // Stands in a directory that has been removed, where nothing new can be created. That makes the
  // creation of the transfer directory fail without relying on permissions.
  ASSERT_EQ(mkdir(gone.c_str(), 0755), 0);
  ASSERT_EQ(chdir(gone.c_str()), 0);
  ASSERT_EQ(rmdir(gone.c_str()), 0);
  keys.Type("x");
  DownLoad();
  ASSERT_EQ(keys.shots.size(), 1u);
  EXPECT_EQ(Row(keys.shots[0], 24, 51), "    Cannot create Temporary directory.  Hit any key");
  // The tags stay when no directory could be made, unlike after other stopped downloads;
  // ExpectCleanedUp wants none left and so is not used here.
  EXPECT_EQ(nTagged, 2);
  EXPECT_EQ(ListCounts(), Raised({}));
  EXPECT_TRUE(FakeArchiver::calls.empty());
}

// Every way a download can stop before the transfer: the message, the key,
// nothing sent, nothing counted, everything cleaned up.
TEST_F(DownloadTest, StoppedDownloadsCountNothingAndCleanUp) {
  struct Case {
    const char* what;
    const char* keys;
    // Given to the fake archiver: the size of the archive it leaves, or -1 for none.
    long archiveSize;
    int archiverResult;
    // What the child run reports: 0 is success, 128 + 9 is how a shell reports a program ended by
    // signal 9, and -1 stands for a command interpreter that did not run.
    int protocolStatus;
    // Changes the configuration for one case; it may be empty, so it is tested before the call.
    std::function<void()> setUp;
    int messageRow;  // 0: no message to look at
    std::string message;
    uint8_t attribute;
    size_t archiverRuns;
    size_t protocolRuns;
    std::string log;
  } cases[] = {
      {"one byte over the limit", "1x", 2001, 0, 0, nullptr, 23,
       "  File ansi_dl.zip too big.  You cannot download more than 2 kb at one time", 0x47, 1, 0, ""},
      {"declined", "1n", 10, 0, 0, nullptr, 0, "", 0, 1, 0, ""},
      {"declined in capitals, after other keys", "1xN", 10, 0, 0, nullptr, 0, "", 0, 1, 0, ""},
      {"archiver failed", "1x", 10, 1, 0, nullptr, 24,
       "  Sorry.  Error with archiver - files not packed.  (hit any key)  ", 0x47, 1, 0,
       "\r\nError running /opt/pk/pkzip\r\n"},
      {"archiver made no archive", "1x", -1, 0, 0, nullptr, 24,
       "  Sorry.  Error with archiver - files not packed.  (hit any key)  ", 0x47, 1, 0,
       "\r\nError running /opt/pk/pkzip\r\n"},
      {"protocol program failed", "1y1x", 10, 0, 1, nullptr, 10,
       "Error with Protocol Zmodem.  (hit any key to continue", 0x47, 1, 1,
       "Error with download: Zmodem : file ansi_dl.zip\r\n\r\n"},
      {"protocol program killed", "1y2x", 10, 0, 128 + 9, nullptr, 10,
       "Error with Protocol Ymodem.  (hit any key to continue", 0x47, 1, 1,
       "Error with download: Ymodem : file ansi_dl.zip\r\n\r\n"},
      {"command interpreter could not run", "1y1x", 10, 0, -1, nullptr, 10,
       "Error with Protocol Zmodem.  (hit any key to continue", 0x47, 1, 1,
       "Error with download: Zmodem : file ansi_dl.zip\r\n\r\n"},
      {"unknown archiver", "2x", 10, 0, 0,
       [] {
         SetArchivers({{"pkzip", "/opt/pk"}, {"rar", "/opt/rar"}});
       },
       24, "  Unknown archiver rar.  Hit any key  ", 0x47, 0, 0, ""},
      {"no archivers", "x", 10, 0, 0, [] { SetArchivers({}); }, 24, "  No archivers configured.  Hit any key  ", 0x47,
       0, 0, ""},
      {"no protocols", "1yx", 10, 0, 0, [] { SetProtocols({}); }, 24, "  No protocols configured.  Hit any key  ", 0x47,
       1, 0, ""},
      {"no window", "x", 10, 0, 0, [] { od_control.caller_ansi = 0; }, 0, "", 0, 0, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TagSecondAndFourth();
    // Has to come after TagSecondAndFourth, which sets the archivers and protocols itself and
    // would undo the change.
    if (c.setUp) c.setUp();
    FakeArchiver::archiveSize = c.archiveSize;
    FakeArchiver::result = c.archiverResult;
    child.status = c.protocolStatus;
    keys.Type(c.keys);
    DownLoad();
    // No key left over means that the download asked exactly as many questions as the case
    // expects.
    EXPECT_EQ(keys.left(), 0u);
    EXPECT_EQ(FakeArchiver::calls.size(), c.archiverRuns);
    EXPECT_EQ(child.commands.size(), c.protocolRuns);
    if (c.messageRow != 0) {
      ASSERT_FALSE(keys.shots.empty());
      const door::LocalScreen& s = keys.shots.back();
      EXPECT_EQ(Cells(s, c.messageRow, 1, static_cast<int>(c.message.size())), c.message);
      EXPECT_EQ(s.At(c.messageRow, 1).attr, c.attribute);
    }
    // Only the message about the size limit stands on row 23; its request for a key follows on row
    // 24 in the normal colour.
    if (c.messageRow == 23) {
      EXPECT_EQ(Row(keys.shots.back(), 24, 23), "hit any key to continue");
      EXPECT_EQ(keys.shots.back().At(24, 1).attr, 0x07);
    }
    // This case has no screen position to look at, so the message is searched for in everything
    // sent to the caller.
    if (std::string(c.what) == "no window") {
      EXPECT_EQ(Count(AllSent(), "  Error creating Window.  Hit any key  "), 1);
    }
    // Only an archive that should be there and is not is reported missing.
    const bool archiveMissing = std::string(c.what) == "archiver made no archive";
    EXPECT_EQ(Count(AllSent(), "\n\rFailed to delete"), archiveMissing ? 1 : 0) << Printable(sent);
    EXPECT_EQ(FileCounts(), Raised({}));
    EXPECT_EQ(ListCounts(), Raised({}));
    EXPECT_EQ(LogSinceStart(), c.log);
    ExpectCleanedUp();
    Restart();
  }
}

TEST_F(DownloadTest, TransferDirectoryGoneBeforeTheArchiverRuns) {
  TagSecondAndFourth();
  // Runs at the first wait for a key, the archiver question. By then the copies have been made,
  // but DownLoad has not yet changed into the directory. The copies go first because rmdir removes
  // only an empty directory.
  keys.DoAtNextWait([this] {
    for (const char* name : {"f02.ans", "f04.ans"}) unlink((art + "/TMP1.$$$/" + name).c_str());
    rmdir((art + "/TMP1.$$$").c_str());
  });
  keys.Type("1x");
  DownLoad();
  EXPECT_EQ(keys.left(), 0u);
  ASSERT_EQ(keys.shots.size(), 2u);
  EXPECT_EQ(Row(keys.shots[1], 24, 66), "Error changing directory. Murantix cannot continue.  (hit any key)");
  EXPECT_TRUE(FakeArchiver::calls.empty());
  // The clean-up reports what it could not find.
  const std::string& out = AllSent();
  // Both copies are reported in list order and then the archive, each once, although the archiver
  // never ran.
  EXPECT_EQ(Count(out, "\n\rFailed to delete  f02.ans\n\rFailed to delete  f04.ans\n\rFailed to delete ansi_dl.zip"), 1)
      << Printable(out);
  EXPECT_EQ(LogSinceStart(), "\r\n\r\nCould not remove directory TMP1.$$$\r\n");
  EXPECT_EQ(ListCounts(), Raised({}));
  ExpectCleanedUp();
}

// The protocol as a real program run through the shell: its exit status
// decides whether the download counts.
TEST_F(DownloadTest, RealProtocolProgram) {
  // Without a spawner in the drivers the command goes to the real shell instead of the recording
  // child.
  door::drivers().spawner = nullptr;
  // The script notes its arguments and working directory in a file beside itself, then exits with
  // the number found in the status file. It finds both through its own path, as it runs in the
  // transfer directory. The single > starts the notes afresh on each run.
  dir.Write("proto.sh",
            "#!/bin/sh\necho \"$@\" > \"$(dirname \"$0\")/args\"\npwd >> \"$(dirname \"$0\")/args\"\nexit \"$(cat "
            "\"$(dirname \"$0\")/status\")\"\n");
  ASSERT_EQ(chmod((dir / "proto.sh").c_str(), 0755), 0);
  for (const char* status : {"0", "3"}) {
    SCOPED_TRACE(status);
    TagSecondAndFourth();
    // Set on each pass, after the preparation and before DownLoad, so that the second status also
    // comes from the real program.
    door::drivers().spawner = nullptr;
    SetProtocols({{"Script", dir / "proto.sh"}});
    dir.Write("status", status);
    // A failed transfer shows a message that waits for a key, hence the extra x.
    keys.Type(std::string(status) == "0" ? "1y1" : "1y1x");
    DownLoad();
    EXPECT_EQ(keys.left(), 0u);
    EXPECT_EQ(dir.Read("args"), "1 38400 sz ansi_dl.zip\n" + art + "/TMP1.$$$\n");
    if (std::string(status) == "0") {
      EXPECT_EQ(FileCounts(), Raised({1, 3}));
      EXPECT_EQ(LogSinceStart(), "Files downloaded\r\nf02.ans\r\nf04.ans");
    } else {
      EXPECT_EQ(FileCounts(), Raised({}));
      EXPECT_EQ(ListCounts(), Raised({}));
      EXPECT_EQ(LogSinceStart(), "Error with download: Script : file ansi_dl.zip\r\n\r\n");
    }
    ExpectCleanedUp();
    Restart();
  }
}

}  // namespace
}  // namespace door_test
