// Bad input: empty files, binary garbage, endless lines, too many lines and a
// garbled EXITINFO.BBS fall back as they should and never overflow.
#include "tests/session/dropfile_support.h"

namespace dropfile_test {
namespace {

constexpr const char* kNames[] = {"DORINFO1.DEF", "CHAIN.TXT", "SFDOORS.DAT", "DOOR.SYS", "CALLINFO.BBS", "DOOR32.SYS"};

// The bytes come from a linear generator, so the same seed gives the same file and a failure can
// be repeated. Unsigned arithmetic wraps by definition, and the top byte is used because the low
// bits of such a generator repeat after short periods.
std::string Garbage(size_t size, uint32_t seed, int newline_every) {
  std::string bytes(size, '\0');
  uint32_t x = seed;
  for (size_t i = 0; i < size; ++i) {
    x = x * 1664525u + 1013904223u;
    bytes[i] = static_cast<char>(x >> 24);
    // With newline_every at 40 about one byte in 40 becomes a newline. With 0 none is forced,
    // though a random byte may still happen to be one.
    if (newline_every > 0 && (x >> 8) % static_cast<uint32_t>(newline_every) == 0) bytes[i] = '\n';
  }
  return bytes;
}

TEST_F(DropFileTest, EmptyFilesAreUnreadable) {
  for (const char* name : kNames) {
    SCOPED_TRACE(name);
    ResetRecord();
    cwd_dir.Write(name, "");
    EXPECT_FALSE(Read());
    ASSERT_EQ(std::remove(name), 0);
  }
}

TEST_F(DropFileTest, BinaryGarbageNeverOverflows) {
  for (const char* name : kNames) {
    for (int newline_every : {0, 3, 40, 1000}) {
      for (uint32_t seed = 1; seed <= 4; ++seed) {
        SCOPED_TRACE(std::string(name) + " seed " + std::to_string(seed));
        ResetRecord();
        cwd_dir.Write(name, Garbage(20000, seed, newline_every));
        // The sizes run from 700 to 2800 bytes, on both sides of the 2363-byte record used further
        // down.
        cwd_dir.Write("EXITINFO.BBS", Garbage(seed * 700, seed, 0));
        // Garbage may be accepted or refused. When it is accepted, the changed time sends it
        // through the writer as well.
        if (Read()) {
          od_control.time_left = 1;
          door::WriteDoorInfoFiles();
        }
        // strnlen gives the full size when it finds no terminator, so a smaller result proves the
        // name ends inside its field.
        EXPECT_LT(strnlen(od_control.caller_name, sizeof od_control.caller_name), sizeof od_control.caller_name);
        EXPECT_GE(od_control.time_left, 0);
        ASSERT_EQ(std::remove(name), 0);
      }
    }
  }
}

TEST_F(DropFileTest, EndlessLinesAreConsumedWhole) {
  const std::string huge(100000, 'y');
  Lines lines = kDoorSys;
  lines[9] = huge;   // name
  lines[13] = huge;  // password, a stored line
  cwd_dir.Write("DOOR.SYS", Join(lines));
  ASSERT_TRUE(Read());
  // The name is capitalised and cut to 35 characters: one Y and 34 y.
  EXPECT_EQ(od_control.caller_name, "Y" + std::string(34, 'y'));
  EXPECT_EQ(od_control.caller_security, 50);  // the line after the long one
  EXPECT_EQ(od_control.time_left, 45);

  // Lines this long are not kept whole: the file is left as it is rather
  // than written back cut.
  od_control.time_left = 44;
  door::WriteDoorInfoFiles();
  EXPECT_EQ(cwd_dir.Read("DOOR.SYS"), Join(lines));
}

TEST_F(DropFileTest, OneEndlessLineIsUnreadable) {
  for (const char* name : kNames) {
    SCOPED_TRACE(name);
    ResetRecord();
    cwd_dir.Write(name, std::string(100000, '7'));
    EXPECT_FALSE(Read());
    ASSERT_EQ(std::remove(name), 0);
  }
}

TEST_F(DropFileTest, FileOfCountlessLinesIsReadButNotCutShortAtExit) {
  Lines lines = kDoorSys;
  for (int i = 0; i < 10000; ++i) lines.push_back("x");
  const std::string original = Join(lines);
  cwd_dir.Write("DOOR.SYS", original);
  ASSERT_TRUE(Read());
  EXPECT_EQ(od_control.drop_file_kind, kDropDoorSysExt);
  od_control.time_left = 1;
  door::WriteDoorInfoFiles();
  EXPECT_EQ(cwd_dir.Read("DOOR.SYS"), original);
}

TEST_F(DropFileTest, GarbledExitInfoNameIsCut) {
  cwd_dir.Write("DORINFO1.DEF", Join(kDorinfo));
  std::string record(2363, 'Z');
  record[241] = static_cast<char>(255);
  cwd_dir.Write("EXITINFO.BBS", record);
  ASSERT_TRUE(Read());
  // The letters can only come from EXITINFO.BBS, so its name replaces the one in DORINFO1.DEF, and
  // it too stops at 35 characters.
  EXPECT_EQ(od_control.caller_name, std::string(35, 'Z'));
  EXPECT_EQ(od_control.drop_file_kind, kDropExitinfoRa2);
}

TEST_F(DropFileTest, NumbersOutOfRangeSaturate) {
  Lines lines = kDorinfo;
  lines[3] = "COM99999999999";
  lines[4] = "99999999999999 BAUD";
  lines[10] = "70000";
  cwd_dir.Write("DORINFO1.DEF", Join(lines));
  ASSERT_TRUE(Read());
  // Values stop at a ceiling instead of wrapping: the speed at 2^32 - 1 and the security at 65535,
  // where 70000 cut to 16 bits would have become 4464.
  EXPECT_EQ(od_control.serial_port, 126);
  EXPECT_EQ(od_control.caller_bps, 4294967295u);
  EXPECT_EQ(od_control.caller_security, 65535);
}

}  // namespace
}  // namespace dropfile_test
