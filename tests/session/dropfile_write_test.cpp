// Writing the text files back: CHAIN.TXT, SFDOORS.DAT and DOOR.SYS anew with
// the session's values and every other line as read (line ends and line count
// kept); DORINFO, CALLINFO.BBS and DOOR32.SYS left alone; a file that
// cannot be written back left whole, and told.
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <set>

#include "door/drivers/drivers.h"
#include "support/fault_files.h"
#include "tests/session/dropfile_support.h"

namespace dropfile_test {
namespace {

using door_test::DirectoryEntries;

// Makes a file longer than its format calls for; the added texts are numbered, so a lost or
// swapped line shows up in the comparison.
Lines Longer(Lines lines, size_t extra) {
  for (size_t i = 0; i < extra; ++i) lines.push_back("extension " + std::to_string(i));
  return lines;
}

// changed_lines counts from 1. The text of those lines may differ after the rewrite, but their
// line ends are still compared. Without has_security the level is expected to read back as 0.
struct RoundTripCase {
  const char* what;
  const char* file_name;
  Lines lines;
  std::set<size_t> changed_lines;  // lines holding the time or the security level
  bool has_security;
};

const RoundTripCase kRoundTrips[] = {
    {"CHAIN.TXT", "CHAIN.TXT", kChainTxt, {11, 16}, true},
    {"SFDOORS.DAT", "SFDOORS.DAT", kSfdoors, {7, 11}, true},
    {"DOOR.SYS 52 lines", "DOOR.SYS", kDoorSys, {15, 18, 19}, true},
    {"DOOR.SYS 51 lines", "DOOR.SYS", FirstLines(kDoorSys, 51), {15, 18, 19}, true},
    {"DOOR.SYS with extension lines", "DOOR.SYS", Longer(kDoorSys, 3), {15, 18, 19}, true},
    {"DOOR.SYS short form", "DOOR.SYS", kDoorSysShort, {4}, false},
    {"door.sys in lower case", "door.sys", kDoorSys, {15, 18, 19}, true},
};

// Each sample goes through each line ending: read, change, write back, compare line by line with
// the original, then read again to see that the new values are understood. The second read catches
// a value written to a wrong line or in a wrong format, which the comparison skips for changed
// lines.
TEST_F(DropFileTest, RewriteCarriesTheNewValuesAndKeepsEveryOtherLine) {
  for (const RoundTripCase& c : kRoundTrips) {
    for (Ending ending : kEveryEnding) {
      SCOPED_TRACE(std::string(c.what) + ", " + EndingName(ending));
      const std::string original = Join(c.lines, ending);
      cwd_dir.Write(c.file_name, original);
      ResetRecord();
      ASSERT_TRUE(Read());
      const int kind = od_control.drop_file_kind;
      const std::string name = od_control.caller_name;
      // 30 and 77 differ from the samples' 45 and 50, so a value left unwritten shows in the
      // second read.
      od_control.time_left = 30;
      od_control.caller_security = 77;
      door::WriteDoorInfoFiles();

      const Lines before = SplitKeepingEnds(original);
      const Lines after = SplitKeepingEnds(cwd_dir.Read(c.file_name));
      ASSERT_EQ(after.size(), before.size());
      for (size_t i = 0; i < before.size(); ++i) {
        const std::string end_before = before[i].substr(before[i].find_last_not_of("\r\n") + 1);
        const std::string end_after = after[i].substr(after[i].find_last_not_of("\r\n") + 1);
        EXPECT_EQ(end_after, end_before) << "line end of line " << i + 1;
        if (c.changed_lines.count(i + 1) == 0) {
          EXPECT_EQ(after[i], before[i]) << "line " << i + 1;
        }
      }
      // The rewrite must leave nothing beside the drop file, such as a temporary copy.
      EXPECT_EQ(DirectoryEntries(cwd_dir.path()), std::vector<std::string>{c.file_name});

      ResetRecord();
      ASSERT_TRUE(Read());
      EXPECT_EQ(od_control.drop_file_kind, kind);
      EXPECT_EQ(od_control.time_left, 30);
      EXPECT_EQ(od_control.caller_security, c.has_security ? 77 : 0);
      EXPECT_EQ(od_control.caller_name, name);
      // The next round may use another file name, and a leftover file could be the one Read picks.
      ASSERT_EQ(std::remove(c.file_name), 0);
    }
  }
}

TEST_F(DropFileTest, UnchangedSessionWritesTheFileBackByteForByte) {
  const RoundTripCase* cases[] = {&kRoundTrips[0], &kRoundTrips[1], &kRoundTrips[2], &kRoundTrips[5]};
  for (const RoundTripCase* c : cases) {
    SCOPED_TRACE(c->what);
    // Upper-case names and "unlimited" time stay exactly as the BBS wrote them.
    Lines lines = c->lines;
    // The size check leaves out the short form, whose six lines have no index 9.
    if (c->file_name == std::string("DOOR.SYS") && lines.size() > 10) lines[9] = "ADA WEXLER";
    // 9999999 seconds are 166666 minutes, more than a signed 16-bit number holds, so this line
    // survives only if its text is kept.
    if (c->file_name == std::string("CHAIN.TXT")) lines[15] = "9999999.00";
    const std::string original = Join(lines);
    cwd_dir.Write(c->file_name, original);
    ResetRecord();
    ASSERT_TRUE(Read());
    door::WriteDoorInfoFiles();
    EXPECT_EQ(door_test::Printable(cwd_dir.Read(c->file_name)), door_test::Printable(original));
    ASSERT_EQ(std::remove(c->file_name), 0);
  }
}

TEST_F(DropFileTest, ChangedFieldsAreWrittenInTheirFormat) {
  cwd_dir.Write("DOOR.SYS", Join(Replaced(kDoorSys, 20, "NG")));
  ASSERT_TRUE(Read());
  od_control.caller_ansi = 1;
  od_control.caller_rip = 1;
  od_control.serial_port = 1;
  od_control.bbs_node = 9;
  od_control.time_left = 10;
  door::WriteDoorInfoFiles();
  Lines lines = SplitKeepingEnds(cwd_dir.Read("DOOR.SYS"));
  EXPECT_EQ(lines[0], "COM2:\r\n");
  EXPECT_EQ(lines[3], "9\r\n");
  EXPECT_EQ(lines[17], "600\r\n");
  EXPECT_EQ(lines[18], "10\r\n");
  // With both caller_ansi and caller_rip set, RIP is the word written.
  EXPECT_EQ(lines[19], "RIP\r\n");

  ResetRecord();
  cwd_dir.Write("CHAIN.TXT", Join(kChainTxt));
  // Removed before the read, so that CHAIN.TXT is the only drop file to find.
  ASSERT_EQ(std::remove("DOOR.SYS"), 0);
  ASSERT_TRUE(Read());
  od_control.caller_bps = 0;
  od_control.caller_ansi = 0;
  door::WriteDoorInfoFiles();
  lines = SplitKeepingEnds(cwd_dir.Read("CHAIN.TXT"));
  EXPECT_EQ(lines[13], "0\r\n");
  // A speed of 0 is written as KB in place of the number; the sample had 38400 here.
  EXPECT_EQ(lines[19], "KB\r\n");

  ResetRecord();
  cwd_dir.Write("SFDOORS.DAT", Join(kSfdoors));
  ASSERT_EQ(std::remove("CHAIN.TXT"), 0);
  ASSERT_TRUE(Read());
  od_control.sysop_next = 1;
  od_control.caller_ansi = 0;
  door::WriteDoorInfoFiles();
  lines = SplitKeepingEnds(cwd_dir.Read("SFDOORS.DAT"));
  EXPECT_EQ(lines[9], "FALSE\r\n");
  EXPECT_EQ(lines[16], "TRUE\r\n");
}

TEST_F(DropFileTest, MixedLineEndsAreKeptLineByLine) {
  // Six lines make the short form, with CR LF and LF mixed and no end after the S. Only the fourth
  // line changes, from 45 to 5, and it must keep its own CR LF.
  const std::string original = "Ada Wexler\r\n1\n38400\r\n45\nG\r\nS";
  cwd_dir.Write("DOOR.SYS", original);
  ASSERT_TRUE(Read());
  od_control.time_left = 5;
  door::WriteDoorInfoFiles();
  EXPECT_EQ(door_test::Printable(cwd_dir.Read("DOOR.SYS")),
            door_test::Printable("Ada Wexler\r\n1\n38400\r\n5\nG\r\nS"));
}

TEST_F(DropFileTest, DorinfoCallinfoAndDoor32AreNeverRewritten) {
  const struct {
    const char* file;
    Lines lines;
  } cases[] = {{"DORINFO1.DEF", kDorinfo}, {"CALLINFO.BBS", kCallinfo}, {"DOOR32.SYS", kDoor32}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string original = Join(c.lines);
    cwd_dir.Write(c.file, original);
    ResetRecord();
    ASSERT_TRUE(Read());
    // Both values differ from those in the samples, so a rewrite would show as a changed file.
    od_control.time_left = 1;
    od_control.caller_security = 1;
    door::WriteDoorInfoFiles();
    EXPECT_EQ(cwd_dir.Read(c.file), original);
    ASSERT_EQ(std::remove(c.file), 0);
  }
}

TEST_F(DropFileTest, RewriteKeepsTheFileMode) {
  cwd_dir.Write("DOOR.SYS", Join(kDoorSys));
  // A rewrite that puts a new file in place has to carry the mode over, or the umask would decide
  // it. 0640 is unlike the usual 0644, so a default mode would be noticed.
  ASSERT_EQ(::chmod("DOOR.SYS", 0640), 0);
  ASSERT_TRUE(Read());
  od_control.time_left = 3;
  door::WriteDoorInfoFiles();
  struct stat st {};
  ASSERT_EQ(::stat("DOOR.SYS", &st), 0);
  // The mask drops the file type bits and keeps the permission bits.
  EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST_F(DropFileTest, FilesAreWrittenOncePerSession) {
  cwd_dir.Write("CHAIN.TXT", Join(kChainTxt));
  ASSERT_TRUE(Read());
  od_control.time_left = 3;
  door::WriteDoorInfoFiles();
  // Stands for the BBS reusing the file after the door has written it; the second call must not
  // put the old session's lines back.
  cwd_dir.Write("CHAIN.TXT", "replaced by the BBS\r\n");
  door::WriteDoorInfoFiles();
  EXPECT_EQ(cwd_dir.Read("CHAIN.TXT"), "replaced by the BBS\r\n");
}

TEST_F(DropFileTest, LocalSessionWritesNothing) {
  // Twelve lines are too few for this format, so Read refuses the file; the kind is then set to
  // local by hand.
  cwd_dir.Write("CHAIN.TXT", Join(FirstLines(kChainTxt, 12)));
  EXPECT_FALSE(Read());
  od_control.drop_file_kind = kDropLocal;
  door::WriteDoorInfoFiles();
  EXPECT_EQ(cwd_dir.Read("CHAIN.TXT"), Join(FirstLines(kChainTxt, 12)));
}

TEST_F(DropFileTest, FileThatCannotBeRewrittenIsSkipped) {
  {
    door_test::TempDir gone;
    gone.Write("DOOR.SYS", Join(kDoorSys));
    SetDropFilePath(gone / "DOOR.SYS");
    ASSERT_TRUE(Read());
    ASSERT_EQ(std::remove((gone / "DOOR.SYS").c_str()), 0);
    ASSERT_EQ(::rmdir(gone.path().c_str()), 0);
    od_control.time_left = 3;
    door::WriteDoorInfoFiles();  // the directory is gone: nothing written
    struct stat st {};
    EXPECT_NE(::stat(gone.path().c_str(), &st), 0);
  }
  // Must come before the file is written, so that the file belongs to the same user who rewrites
  // it. The scope lasts to the end of the test, and the checks below run unprivileged too.
  UnprivilegedScope unprivileged({cwd_dir.path(), dir.path()});
  ASSERT_EQ(unprivileged.why_not(), "");
  dir.Write("DOOR.SYS", Join(kDoorSys));
  SetDropFilePath(dir / "DOOR.SYS");
  ASSERT_TRUE(Read());
  // Without write permission on the directory no file can be created or renamed in it, even though
  // DOOR.SYS itself stays writable.
  ASSERT_EQ(::chmod(dir.path().c_str(), 0555), 0);
  od_control.time_left = 3;
  door::WriteDoorInfoFiles();
  ::chmod(dir.path().c_str(), 0755);
  EXPECT_EQ(dir.Read("DOOR.SYS"), Join(kDoorSys));
  EXPECT_EQ(DirectoryEntries(dir.path()), std::vector<std::string>{"DOOR.SYS"});
}

// A file found in the current directory is written back there, even when
// the program has moved on to another directory by the end (the art
// directory, when the caller's carrier goes).
TEST_F(DropFileTest, AFileFoundInTheStartDirectoryIsWrittenBackThere) {
  cwd_dir.Write("DORINFO1.DEF", Join(kDorinfo));
  // 2400 bytes of one value are enough to be taken as the kind checked below. The test then asks
  // only that the size stays and some byte changes, not where the time is stored.
  const std::string exitinfo(2400, '\x11');
  cwd_dir.Write("EXITINFO.BBS", exitinfo);
  ASSERT_TRUE(Read());
  ASSERT_EQ(od_control.drop_file_kind, kDropExitinfoRa2);
  od_control.time_left = 7;
  // Moves away between reading and writing. A file name kept relative would now resolve inside
  // dir, which is why dir must still be empty afterwards.
  ASSERT_EQ(::chdir(dir.path().c_str()), 0);
  door::WriteDoorInfoFiles();
  ASSERT_EQ(::chdir(cwd_dir.path().c_str()), 0);
  EXPECT_EQ(DirectoryEntries(dir.path()), std::vector<std::string>{});
  const std::string written = cwd_dir.Read("EXITINFO.BBS");
  EXPECT_EQ(written.size(), exitinfo.size());
  EXPECT_NE(written, exitinfo);

  cwd_dir.Write("DOOR.SYS", Join(kDoorSys));
  // DORINFO1.DEF is still there. The stamp 100 seconds ahead makes DOOR.SYS clearly newer than it,
  // where two files written within the same second could tie.
  Stamp("DOOR.SYS", std::time(nullptr) + 100);
  ::remove("EXITINFO.BBS");
  ResetRecord();
  ASSERT_TRUE(Read());
  ASSERT_EQ(od_control.drop_file_kind, kDropDoorSys);
  od_control.time_left = 7;
  ASSERT_EQ(::chdir(dir.path().c_str()), 0);
  door::WriteDoorInfoFiles();
  ASSERT_EQ(::chdir(cwd_dir.path().c_str()), 0);
  EXPECT_EQ(DirectoryEntries(dir.path()), std::vector<std::string>{});
  EXPECT_EQ(SplitKeepingEnds(cwd_dir.Read("DOOR.SYS"))[18], "7\r\n");
}

// The log hook is a plain function with no object to write to, so the text gathers in this shared
// string. WriteBackThrough clears it before each use.
std::string& LoggedTexts() {
  static std::string texts;
  return texts;
}

void KeepLogged(const char* text) { LoggedTexts() += text; }

// What a write-back with the file-system driver in force told.
struct Told {
  std::string log;
  std::string stderr_text;
};

// Needs a successful Read first, since the write-back works from that session's record. The driver
// stays the caller's and is taken out again before returning, because the caller's object may end
// soon after. The hook stays in the record until the next reset.
Told WriteBackThrough(door::FileSystem* files) {
  LoggedTexts().clear();
  od_control.activity_log_hook = KeepLogged;
  door::drivers().files = files;
  ::testing::internal::CaptureStderr();
  door::WriteDoorInfoFiles();
  Told told;
  told.stderr_text = ::testing::internal::GetCapturedStderr();
  door::drivers().files = nullptr;
  told.log = LoggedTexts();
  return told;
}

// Every call of the rewrite failing in turn (a full disk, a failing disk),
// for a text drop file and for EXITINFO.BBS, whose old tail is copied on.
TEST_F(DropFileTest, AWriteBackThatFailsLeavesTheFileWholeAndIsTold) {
  const struct {
    const char* name;
    const char* text_file;
    Lines lines;
    bool exitinfo;
  } cases[] = {{"DOOR.SYS", "DOOR.SYS", kDoorSys, false}, {"EXITINFO.BBS", "DORINFO1.DEF", kDorinfo, true}};
  for (const auto& c : cases) {
    for (door_test::FaultKind kind : {door_test::FaultKind::kNoSpace, door_test::FaultKind::kIoError}) {
      const std::string reason = std::strerror(kind == door_test::FaultKind::kNoSpace ? ENOSPC : EIO);
      // The fault moves one call further each round until it no longer fires. If a rewrite made 7
      // calls, the round with at = 8 would run without a fault, have to succeed, and end the loop.
      bool fired = true;
      int failures = 0;
      for (long at = 1; fired; ++at) {
        SCOPED_TRACE(std::string(c.name) + ", " + door_test::FaultKindName(kind) + " at call " + std::to_string(at));
        const std::string original = c.exitinfo ? std::string(2400, '\x11') : Join(c.lines);
        // Written afresh each round, because the round before may have replaced the file.
        cwd_dir.Write(c.text_file, Join(c.lines));
        if (c.exitinfo) cwd_dir.Write("EXITINFO.BBS", original);
        ResetRecord();
        ASSERT_TRUE(Read());
        od_control.time_left = 3;
        door_test::FaultyFiles files(kind, at);
        const Told told = WriteBackThrough(&files);
        fired = files.Fired();
        const std::string path = cwd_dir / c.name;
        // Either the new file is in place and nothing is told (a fault in
        // closing the old one after reading it harms nothing), or the old one
        // is, whole, and the sysop is told why.
        const bool written = cwd_dir.Read(c.name) != original;
        EXPECT_TRUE(written || fired) << "not written back without a fault";
        if (written) {
          EXPECT_EQ(told.log, "") << files.FiredCall();
          EXPECT_EQ(told.stderr_text, "") << files.FiredCall();
          continue;
        }
        ++failures;
        EXPECT_EQ(told.log, "\nCould not write back " + path + ": " + reason + "\n") << files.FiredCall();
        // rfind with position 0 matches only at the very start, so the message must begin this way
        // while its ending stays free. The newline count below holds it to a single line.
        EXPECT_EQ(told.stderr_text.rfind("Door kit: cannot write the drop file " + path + " back (" + reason + ")", 0),
                  0u)
            << told.stderr_text;
        EXPECT_EQ(std::count(told.stderr_text.begin(), told.stderr_text.end(), '\n'), 1) << told.stderr_text;
        std::vector<std::string> left = DirectoryEntries(cwd_dir.path());
        std::vector<std::string> expected = {c.text_file};
        // An EXITINFO.BBS round has its companion DORINFO1.DEF in the directory too, so both are
        // expected and nothing more.
        if (c.exitinfo) expected = {c.text_file, "EXITINFO.BBS"};
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(left, expected) << "something was left beside the drop file";
      }
      // Guards against a loop that proves nothing: if the rewrite went past the driver, no fault
      // would fire and the first round would end it.
      EXPECT_GT(failures, 2) << "the rewrite failed at too few of its calls";
      std::remove(c.text_file);
      std::remove("EXITINFO.BBS");
    }
  }
}

// Without a hook the kit logs nothing; standard error still names the file.
TEST_F(DropFileTest, AFailedWriteBackWithoutALogIsToldOnStandardError) {
  // A directory of its own, since it is removed below and the fixture's must last until TearDown.
  door_test::TempDir gone;
  gone.Write("DOOR.SYS", Join(kDoorSys));
  SetDropFilePath(gone / "DOOR.SYS");
  ASSERT_TRUE(Read());
  ASSERT_EQ(std::remove((gone / "DOOR.SYS").c_str()), 0);
  ASSERT_EQ(::rmdir(gone.path().c_str()), 0);
  ::testing::internal::CaptureStderr();
  door::WriteDoorInfoFiles();
  const std::string told = ::testing::internal::GetCapturedStderr();
  // With the directory gone, the reason told must be the text for ENOENT, next to the full path of
  // the file.
  EXPECT_NE(told.find((gone / "DOOR.SYS") + " back (" + std::strerror(ENOENT) + ")"), std::string::npos) << told;
}

}  // namespace
}  // namespace dropfile_test
