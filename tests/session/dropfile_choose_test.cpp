// Choosing the door information file: the node's DORINFO name, a file or a
// directory named by drop_file_path, the search order of the directories, the
// newest candidate winning with ties going to the earlier name, lower-case
// names.
#include <sys/stat.h>

#include "door/session/dropfile_internal.h"
#include "tests/session/dropfile_support.h"

namespace dropfile_test {
namespace {

using door::dropfile::NodeDorinfoName;

// These tests put door information files into temporary directories, set their modification times
// and have Read() choose one, then tell from the drop_file_kind or caller name in od_control which
// file was taken. The first three tests call the naming, format and time stamp helpers directly.
// Those built on DropFileTest run inside cwd_dir, so a bare file name means the current directory,
// and SetDropFilePath must follow ResetRecord, which clears the path. Where time must not decide,
// the losing file is often stamped newer, so a plain newest-first choice would fail.
constexpr time_t kTime = 1700000000;  // an even second

TEST(DropFileNodeName, NodeGivesItsDorinfoName) {
  // One character stands for the node: digits up to 9, then letters, so node 10 gives A and node
  // 35 gives Z. From 36 on no character is left and the name falls back to DORINFO1.DEF.
  const struct {
    uint16_t node;
    const char* name;
  } cases[] = {{0, "DORINFO0.DEF"}, {3, "DORINFO3.DEF"},  {9, "DORINFO9.DEF"},  {10, "DORINFOA.DEF"},
               {12, "DORINFOC.DEF"}, {35, "DORINFOZ.DEF"}, {36, "DORINFO1.DEF"}, {40, "DORINFO1.DEF"},
               {65535, "DORINFO1.DEF"}};
  for (const auto& c : cases) EXPECT_EQ(NodeDorinfoName(c.node), c.name) << c.node;
}

// Only the end of the path counts, in either case: MYDOOR.SYS passes as DOOR.SYS because it ends
// that way. DORINFO.DEF lacks the node character, and EXITINFO.BBS is no format of its own here,
// so both give nullopt.
TEST(DropFileNamedFormat, NamedFileIsToldByItsName) {
  using door::dropfile::Format;
  using door::dropfile::FormatOfNamedFile;
  EXPECT_EQ(FormatOfNamedFile("/bbs/node2/DORINFO2.DEF"), Format::kDorinfo);
  EXPECT_EQ(FormatOfNamedFile("dorinfoz.def"), Format::kDorinfo);
  EXPECT_EQ(FormatOfNamedFile("/x/chain.txt"), Format::kChainTxt);
  EXPECT_EQ(FormatOfNamedFile("/x/SfDoors.Dat"), Format::kSfdoors);
  EXPECT_EQ(FormatOfNamedFile("/x/MYDOOR.SYS"), Format::kDoorSys);
  EXPECT_EQ(FormatOfNamedFile("/x/callinfo.bbs"), Format::kCallinfo);
  EXPECT_EQ(FormatOfNamedFile("/x/door32.sys"), Format::kDoor32);
  EXPECT_EQ(FormatOfNamedFile("/x/DORINFO.DEF"), std::nullopt);
  EXPECT_EQ(FormatOfNamedFile("/x/EXITINFO.BBS"), std::nullopt);
  EXPECT_EQ(FormatOfNamedFile(""), std::nullopt);
}

TEST(DropFileStamp, StampsWithinOneDosTwoSecondStepAreEqual) {
  using door::dropfile::DosTimeStamp;
  // DOS keeps seconds in steps of two. As kTime is even, kTime and kTime + 1 share a step and
  // kTime + 2 starts the next; an odd kTime would break both checks.
  EXPECT_EQ(DosTimeStamp(kTime), DosTimeStamp(kTime + 1));
  EXPECT_LT(DosTimeStamp(kTime + 1), DosTimeStamp(kTime + 2));
  EXPECT_LT(DosTimeStamp(kTime), DosTimeStamp(kTime + 86400 * 400));
  EXPECT_EQ(DosTimeStamp(0), DosTimeStamp(100));  // before 1980: the earliest DOS stamp
}

TEST_F(DropFileTest, NothingAnywhereIsUnreadable) {
  EXPECT_FALSE(Read());
  SetDropFilePath(dir.path());
  EXPECT_FALSE(Read());
  // A full file name that does not exist ends in the same failure as an empty directory, since the
  // current directory holds nothing to fall back on.
  SetDropFilePath(dir / "DOOR.SYS");
  EXPECT_FALSE(Read());
}

TEST_F(DropFileTest, NodeDorinfoNamesAreLookedFor) {
  const struct {
    uint16_t node;
    const char* file;
  } cases[] = {{3, "DORINFO3.DEF"}, {12, "DORINFOC.DEF"}, {40, "DORINFO1.DEF"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    ResetRecord(c.node);
    cwd_dir.Write(c.file, Join(Replaced(kDorinfo, 7, "NODE")));
    ASSERT_TRUE(Read());
    EXPECT_EQ(od_control.caller_name, std::string("Node Wexler"));
    ASSERT_EQ(std::remove(c.file), 0);
  }
}

// The node's own file is preferred before any times are compared: DORINFO1.DEF is 100 seconds
// newer and still loses.
TEST_F(DropFileTest, NodeFileWinsOverANewerDorinfo1) {
  ResetRecord(3);
  cwd_dir.Write("DORINFO3.DEF", Join(Replaced(kDorinfo, 7, "THREE")));
  cwd_dir.Write("DORINFO1.DEF", Join(Replaced(kDorinfo, 7, "ONE")));
  Stamp("DORINFO3.DEF", kTime);
  Stamp("DORINFO1.DEF", kTime + 100);
  ASSERT_TRUE(Read());
  EXPECT_EQ(od_control.caller_name, std::string("Three Wexler"));
}

TEST_F(DropFileTest, NodeWithoutItsFileTakesDorinfo1) {
  ResetRecord(3);
  cwd_dir.Write("DORINFO1.DEF", Join(Replaced(kDorinfo, 7, "ONE")));
  ASSERT_TRUE(Read());
  EXPECT_EQ(od_control.caller_name, std::string("One Wexler"));
}

struct NewestCase {
  const char* what;
  time_t dorinfo_time;
  time_t doorsys_time;
  time_t door32_time;
  int kind;
};

// The three files stay in place and only their stamps change from case to case. On equal stamps
// DORINFO1.DEF comes before DOOR.SYS, and DOOR.SYS before DOOR32.SYS. One second apart, kTime
// against kTime + 1, is still a tie, so DORINFO1.DEF wins although it is older.
TEST_F(DropFileTest, NewestCandidateWinsAndTiesGoToTheTableOrder) {
  const NewestCase cases[] = {
      {"DOOR.SYS newer", kTime, kTime + 2, kTime - 10, kDropDoorSys},
      {"DORINFO1.DEF newer", kTime + 2, kTime, kTime - 10, kDropDorinfo},
      {"equal stamps", kTime, kTime, kTime, kDropDorinfo},
      {"one second apart in one DOS step", kTime, kTime + 1, kTime + 1, kDropDorinfo},
      {"DOOR32.SYS newest", kTime, kTime, kTime + 2, kDropDoor32},
      {"DOOR32.SYS ties with DOOR.SYS", kTime - 10, kTime, kTime, kDropDoorSys},
  };
  cwd_dir.Write("DORINFO1.DEF", Join(kDorinfo));
  cwd_dir.Write("DOOR.SYS", Join(kDoorSys));
  cwd_dir.Write("DOOR32.SYS", Join(kDoor32));
  for (const NewestCase& c : cases) {
    SCOPED_TRACE(c.what);
    ResetRecord();
    Stamp("DORINFO1.DEF", c.dorinfo_time);
    Stamp("DOOR.SYS", c.doorsys_time);
    Stamp("DOOR32.SYS", c.door32_time);
    ASSERT_TRUE(Read());
    EXPECT_EQ(od_control.drop_file_kind, c.kind);
  }
}

TEST_F(DropFileTest, LowerCaseNamesAreFound) {
  const struct {
    const char* file;
    Lines lines;
    int kind;
  } cases[] = {{"dorinfo1.def", kDorinfo, kDropDorinfo}, {"chain.txt", kChainTxt, kDropChainTxt},
               {"sfdoors.dat", kSfdoors, kDropSfdoors},  {"door.sys", kDoorSys, kDropDoorSys},
               {"callinfo.bbs", kCallinfo, kDropCallinfo}, {"door32.sys", kDoor32, kDropDoor32}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    ResetRecord();
    cwd_dir.Write(c.file, Join(c.lines, Ending::kLf));
    ASSERT_TRUE(Read());
    EXPECT_EQ(od_control.drop_file_kind, c.kind);
    // A file left behind would compete with the next one. Both are written moments apart, so their
    // stamps could tie and the earlier name would win.
    ASSERT_EQ(std::remove(c.file), 0);
  }
}

TEST_F(DropFileTest, DirectoryNamedByDropFilePathIsSearchedFirst) {
  cwd_dir.Write("DORINFO1.DEF", Join(kDorinfo));
  dir.Write("DOOR.SYS", Join(kDoorSys));
  // The file in the current directory is the newer one, so only the order of the directories can
  // make DOOR.SYS win.
  Stamp(cwd_dir / "DORINFO1.DEF", kTime + 100);
  Stamp(dir / "DOOR.SYS", kTime);
  SetDropFilePath(dir.path());
  ASSERT_TRUE(Read());
  EXPECT_EQ(od_control.drop_file_kind, kDropDoorSys);
  SetDropFilePath(dir.path() + "/");
  ASSERT_TRUE(Read());
  EXPECT_EQ(od_control.drop_file_kind, kDropDoorSys);
}

TEST_F(DropFileTest, EmptyDirectoryFallsBackToTheCurrentOne) {
  cwd_dir.Write("DORINFO1.DEF", Join(kDorinfo));
  SetDropFilePath(dir.path());
  ASSERT_TRUE(Read());
  EXPECT_EQ(od_control.drop_file_kind, kDropDorinfo);
}

TEST_F(DropFileTest, NamedFileIsReadWhateverTheDirectoryHolds) {
  dir.Write("DORINFO1.DEF", Join(kDorinfo));
  // The name is not plain DOOR.SYS but ends in it, which is enough for a named file. The newer
  // DORINFO1.DEF beside it must not be considered.
  dir.Write("node7.door.sys", Join(kDoorSys));
  Stamp(dir / "DORINFO1.DEF", kTime + 100);
  Stamp(dir / "node7.door.sys", kTime);
  SetDropFilePath(dir / "node7.door.sys");
  ASSERT_TRUE(Read());
  EXPECT_EQ(od_control.drop_file_kind, kDropDoorSys);

  ResetRecord();
  // The record is back at node 1, so this shows that a named DORINFO file need not belong to the
  // current node.
  dir.Write("dorinfo9.def", Join(Replaced(kDorinfo, 7, "NINE")));
  SetDropFilePath(dir / "dorinfo9.def");
  ASSERT_TRUE(Read());
  EXPECT_EQ(od_control.caller_name, std::string("Nine Wexler"));
}

// README matches no known format, so its path is searched like a directory. Nothing can be found
// under a plain file, and the search moves on to the current directory.
TEST_F(DropFileTest, NamedFileOfAnotherNameIsTakenAsADirectory) {
  dir.Write("README", "x");
  cwd_dir.Write("CHAIN.TXT", Join(kChainTxt));
  SetDropFilePath(dir / "README");
  ASSERT_TRUE(Read());
  EXPECT_EQ(od_control.drop_file_kind, kDropChainTxt);
}

TEST_F(DropFileTest, EnvironmentDirectoriesFollowTheCurrentOneInOrder) {
  // The RA directory stays empty and PCB is set to an empty string; the search has to pass over
  // both to reach the later variables.
  door_test::TempDir ra, quick, bbs;
  quick.Write("SFDOORS.DAT", Join(kSfdoors));
  bbs.Write("CHAIN.TXT", Join(kChainTxt));
  ::setenv("RA", ra.path().c_str(), 1);
  ::setenv("QUICK", quick.path().c_str(), 1);
  ::setenv("PCB", "", 1);
  ::setenv("BBS", bbs.path().c_str(), 1);
  ASSERT_TRUE(Read());
  EXPECT_EQ(od_control.drop_file_kind, kDropSfdoors);

  ::unsetenv("QUICK");
  ASSERT_TRUE(Read());
  EXPECT_EQ(od_control.drop_file_kind, kDropChainTxt);

  // BBS still points at a usable CHAIN.TXT, so this file wins only because the current directory
  // is searched before the environment's.
  cwd_dir.Write("CALLINFO.BBS", Join(kCallinfo));
  ASSERT_TRUE(Read());
  EXPECT_EQ(od_control.drop_file_kind, kDropCallinfo);
}

TEST_F(DropFileTest, DirectoriesAndOtherNonFilesAreNotCandidates) {
  ASSERT_EQ(::mkdir("DOOR.SYS", 0755), 0);
  // Opening a FIFO for reading blocks while nobody writes to it, so a search that simply opened
  // each candidate would hang here. Naming the FIFO in drop_file_path below must fail as well.
  ASSERT_EQ(::mkfifo("CHAIN.TXT", 0644), 0);
  EXPECT_FALSE(Read());
  SetDropFilePath(cwd_dir / "CHAIN.TXT");
  EXPECT_FALSE(Read());
}

TEST_F(DropFileTest, UnreadableDirectoryIsPassedOver) {
  UnprivilegedScope unprivileged({cwd_dir.path(), dir.path()});
  // If root could not be given up, the modes set below would not bind, so the test stops here with
  // the reason.
  ASSERT_EQ(unprivileged.why_not(), "");
  dir.Write("DOOR.SYS", Join(kDoorSys));
  cwd_dir.Write("DORINFO1.DEF", Join(kDorinfo));
  ASSERT_EQ(::chmod(dir.path().c_str(), 0), 0);
  SetDropFilePath(dir.path());
  // The result is kept and the mode restored before anything is asserted, because a failing ASSERT
  // returns at once and would leave a directory that an ordinary user cannot clean up.
  const bool read = Read();
  ::chmod(dir.path().c_str(), 0755);
  ASSERT_TRUE(read);
  EXPECT_EQ(od_control.drop_file_kind, kDropDorinfo);
}

TEST_F(DropFileTest, UnreadableFileIsPassedOver) {
  UnprivilegedScope unprivileged({cwd_dir.path()});
  ASSERT_EQ(unprivileged.why_not(), "");
  cwd_dir.Write("DORINFO1.DEF", Join(kDorinfo));
  cwd_dir.Write("DOOR.SYS", Join(kDoorSys));
  // DOOR.SYS is the newest, and its time can be read even at mode 0, so it would be chosen if
  // being unreadable did not rule it out.
  Stamp("DOOR.SYS", kTime + 100);
  Stamp("DORINFO1.DEF", kTime);
  ASSERT_EQ(::chmod("DOOR.SYS", 0), 0);
  ASSERT_TRUE(Read());
  EXPECT_EQ(od_control.drop_file_kind, kDropDorinfo);
}

}  // namespace
}  // namespace dropfile_test
