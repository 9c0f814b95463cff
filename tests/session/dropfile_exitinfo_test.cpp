// EXITINFO.BBS: the form told by the size at every boundary, the fields it
// overrides, page pausing, where it is looked for, and the rewrite in the form
// it was read, changing only what the session changed.
#include <algorithm>
#include <cstring>

#include "tests/session/dropfile_support.h"

namespace dropfile_test {
namespace {

// These tests build binary EXITINFO.BBS records of chosen sizes with ExitInfo, put them beside a
// text drop file, and check what Read() takes from each. The record's values differ from those of
// the text samples, so each expected field shows which file it came from. The writing tests then
// change od_control, call WriteDoorInfoFiles and compare the bytes on disk with the record first
// written. Reading must come before writing, since the elapsed time charged is the drop in
// time_left since the file was read.
constexpr size_t kRa2Size = 2363;

// Byte offsets of the fields that move between the older forms and the RA 2.x form. The speed at 0
// and the name at 241 are the same in both and are written as plain numbers.
struct Offsets {
  size_t security, attribute, attribute2, elapsed, time_limit, rip;
};
// The 0 for rip means the older forms have no such field. ExitInfo uses that offset only from
// kRa2Size up; otherwise it would overwrite the speed at byte 0.
constexpr Offsets kOld{373, 360, 392, 387, 435, 0};
constexpr Offsets kRa2{691, 675, 676, 721, 1293, 2276};

void PutWord(std::string& b, size_t at, unsigned value) {
  // Words are stored low byte first: 14400 is 0x3840, so 0x40 goes at the offset and 0x38 after
  // it.
  b[at] = static_cast<char>(value & 0xFF);
  b[at + 1] = static_cast<char>((value >> 8) & 0xFF);
}

unsigned Word(const std::string& b, size_t at) {
  // Without the casts to unsigned char, a byte above 127 could be sign-extended and spoil the
  // word.
  return static_cast<unsigned char>(b[at]) | static_cast<unsigned char>(b[at + 1]) << 8;
}

const Offsets& OffsetsFor(size_t size) { return size >= kRa2Size ? kRa2 : kOld; }

// A record of the given size: a byte pattern everywhere (so untouched bytes
// can be checked), the fields this door reads set at their places.
// Files too small for a form are cut from a basic record.
std::string ExitInfo(size_t size) {
  // The buffer has at least 452 bytes so that every field below fits, the last being the word at
  // 435, even when 0 or 451 bytes are wanted. The resize at the end cuts it to length.
  std::string b(std::max<size_t>(size, 452), '\0');
  for (size_t i = 0; i < b.size(); ++i) b[i] = static_cast<char>(i * 7 % 251);
  const Offsets& at = OffsetsFor(size);
  PutWord(b, 0, 14400);
  const std::string name = "ADA exit";
  // The name is a length byte followed by its characters. The bytes after the eighth character
  // keep the pattern, so a reader that ignored the length would pick up garbage.
  b[241] = static_cast<char>(name.size());
  std::memcpy(&b[242], name.data(), name.size());
  PutWord(b, at.security, 99);
  b[at.attribute] = 2 | 8;  // clear screens, ANSI, no pausing
  b[at.attribute2] = 2;     // AVATAR (RemoteAccess)
  PutWord(b, at.elapsed, 20);
  // Below this size no time limit or RIP flag is set, and the caller's minutes have to come from
  // the text file.
  if (size >= kRa2Size) {
    PutWord(b, at.time_limit, 77);
    b[2275] = 1;
    b[at.rip] = 1;
  }
  b.resize(size);
  return b;
}

struct SizeCase {
  size_t size;
  int kind;  // -1: ignored
  int avatar;
  int rip;
  int time_left;
};

// The sizes stand on both sides of each boundary: 451 and 452, 476 and 477, 1492 and 1493, 2362
// and 2363. A time of 45 comes from DORINFO1.DEF and 77 from the record; 4000 shows that a longer
// file is still read as the largest form.
const SizeCase kSizes[] = {
    {0, -1, 0, 0, 45},       {451, -1, 0, 0, 45},     {452, kDropExitinfoBasic, 0, 0, 45},
    {476, kDropExitinfoBasic, 0, 0, 45},              {477, kDropExitinfoQbbs, 0, 0, 45},
    {644, kDropExitinfoQbbs, 0, 0, 45},               {903, kDropExitinfoQbbs, 0, 0, 45},
    {1492, kDropExitinfoQbbs, 0, 0, 45},              {1493, kDropExitinfoRa1, 1, 0, 45},
    {2362, kDropExitinfoRa1, 1, 0, 45},               {2363, kDropExitinfoRa2, 1, 1, 77},
    {4000, kDropExitinfoRa2, 1, 1, 77},
};

TEST_F(DropFileTest, ExitInfoFormIsToldByItsSize) {
  cwd_dir.Write("DORINFO1.DEF", Join(kDorinfo));
  for (const SizeCase& c : kSizes) {
    SCOPED_TRACE("EXITINFO.BBS of " + std::to_string(c.size) + " bytes");
    ResetRecord();
    cwd_dir.Write("EXITINFO.BBS", ExitInfo(c.size));
    ASSERT_TRUE(Read());
    // A record too short for any form changes nothing: the DORINFO values stay, and so do the
    // flags and pausing that ResetRecord set.
    if (c.kind < 0) {
      ExpectFields({"Ada Wexler", 38400, 0, 50, 1, 0, 45, kDropDorinfo, 1});
      EXPECT_EQ(od_control.user_flags_known, 0);
      EXPECT_EQ(od_control.user_flags, 6);
      EXPECT_EQ(od_control.page_pausing, 1);
      continue;
    }
    // The name keeps its mixed case, as names from EXITINFO.BBS are not name-cased. The serial
    // port still comes from DORINFO1.DEF.
    ExpectFields({"ADA exit", 14400, 0, 99, 1, c.rip, c.time_left, c.kind, 1});
    EXPECT_EQ(od_control.caller_avatar, c.avatar);
    // 10 is the 2 | 8 put in the attribute byte. The bit for pausing, 4, is missing from it, so
    // page_pausing drops from 1 to 0.
    EXPECT_EQ(od_control.user_flags, 10);
    EXPECT_EQ(od_control.user_flags_known, 1);
    EXPECT_EQ(od_control.page_pausing, 0);
  }
}

TEST_F(DropFileTest, ExitInfoWithPausingSetsPagePausing) {
  cwd_dir.Write("DOOR.SYS", Join(kDoorSys));
  std::string record = ExitInfo(kRa2Size);
  record[kRa2.attribute] = 4;  // pausing, no ANSI
  cwd_dir.Write("exitinfo.bbs", record);
  // Cleared first, so that the 1 expected below can only come from the record. ANSI goes the other
  // way: DOOR.SYS grants it and the record takes it back.
  od_control.page_pausing = 0;
  ASSERT_TRUE(Read());
  EXPECT_EQ(od_control.page_pausing, 1);
  EXPECT_EQ(od_control.caller_ansi, 0);
}

TEST_F(DropFileTest, ExitInfoTimeLimitIsCapped) {
  cwd_dir.Write("DORINFO1.DEF", Join(kDorinfo));
  std::string record = ExitInfo(kRa2Size);
  PutWord(record, kRa2.time_limit, 65535);
  cwd_dir.Write("EXITINFO.BBS", record);
  ASSERT_TRUE(Read());
  EXPECT_EQ(od_control.time_left, 32767);
}

TEST_F(DropFileTest, ExitInfoIsLookedForBesideTheFileFound) {
  dir.Write("CHAIN.TXT", Join(kChainTxt));
  dir.Write("EXITINFO.BBS", ExitInfo(kRa2Size));
  SetDropFilePath(dir.path());
  ASSERT_TRUE(Read());
  EXPECT_EQ(od_control.drop_file_kind, kDropExitinfoRa2);
}

// Unlike a directory in drop_file_path, a named file does not bring in the EXITINFO.BBS beside it.
TEST_F(DropFileTest, NamedFileLooksForExitInfoInTheCurrentDirectory) {
  dir.Write("DOOR.SYS", Join(kDoorSys));
  dir.Write("EXITINFO.BBS", ExitInfo(kRa2Size));
  SetDropFilePath(dir / "DOOR.SYS");
  ASSERT_TRUE(Read());
  EXPECT_EQ(od_control.drop_file_kind, kDropDoorSys);
  EXPECT_EQ(od_control.user_flags_known, 0);

  // This record has a different form from the one in dir, so the kind tells which of the two was
  // read.
  cwd_dir.Write("EXITINFO.BBS", ExitInfo(1493));
  ResetRecord();
  SetDropFilePath(dir / "DOOR.SYS");
  ASSERT_TRUE(Read());
  EXPECT_EQ(od_control.drop_file_kind, kDropExitinfoRa1);
}

// DORINFO1.DEF with an RA 2.x EXITINFO.BBS: the caller comes from EXITINFO,
// which alone is rewritten.
TEST_F(DropFileTest, Dorinfo1WithRa2ExitInfoRewritesOnlyExitInfo) {
  const std::string dorinfo = Join(kDorinfo);
  const std::string record = ExitInfo(kRa2Size);
  cwd_dir.Write("DORINFO1.DEF", dorinfo);
  cwd_dir.Write("EXITINFO.BBS", record);
  ASSERT_TRUE(Read());
  ExpectFields({"ADA exit", 14400, 0, 99, 1, 1, 77, kDropExitinfoRa2, 1});

  od_control.time_left = 70;
  od_control.caller_security = 120;
  door::WriteDoorInfoFiles();
  EXPECT_EQ(cwd_dir.Read("DORINFO1.DEF"), dorinfo);
  const std::string written = cwd_dir.Read("EXITINFO.BBS");
  ASSERT_EQ(written.size(), record.size());
  EXPECT_EQ(Word(written, kRa2.time_limit), 70u);
  EXPECT_EQ(Word(written, kRa2.security), 120u);
  EXPECT_EQ(Word(written, kRa2.elapsed), 27u);  // the 7 minutes used are charged
  // Apart from the three words changed, every byte must still match, which catches a writer that
  // rebuilds the record instead of patching it.
  for (size_t i = 0; i < record.size(); ++i) {
    if (i == kRa2.time_limit || i == kRa2.time_limit + 1 || i == kRa2.security || i == kRa2.security + 1 ||
        i == kRa2.elapsed || i == kRa2.elapsed + 1) {
      continue;
    }
    ASSERT_EQ(written[i], record[i]) << "byte " << i;
  }
}

TEST_F(DropFileTest, ExitInfoRoundTripInEveryForm) {
  cwd_dir.Write("DOOR.SYS", Join(kDoorSys));
  for (size_t size : {452, 476, 644, 903, 1493, 2363, 4000}) {
    SCOPED_TRACE("EXITINFO.BBS of " + std::to_string(size) + " bytes");
    const std::string record = ExitInfo(size);
    cwd_dir.Write("EXITINFO.BBS", record);
    ResetRecord();
    ASSERT_TRUE(Read());
    const int kind = od_control.drop_file_kind;
    // This is 77 for the RA 2.x sizes and 45, from DOOR.SYS, for the others. The elapsed word
    // should therefore end at 20 + 77 - 33 = 64 or 20 + 45 - 33 = 32.
    const unsigned time_at_start = static_cast<unsigned>(od_control.time_left);
    od_control.time_left = 33;
    od_control.caller_security = 7;
    door::WriteDoorInfoFiles();

    const std::string written = cwd_dir.Read("EXITINFO.BBS");
    ASSERT_EQ(written.size(), record.size());  // bytes past the form read are kept too
    const Offsets& at = OffsetsFor(size);
    EXPECT_EQ(Word(written, at.time_limit), 33u);
    EXPECT_EQ(Word(written, at.elapsed), 20u + time_at_start - 33u);
    // The bytes before the security word include the name and the attributes, none of which this
    // session changed.
    EXPECT_EQ(written.substr(0, at.security), record.substr(0, at.security));

    ResetRecord();
    ASSERT_TRUE(Read());
    EXPECT_EQ(od_control.drop_file_kind, kind);
    EXPECT_EQ(od_control.caller_security, 7);
    EXPECT_EQ(od_control.caller_name, std::string("ADA exit"));
    // The older forms get the time limit written but do not read it back; there the minutes come
    // from DOOR.SYS again.
    if (size >= kRa2Size) {
      EXPECT_EQ(od_control.time_left, 33);
    }
  }
}

TEST_F(DropFileTest, UnchangedExitInfoIsWrittenBackIdentical) {
  cwd_dir.Write("DORINFO1.DEF", Join(kDorinfo));
  const std::string record = ExitInfo(903);
  cwd_dir.Write("EXITINFO.BBS", record);
  ASSERT_TRUE(Read());
  door::WriteDoorInfoFiles();
  EXPECT_EQ(cwd_dir.Read("EXITINFO.BBS"), record);
}

TEST_F(DropFileTest, ExitInfoChangesOfNameAvatarAndRipGoBack) {
  cwd_dir.Write("DORINFO1.DEF", Join(kDorinfo));
  cwd_dir.Write("EXITINFO.BBS", ExitInfo(kRa2Size));
  ASSERT_TRUE(Read());
  std::snprintf(od_control.caller_name, sizeof od_control.caller_name, "%s", "New Name");
  od_control.caller_avatar = 0;
  od_control.caller_rip = 0;
  door::WriteDoorInfoFiles();
  ResetRecord();
  ASSERT_TRUE(Read());
  EXPECT_EQ(od_control.caller_name, std::string("New Name"));
  EXPECT_EQ(od_control.caller_avatar, 0);
  EXPECT_EQ(od_control.caller_rip, 0);
  const std::string written = cwd_dir.Read("EXITINFO.BBS");
  EXPECT_EQ(written[2275], 0);
  // The new name has 8 characters, so the other 27 of the 35-byte field must be zeroed. They held
  // the byte pattern before, so a writer that copied only the name would fail.
  EXPECT_EQ(std::string(&written[242 + 8], 35 - 8), std::string(35 - 8, '\0'));
}

TEST_F(DropFileTest, ExitInfoIsNotWrittenWithoutUserFlagsKnown) {
  cwd_dir.Write("DORINFO1.DEF", Join(kDorinfo));
  const std::string record = ExitInfo(kRa2Size);
  cwd_dir.Write("EXITINFO.BBS", record);
  ASSERT_TRUE(Read());
  // With this flag cleared the record counts as not loaded, and the changed time_left must not
  // reach the file.
  od_control.user_flags_known = 0;
  od_control.time_left = 1;
  door::WriteDoorInfoFiles();
  EXPECT_EQ(cwd_dir.Read("EXITINFO.BBS"), record);
}

}  // namespace
}  // namespace dropfile_test
