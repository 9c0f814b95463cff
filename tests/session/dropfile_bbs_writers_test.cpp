// Drop files as BBS packages write them on Linux: DOOR.SYS first lines
// without the colon and with two-digit ports, stored lines far longer than a
// DOS line, CR-only and mixed line ends; and the session that follows one,
// from od_init to the rewrite at od_exit.
#include <algorithm>

#include "tests/session/dropfile_support.h"

namespace dropfile_test {
namespace {

using door_test::Printable;

// Each filler line carries its own number, counted from 1: a 52-line file padded to 54 gains "more
// 53" and "more 54". A list that is already long enough comes back unchanged.
Lines WithLinesAfter(Lines lines, size_t total) {
  while (lines.size() < total) lines.push_back("more " + std::to_string(lines.size() + 1));
  return lines;
}

struct FormCase {
  const char* what;
  Lines lines;
  Expected expected;
};

// Fields: name, bps, serial_port, security, ansi, rip, time_left, kind, node.
const FormCase kDoorSysForms[] = {
    {"COM2 without the colon", Replaced(kDoorSys, 1, "COM2"), {"Ada Wexler", 38400, 1, 50, 1, 0, 45, kDropDoorSys, 2}},
    {"com2: in lower case", Replaced(kDoorSys, 1, "com2:"), {"Ada Wexler", 38400, 1, 50, 1, 0, 45, kDropDoorSys, 2}},
    {"COM10 without the colon", Replaced(kDoorSys, 1, "COM10"),
     {"Ada Wexler", 38400, 9, 50, 1, 0, 45, kDropDoorSys, 2}},
    {"COM12: with the colon", Replaced(kDoorSys, 1, "COM12:"),
     {"Ada Wexler", 38400, 11, 50, 1, 0, 45, kDropDoorSys, 2}},
    {"COM0 without the colon is local", Replaced(kDoorSys, 1, "COM0"),
     {"Ada Wexler", 0, -1, 50, 1, 0, 45, kDropDoorSys, 2}},
    {"COM2 with extension lines", WithLinesAfter(Replaced(kDoorSys, 1, "COM2"), 54),
     {"Ada Wexler", 38400, 1, 50, 1, 0, 45, kDropDoorSysExt, 2}},
    // No port on the first line: the length alone tells the 52-line form.
    {"empty port line, 52 lines", Replaced(kDoorSys, 1, ""), {"Ada Wexler", 38400, 0, 50, 1, 0, 45, kDropDoorSys, 2}},
    {"port line TELNET, 20 lines", Replaced(Replaced(FirstLines(kDoorSys, 20), 1, "TELNET"), 5, "N"),
     {"Ada Wexler", 38400, 0, 50, 1, 0, 45, kDropDoorSys, 2}},
    {"short form", kDoorSysShort, {"Ada Wexler", 38400, 0, 0, 1, 0, 45, kDropDoorSysShort, 1}},
    {"short form of 19 lines", WithLinesAfter(kDoorSysShort, 19),
     {"Ada Wexler", 38400, 0, 0, 1, 0, 45, kDropDoorSysShort, 1}},
    {"short form for a caller named Com", Replaced(kDoorSysShort, 1, "COM PORTER"),
     {"Com Porter", 38400, 0, 0, 1, 0, 45, kDropDoorSysShort, 1}},
};

TEST_F(DropFileTest, DoorSysFormIsToldByThePortLineOrTheLength) {
  // Ports count from 0, so COM2 is read as 1 and COM12: as 11. COM0 gives -1 and a speed of 0,
  // which marks a local session, while a first line that names no port gives 0 and keeps the
  // speed.
  for (const FormCase& c : kDoorSysForms) {
    SCOPED_TRACE(c.what);
    ResetRecord();
    cwd_dir.Write("DOOR.SYS", Join(c.lines));
    ASSERT_TRUE(Read());
    ExpectFields(c.expected);
  }
}

TEST_F(DropFileTest, DoorSysWithoutTheColonIsWrittenBackInItsOwnForm) {
  const Lines lines = Replaced(kDoorSys, 1, "COM2");
  cwd_dir.Write("DOOR.SYS", Join(lines));
  ASSERT_TRUE(Read());
  od_control.time_left = 30;
  od_control.serial_port = 2;
  door::WriteDoorInfoFiles();
  Lines expected = Replaced(Replaced(Replaced(lines, 18, "1800"), 19, "30"), 1, "COM3");
  EXPECT_EQ(Printable(cwd_dir.Read("DOOR.SYS")), Printable(Join(expected)));
}

// However the kind is changed after reading, a file is written back only in
// the layout it was read in.
TEST_F(DropFileTest, FileIsNeverRewrittenInAnotherForm) {
  const struct {
    const char* what;
    Lines lines;
    int kind_at_exit;
  } cases[] = {
      {"52-line form taken for the short form", kDoorSys, kDropDoorSysShort},
      {"52-line form taken as extended", kDoorSys, kDropDoorSysExt},
      {"short form taken for the 52-line form", kDoorSysShort, kDropDoorSys},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ResetRecord();
    const std::string original = Join(c.lines);
    cwd_dir.Write("DOOR.SYS", original);
    ASSERT_TRUE(Read());
    od_control.drop_file_kind = static_cast<uint8_t>(c.kind_at_exit);
    // The time and the name are changed as well, so a rewrite in either layout would differ from
    // the original.
    od_control.time_left = 3;
    od_control.caller_name[0] = 'X';
    door::WriteDoorInfoFiles();
    EXPECT_EQ(Printable(cwd_dir.Read("DOOR.SYS")), Printable(original));
  }
}

// Stored lines of each rewritten format, as a Linux BBS fills them.
struct LongLineCase {
  const char* file_name;
  Lines lines;
  std::vector<size_t> long_lines;  // a path, a line of kLineMax characters, an interpreted line
  std::vector<size_t> time_lines;  // rewritten with the new time
};

const std::string kLinuxPath = "/srv/bbs.d/murantix/nodes/node-01/doors/gallery/data/users/" + std::string(45, 'p');

Lines WithLongLines(const LongLineCase& c, size_t longest) {
  Lines lines = c.lines;
  // The line numbers in the table count from 1 and the list from 0. at() throws if a row names a
  // line its file does not have.
  lines.at(c.long_lines[0] - 1) = kLinuxPath;
  lines.at(c.long_lines[1] - 1) = std::string(longest, 'L');
  // This text is added to the line, not put in its place, so the value at the front can still be
  // read. The words behind 300 blanks show whether the writer kept the whole line or only the part
  // that was interpreted.
  lines.at(c.long_lines[2] - 1) += std::string(300, ' ') + "kept after the blanks";
  return lines;
}

const LongLineCase kLongLineCases[] = {
    {"DOOR.SYS", kDoorSys, {33, 50, 10}, {18, 19}},
    {"CHAIN.TXT", kChainTxt, {17, 22, 3}, {16}},
    {"SFDOORS.DAT", kSfdoors, {9, 32, 2}, {7}},
};

TEST_F(DropFileTest, StoredLinesAreWrittenBackWholeUpToTheLineLimit) {
  // The fixed part has 59 characters and the padding 45; the check catches an edit that changes
  // the length.
  ASSERT_EQ(kLinuxPath.size(), 104u);
  for (const LongLineCase& c : kLongLineCases) {
    for (Ending ending : {Ending::kCrLf, Ending::kCr}) {
      SCOPED_TRACE(std::string(c.file_name) + ", " + EndingName(ending));
      ResetRecord();
      // 4096 is the longest line that is still kept whole; the next test goes one character over.
      const Lines lines = WithLongLines(c, 4096);
      cwd_dir.Write(c.file_name, Join(lines, ending));
      ASSERT_TRUE(Read());
      EXPECT_EQ(od_control.caller_name, std::string("Ada Wexler"));
      od_control.time_left = 30;
      door::WriteDoorInfoFiles();
      const Lines after = SplitKeepingEnds(cwd_dir.Read(c.file_name));
      // The counts must agree before the loop, since it indexes after by the lines of the
      // original.
      ASSERT_EQ(after.size(), lines.size());
      for (size_t i = 0; i < lines.size(); ++i) {
        // The time lines hold the new value and are left out; every other line must match to the
        // byte, its line end included.
        const bool time = std::find(c.time_lines.begin(), c.time_lines.end(), i + 1) != c.time_lines.end();
        if (!time) {
          EXPECT_EQ(after[i], lines[i] + EndOfLine(ending, i)) << "line " << i + 1;
        }
      }
      ASSERT_EQ(std::remove(c.file_name), 0);
    }
  }
}

TEST_F(DropFileTest, LineOverTheLimitLeavesTheFileUnwritten) {
  for (const LongLineCase& c : kLongLineCases) {
    SCOPED_TRACE(c.file_name);
    ResetRecord();
    const std::string original = Join(WithLongLines(c, 4097));
    cwd_dir.Write(c.file_name, original);
    ASSERT_TRUE(Read()) << "the file is read all the same";
    EXPECT_EQ(od_control.time_left, 45);
    // The new time gives the writer something to store, so an unchanged file shows that it
    // declined to write, not that nothing was due.
    od_control.time_left = 30;
    door::WriteDoorInfoFiles();
    EXPECT_EQ(cwd_dir.Read(c.file_name), original);
    ASSERT_EQ(std::remove(c.file_name), 0);
  }
}

// --- The session that follows the file ---

void LocalLoginHook() { od_control.local_login = 1; }

class DropFileSession : public door_test::DoorTest {
 protected:
  // Starts the session from the file name in dir, as the door does.
  bool Start(const char* file_name, const std::string& content) {
    // One test starts many sessions, so the fixture is taken down and set up again to keep the
    // last session's state out of the next. The path and the hook are set after this and before
    // od_init, which needs both.
    DoorTest::TearDown();
    DoorTest::SetUp();
    dir.Write(file_name, content);
    std::snprintf(od_control.drop_file_path, sizeof od_control.drop_file_path, "%s", dir.path().c_str());
    // The hook raises local_login, and the return value below reads that flag: false means od_init
    // fell back to a local session instead of serving the remote caller.
    od_control.on_local_login = LocalLoginHook;
    od_init();
    // Discards what od_init itself sent, so the test's next look at Sent() holds only its own
    // text.
    Sent();
    return od_control.local_login == 0;
  }

