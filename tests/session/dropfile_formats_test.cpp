// Reading each text format: the caller fields it gives, in every line-end
// style, the conversions (name-casing, COM0, the DOOR.SYS speed rule, the time
// cap), files cut short, and DOOR32.SYS choosing the line.
#include "tests/session/dropfile_support.h"

namespace dropfile_test {
namespace {

// Each test writes sample lines, often with a few replaced or cut off, as a drop file in the
// temporary current directory, reads it and compares od_control with the expected values. The
// large table runs every format through every line-end style, and the later tests cover truncated
// text, capped times, files that end early and the line chosen by DOOR32.SYS. ResetRecord must
// come before each read in a loop, as a failed or partial read leaves values behind. The loops
// that change file names also remove each file, so that it cannot be picked instead of the next.
struct FormatCase {
  const char* what;
  const char* file_name;
  Lines lines;
  Expected expected;
};

const Lines kDoorSysRip = Replaced(kDoorSys, 20, "rip");
// Lines added after the 52 of the full form make the reader report the extended kind.
Lines WithExtension(Lines lines) {
  lines.push_back("EXTENSION 1");
  lines.push_back("");
  return lines;
}

const FormatCase kFormatCases[] = {
    {"DORINFO sample", "DORINFO1.DEF", kDorinfo, {"Ada Wexler", 38400, 0, 50, 1, 0, 45, kDropDorinfo, 1}},
    {"DORINFO capitals, COM0, no line 13, graphics 0", "DORINFO1.DEF",
     Replaced(Replaced(Replaced(Replaced(FirstLines(kDorinfo, 12), 7, "JOHN"), 8, "SMITH"), 4, "COM0"), 10, "0"),
     {"John Smith", 0, -1, 50, 0, 0, 45, kDropDorinfo, 1}},
    {"DORINFO one-word name, COM2:", "DORINFO1.DEF", Replaced(Replaced(kDorinfo, 8, ""), 4, "COM2:"),
     {"Ada", 38400, 1, 50, 1, 0, 45, kDropDorinfo, 1}},
    {"CHAIN.TXT sample", "CHAIN.TXT", kChainTxt, {"Ada Wexler", 38400, 0, 50, 1, 0, 45, kDropChainTxt, 1}},
    {"CHAIN.TXT local, no ANSI, 30 lines", "CHAIN.TXT",
     Replaced(Replaced(Replaced(FirstLines(kChainTxt, 30), 20, "KB"), 14, "0"), 3, "ADA WEXLER"),
     {"Ada Wexler", 0, 0, 50, 0, 0, 45, kDropChainTxt, 1}},
    {"SFDOORS.DAT sample", "SFDOORS.DAT", kSfdoors, {"Ada Wexler", 38400, 0, 50, 1, 0, 45, kDropSfdoors, 2}},
    {"SFDOORS.DAT local, no ANSI", "SFDOORS.DAT", Replaced(Replaced(kSfdoors, 5, "0"), 10, "false"),
     {"Ada Wexler", 0, 0, 50, 0, 0, 45, kDropSfdoors, 2}},
    {"DOOR.SYS 52 lines, port rate on line 5", "DOOR.SYS", kDoorSys,
     {"Ada Wexler", 38400, 0, 50, 1, 0, 45, kDropDoorSys, 2}},
    {"DOOR.SYS line 5 Y: 19200", "DOOR.SYS", Replaced(Replaced(kDoorSys, 5, "Y"), 2, "2400"),
     {"Ada Wexler", 19200, 0, 50, 1, 0, 45, kDropDoorSys, 2}},
    {"DOOR.SYS line 5 N: the speed line", "DOOR.SYS", Replaced(Replaced(kDoorSys, 5, "N"), 2, "2400"),
     {"Ada Wexler", 2400, 0, 50, 1, 0, 45, kDropDoorSys, 2}},
    {"DOOR.SYS COM0: is local", "DOOR.SYS", Replaced(kDoorSys, 1, "COM0:"),
     {"Ada Wexler", 0, -1, 50, 1, 0, 45, kDropDoorSys, 2}},
    {"DOOR.SYS RIP with extension lines", "DOOR.SYS", WithExtension(kDoorSysRip),
     {"Ada Wexler", 38400, 0, 50, 1, 1, 45, kDropDoorSysExt, 2}},
    {"DOOR.SYS NG, COM2:, capitals", "DOOR.SYS",
     Replaced(Replaced(Replaced(kDoorSys, 20, "NG"), 1, "COM2:"), 10, "ADA WEXLER"),
     {"Ada Wexler", 38400, 1, 50, 0, 0, 45, kDropDoorSys, 2}},
    {"DOOR.SYS of 51 lines", "DOOR.SYS", FirstLines(kDoorSys, 51),
     {"Ada Wexler", 38400, 0, 50, 1, 0, 45, kDropDoorSys, 2}},
    {"DOOR.SYS short form", "DOOR.SYS", kDoorSysShort, {"Ada Wexler", 38400, 0, 0, 1, 0, 45, kDropDoorSysShort, 1}},
    {"DOOR.SYS short form, port 0, mono", "DOOR.SYS", Replaced(Replaced(kDoorSysShort, 2, "0"), 5, "M"),
     {"Ada Wexler", 0, -1, 0, 0, 0, 45, kDropDoorSysShort, 1}},
    {"CALLINFO.BBS sample", "CALLINFO.BBS", kCallinfo, {"Ada Wexler", 38400, 0, 50, 1, 0, 45, kDropCallinfo, 1}},
    {"CALLINFO.BBS mono, COM2", "CALLINFO.BBS", Replaced(Replaced(kCallinfo, 6, "MONO"), 29, "COM2"),
     {"Ada Wexler", 38400, 1, 50, 0, 0, 45, kDropCallinfo, 1}},
    {"DOOR32.SYS sample", "DOOR32.SYS", kDoor32, {"Ada Wexler", 38400, 0, 50, 1, 0, 45, kDropDoor32, 2}},
    {"DOOR32.SYS RIP emulation", "DOOR32.SYS", Replaced(kDoor32, 10, "3"),
     {"Ada Wexler", 38400, 0, 50, 1, 1, 45, kDropDoor32, 2}},
    {"DOOR32.SYS ASCII emulation", "DOOR32.SYS", Replaced(kDoor32, 10, "0"),
     {"Ada Wexler", 38400, 0, 50, 0, 0, 45, kDropDoor32, 2}},
};

TEST_F(DropFileTest, EachFormatGivesItsFieldsInEveryLineEndStyle) {
  for (const FormatCase& c : kFormatCases) {
    // The same expected fields must come out for each style, including a lone CR, a doubled CR
    // before the LF, and a last line without any line end.
    for (Ending ending : kEveryEnding) {
      SCOPED_TRACE(std::string(c.what) + ", " + EndingName(ending));
      ResetRecord();
      cwd_dir.Write(c.file_name, Join(c.lines, ending));
      ASSERT_TRUE(Read());
      ExpectFields(c.expected);
      // The next file may have another name, and a leftover with a tied stamp could then be chosen
      // in its place.
      ASSERT_EQ(std::remove(c.file_name), 0);
    }
  }
}

TEST_F(DropFileTest, DorinfoAlsoGivesBbsSysopAndLocation) {
  Lines lines = kDorinfo;
  lines[0] = std::string(60, 'B');
  lines[1] = "DANA";
  lines[2] = "VAN DER REYES-LONGER-THAN-NINETEEN";
  lines[8] = "A LOCATION LONGER THAN TWENTY-FIVE";
  lines[6] = "ALEXANDRA-MARGARETHE";  // 20 characters: cut to 17
  cwd_dir.Write("DORINFO1.DEF", Join(lines));
  ASSERT_TRUE(Read());
  EXPECT_EQ(od_control.bbs_name, std::string(39, 'B'));
  // The last name is cut to 19 characters, "VAN DER REYES-LONGE", before "Dana " is put in front.
  // The letter after the hyphen is lowered, since name-casing capitalizes after a space but not
  // after a hyphen.
  EXPECT_EQ(od_control.sysop_name, std::string("Dana Van Der Reyes-longe"));
  // The location is cut to 25 characters and, unlike the names, keeps its capitals.
  EXPECT_EQ(od_control.caller_location, std::string("A LOCATION LONGER THAN TW"));
  // The first name is cut on its own, to "ALEXANDRA-MARGARE", so a long one does not push out the
  // last name.
  EXPECT_EQ(od_control.caller_name, std::string("Alexandra-margare Wexler"));
}

TEST_F(DropFileTest, SfdoorsGivesSysopNext) {
  cwd_dir.Write("SFDOORS.DAT", Join(Replaced(kSfdoors, 17, "TRUE")));
  ASSERT_TRUE(Read());
  EXPECT_EQ(od_control.sysop_next, 1);
}

TEST_F(DropFileTest, DoorSysNameIsCutAt35Characters) {
  cwd_dir.Write("DOOR.SYS", Join(Replaced(kDoorSys, 10, std::string(50, 'x'))));
  ASSERT_TRUE(Read());
  EXPECT_EQ(od_control.caller_name, "X" + std::string(34, 'x'));
}

// Time handed out as "unlimited" must not wrap the signed 16-bit minute count.
struct CapCase {
  const char* file_name;
  Lines lines;
  int time_left;
};

TEST_F(DropFileTest, LargeTimeIsCappedAt32767Minutes) {
  // CHAIN.TXT gives seconds, the others minutes. 1966080 / 60 is 32768 and is capped; 1966079
  // gives 32767 and 1966019 gives 32766, as part minutes are dropped. The 20-digit DORINFO value
  // does not fit even in 64 bits and must still end at the cap rather than wrap.
  const CapCase cases[] = {
      {"DORINFO1.DEF", Replaced(kDorinfo, 12, "40000"), 32767},
      {"DORINFO1.DEF", Replaced(kDorinfo, 12, "32767"), 32767},
      {"DORINFO1.DEF", Replaced(kDorinfo, 12, "99999999999999999999"), 32767},
      {"CHAIN.TXT", Replaced(kChainTxt, 16, "1966080.00"), 32767},  // 32768 minutes
      {"CHAIN.TXT", Replaced(kChainTxt, 16, "1966079"), 32767},
      {"CHAIN.TXT", Replaced(kChainTxt, 16, "1966019"), 32766},
      {"SFDOORS.DAT", Replaced(kSfdoors, 7, "65535"), 32767},
      {"DOOR.SYS", Replaced(kDoorSys, 19, "32768"), 32767},
      {"DOOR.SYS", Replaced(kDoorSysShort, 4, "50000"), 32767},
      {"CALLINFO.BBS", Replaced(kCallinfo, 5, "32768"), 32767},
      {"DOOR32.SYS", Replaced(kDoor32, 9, "70000"), 32767},
  };
  for (const CapCase& c : cases) {
    SCOPED_TRACE(c.file_name);
    ResetRecord();
    cwd_dir.Write(c.file_name, Join(c.lines));
    ASSERT_TRUE(Read());
    EXPECT_EQ(od_control.time_left, c.time_left);
    ASSERT_EQ(std::remove(c.file_name), 0);
  }
}

// A file that ends before its last interpreted line is unreadable, but what
// was taken from it stays.
TEST_F(DropFileTest, CutOffFilesAreUnreadableButKeepTheValuesTaken) {
  struct CutCase {
    const char* file_name;
    Lines lines;
    const char* caller_name;
    uint32_t caller_bps;
  } cases[] = {
      {"DOOR.SYS", FirstLines(kDoorSys, 10), "Ada Wexler", 38400},
      {"DOOR.SYS", FirstLines(kDoorSys, 19), "Ada Wexler", 38400},
      {"DOOR.SYS", FirstLines(kDoorSysShort, 4), "Ada Wexler", 38400},
      {"DORINFO1.DEF", FirstLines(kDorinfo, 8), "Ada Wexler", 38400},
      {"DORINFO1.DEF", FirstLines(kDorinfo, 11), "Ada Wexler", 38400},
      {"CHAIN.TXT", FirstLines(kChainTxt, 20), "Ada Wexler", 38400},
      {"SFDOORS.DAT", FirstLines(kSfdoors, 23), "Ada Wexler", 38400},
      {"CALLINFO.BBS", FirstLines(kCallinfo, 30), "Ada Wexler", 0},
      {"DOOR32.SYS", FirstLines(kDoor32, 10), "Ada Wexler", 38400},
  };
  for (const CutCase& c : cases) {
    SCOPED_TRACE(std::string(c.file_name) + " of " + std::to_string(c.lines.size()) + " lines");
    ResetRecord();
    // The last line also lacks its line end, so a file broken off right after a value still yields
    // that value.
    cwd_dir.Write(c.file_name, Join(c.lines, Ending::kNoFinal));
    EXPECT_FALSE(Read());
    EXPECT_EQ(od_control.caller_name, std::string(c.caller_name));
    EXPECT_EQ(od_control.caller_bps, c.caller_bps);
    ASSERT_EQ(std::remove(c.file_name), 0);
  }
}

TEST_F(DropFileTest, CutOffDoorSysAfterTheNameLine) {
  cwd_dir.Write("DOOR.SYS", Join(FirstLines(kDoorSys, 10)));
  EXPECT_FALSE(Read());
  EXPECT_EQ(od_control.caller_name, std::string("Ada Wexler"));
  EXPECT_EQ(od_control.bbs_node, 2);
  EXPECT_EQ(od_control.caller_security, 0);
}

struct Door32Case {
  const char* what;
  OdLineKind line_kind_before;
  const char* type;
  const char* handle;
  OdLineKind line_kind;
  int line_handle;
  const char* line_device;
  uint32_t caller_bps;
};

// Only a line still at kAuto may be changed by the file. Type 1 with handle 7 becomes the device
// /dev/fd/7, and type 2 passes its handle on as a socket unless it is -1. Type 0 clears the speed
// when nothing was chosen before, but with a socket already chosen the 38400 stays.
TEST_F(DropFileTest, Door32ConnectionTypeChoosesTheLine) {
  const Door32Case cases[] = {
      {"local", OdLineKind::kAuto, "0", "0", OdLineKind::kAuto, 0, "", 0},
      {"serial", OdLineKind::kAuto, "1", "7", OdLineKind::kTty, 7, "/dev/fd/7", 38400},
      {"telnet", OdLineKind::kAuto, "2", "5", OdLineKind::kSocket, 5, "", 38400},
      {"telnet without a handle", OdLineKind::kAuto, "2", "-1", OdLineKind::kAuto, 0, "", 38400},
      {"command line wins over telnet", OdLineKind::kStdio, "2", "5", OdLineKind::kStdio, 0, "", 38400},
      {"command line wins over local", OdLineKind::kSocket, "0", "0", OdLineKind::kSocket, 0, "", 38400},
  };
  for (const Door32Case& c : cases) {
    SCOPED_TRACE(c.what);
    ResetRecord();
    // Set after ResetRecord, which would otherwise put it back to kAuto.
    od_control.line_kind = c.line_kind_before;
    cwd_dir.Write("door32.sys", Join(Replaced(Replaced(kDoor32, 1, c.type), 2, c.handle), Ending::kLf));
    ASSERT_TRUE(Read());
    EXPECT_EQ(od_control.line_kind, c.line_kind);
    EXPECT_EQ(od_control.line_handle, c.line_handle);
    EXPECT_EQ(od_control.line_device, std::string(c.line_device));
    EXPECT_EQ(od_control.caller_bps, c.caller_bps);
    EXPECT_EQ(od_control.drop_file_kind, kDropDoor32);
  }
}

TEST_F(DropFileTest, CutOffDoor32LeavesTheLineAlone) {
  cwd_dir.Write("DOOR32.SYS", Join(FirstLines(kDoor32, 9)));
  EXPECT_FALSE(Read());
  EXPECT_EQ(od_control.line_kind, OdLineKind::kAuto);
}

}  // namespace
}  // namespace dropfile_test