  door_test::TempDir dir;
  door_test::SavedVariable task{"TASK"};
};

TEST_F(DropFileSession, RemoteCallerIsServedWhateverTheLineEnds) {
  ::unsetenv("TASK");
  const struct {
    const char* file_name;
    Lines lines;
  } files[] = {
      {"DORINFO1.DEF", kDorinfo}, {"CHAIN.TXT", kChainTxt},       {"SFDOORS.DAT", kSfdoors},
      {"DOOR.SYS", kDoorSys},     {"DOOR.SYS", kDoorSysShort},    {"CALLINFO.BBS", kCallinfo},
      {"DOOR.SYS", Replaced(kDoorSys, 1, "COM1")},
  };
  for (const auto& f : files) {
    // A bare CR, or a mixture of line ends, must neither make the file unreadable nor be evened
    // out when it is written back.
    for (Ending ending : {Ending::kCr, Ending::kMixed}) {
      SCOPED_TRACE(std::string(f.file_name) + " of " + std::to_string(f.lines.size()) + " lines, " +
                   EndingName(ending));
      const std::string original = Join(f.lines, ending);
      ASSERT_TRUE(Start(f.file_name, original)) << "the session fell back to local";
      EXPECT_EQ(od_control.caller_bps, 38400u);
      EXPECT_EQ(od_control.caller_name, std::string("Ada Wexler"));
      od_disp_str("welcome\r\n");
      EXPECT_EQ(Printable(Sent()), Printable("welcome\r\n"));
      // The exit runs through ExitCode, which hands back the status, so the test can go on and
      // look at the file that od_exit left on disk.
      EXPECT_EQ(ExitCode([] { od_exit(0, false); }), 0);
      EXPECT_EQ(Printable(dir.Read(f.file_name)), Printable(original)) << "nothing changed: written back as read";
      // Three rows use the name DOOR.SYS and the others differ, so a file left here could be
      // picked up in place of the next one.
      ASSERT_EQ(std::remove((dir / f.file_name).c_str()), 0);
    }
  }
}

}  // namespace
}  // namespace dropfile_test
