// The archivers and protocol programs: their command lines, the choice
// window, the transfer directory and the file copy.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "door/drivers/drivers.h"
#include "support/file_checks.h"
#include "support/fault_files.h"
#include "support/transfer_fixture.h"

namespace door_test {
namespace {

using CommTest = TransferTest;

struct PackAndUnpack {
  const char* extension;
  const char* packProgram;
  const char* packArguments;
  const char* unpackProgram;
  const char* unpackArguments;
};

// Checks one row of the archiver table in both directions. The builders take the archive name from
// the global szArchiveFile, so it is set anew before each build.
void ExpectCommands(int index, const PackAndUnpack& want) {
  SCOPED_TRACE(index);
  const char* extension = ArchiveExtension(szArchiveID[index]);
  // Has to stop here on null, because the extension is formatted into the archive name a few lines
  // below.
  ASSERT_NE(extension, nullptr);
  EXPECT_STREQ(extension, want.extension);
  char program[kArchiverTextSize];
  char arguments[kArchiverTextSize];
  std::snprintf(szArchiveFile, sizeof szArchiveFile, "ansi_dl%s", extension);
  BuildPackCommand(index, program, sizeof program, arguments, sizeof arguments);
  EXPECT_STREQ(program, want.packProgram);
  EXPECT_STREQ(arguments, want.packArguments);
  // The same name for every archiver, so the unpack arguments show that the name is passed on as
  // it stands, whatever its extension.
  std::snprintf(szArchiveFile, sizeof szArchiveFile, "NEW.ZIP");
  ASSERT_TRUE(BuildUnpackCommand(index, program, sizeof program, arguments, sizeof arguments));
  EXPECT_STREQ(program, want.unpackProgram);
  EXPECT_STREQ(arguments, want.unpackArguments);
}

TEST_F(CommTest, ArchiverCommandsInTheirUsualOrder) {
  SetArchivers({{"pkzip", "/opt/pk"}, {"arj", "/opt/arj"}, {"lha", "/opt/lha"}, {"zoo", "/opt/zoo"}});
  // Packing runs the configured identifier inside its directory. For pkzip, unpacking runs a
  // different program, pkunzip, whose text ends in a space; the other three use one program for
  // both.
  ExpectCommands(0, {".zip", "/opt/pk/pkzip", " -a -ex ansi_dl.zip *.*", "/opt/pk/pkunzip ", " NEW.ZIP"});
  ExpectCommands(1, {".arj", "/opt/arj/arj", " a ansi_dl.arj *.*", "/opt/arj/arj", " e NEW.ZIP"});
  ExpectCommands(2, {".lzh", "/opt/lha/lha", " a ansi_dl.lzh *.*", "/opt/lha/lha", " e NEW.ZIP"});
  ExpectCommands(3, {".zoo", "/opt/zoo/zoo", " -add ansi_dl.zoo *.*", "/opt/zoo/zoo", " -extract NEW.ZIP"});
}

TEST_F(CommTest, PackOptionsGoByPositionTheRestByIdentifier) {
  // The rows are shuffled and their case varied to separate the two rules. Row 0 is zoo but gets
  // the first position's " -a -ex", while its extension and " -extract" still follow from the
  // name. PKZIP packs under its configured spelling but unpacks with the lower-case pkunzip.
  SetArchivers({{"zoo", "/z"}, {"PKZIP", "/p"}, {"Lha", "/l"}, {"arj", "/a"}, {"ARJ", "/b"}, {"zoo", "/y"}});
  ExpectCommands(0, {".zoo", "/z/zoo", " -a -ex ansi_dl.zoo *.*", "/z/zoo", " -extract NEW.ZIP"});
  ExpectCommands(1, {".zip", "/p/PKZIP", " a ansi_dl.zip *.*", "/p/pkunzip ", " NEW.ZIP"});
  ExpectCommands(2, {".lzh", "/l/Lha", " a ansi_dl.lzh *.*", "/l/lha", " e NEW.ZIP"});
  ExpectCommands(3, {".arj", "/a/arj", " -add ansi_dl.arj *.*", "/a/arj", " e NEW.ZIP"});
  // Positions after the fourth have no pack options.
  ExpectCommands(4, {".arj", "/b/ARJ", "ansi_dl.arj *.*", "/b/arj", " e NEW.ZIP"});
  // With no options even the leading space is missing, so the arguments begin with the archive
  // name.
  ExpectCommands(5, {".zoo", "/y/zoo", "ansi_dl.zoo *.*", "/y/zoo", " -extract NEW.ZIP"});
}

TEST_F(CommTest, UnknownArchiverHasNoExtensionAndNoUnpackCommand) {
  // "pkzip2" shows that the identifier is compared as a whole, not by its beginning.
  SetArchivers({{"rar", "/r"}, {"pkzip2", "/p"}, {"", "/e"}});
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(ArchiveExtension(szArchiveID[i]), nullptr) << i;
    char program[kArchiverTextSize] = "untouched";
    char arguments[kArchiverTextSize] = "untouched";
    EXPECT_FALSE(BuildUnpackCommand(i, program, sizeof program, arguments, sizeof arguments));
    // A refusal leaves the caller's program buffer as it was, so the return value has to be tested
    // before the buffer is used.
    EXPECT_STREQ(program, "untouched");
  }
}

TEST_F(CommTest, ProtocolCommandLines) {
  // The second row carries an option of its own. The configured command goes into the line
  // unquoted, so "-q" stays a separate argument, while the archive name is quoted when it needs
  // it.
  SetProtocols({{"Zmodem", "/bbs/proto.sh"}, {"Batch", "/bbs/batch.sh -q"}});
  // The port is printed one higher than stored, so -1 becomes 0 and 0 becomes 1. The speed
  // 4294967295 is the largest 32-bit value and would come out negative if printed as signed. An
  // empty archive name leaves the line ending in a space. A quote inside a name closes the
  // quoting, is escaped by itself and opens it again.
  struct Case {
    int index;
    int8_t port;
    uint32_t bps;
    const char* direction;
    const char* archive;
    const char* line;
  } cases[] = {
      {0, -1, 0, "sz", "ansi_dl.zip", "/bbs/proto.sh 0 0 sz ansi_dl.zip"},
      {0, 0, 14400, "sz", "ansi_dl.zip", "/bbs/proto.sh 1 14400 sz ansi_dl.zip"},
      {0, 1, 14400, "sz", "ansi_dl.zip", "/bbs/proto.sh 2 14400 sz ansi_dl.zip"},
      {1, 1, 4294967295u, "rz", "NEW.ZIP", "/bbs/batch.sh -q 2 4294967295 rz NEW.ZIP"},
      {0, 0, 2400, "rz", "", "/bbs/proto.sh 1 2400 rz "},
      // What the shell would act on in a caller's name is quoted.
      {0, 0, 2400, "rz", "A(B).ZIP", "/bbs/proto.sh 1 2400 rz 'A(B).ZIP'"},
      {0, 0, 2400, "rz", "`X`^.ZIP", "/bbs/proto.sh 1 2400 rz '`X`^.ZIP'"},
      {0, 0, 2400, "rz", "it's", "/bbs/proto.sh 1 2400 rz 'it'\\''s'"},
      {0, 0, 2400, "rz", "@_-9.ZIP", "/bbs/proto.sh 1 2400 rz @_-9.ZIP"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    od_control.serial_port = c.port;
    od_control.caller_bps = c.bps;
    std::snprintf(szArchiveFile, sizeof szArchiveFile, "%s", c.archive);
    char line[kProtocolLineSize];
    BuildProtocolCommand(c.index, c.direction, line, sizeof line);
    EXPECT_STREQ(line, c.line);
  }
}

// The choice window offers keys "1" up, "0" for the first and, for a tenth
// entry, ":"; it ignores every other key.
TEST_F(CommTest, ChoiceWindowKeys) {
  struct Case {
    int count;
    const char* key;
    int chosen;  // -1: ignored
  } cases[] = {
      {3, "1", 0}, {3, "2", 1}, {3, "3", 2}, {3, "0", 0}, {3, "4", -1}, {3, "a", -1},  {3, "\r", -1},
      {3, "/", -1}, {3, ":", -1}, {3, " ", -1}, {10, "9", 8}, {10, ":", 9}, {10, ";", -1}, {9, ":", -1},
      {1, "1", 0}, {1, "2", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.count) + " entries, key " + Printable(c.key));
    Start();
    std::vector<std::pair<std::string, std::string>> rows;
    // The identifiers are P1, P2 and so on; only their number matters to which keys are accepted.
    for (int i = 0; i < c.count; ++i) rows.push_back({"P" + std::to_string(i + 1), "/p"});
    SetProtocols(rows);
    // When the tested key is accepted, this "1" stays in the queue; when it is ignored, the window
    // goes on to read the "1" and chooses the first entry.
    keys.Type(std::string(c.key) + "1");  // "1" ends the wait when the key is ignored
    const int chosen = ChooseFromTable("Protocols", kProtocolsWindowBottom, szProtocolID, nNumberProtocols);
    EXPECT_EQ(chosen, c.chosen < 0 ? 0 : c.chosen);
    // The result alone can't tell an ignored key from one that chose entry 0, since both return 0.
    // The number of keys left over does: one after an accepted key, none after an ignored one.
    EXPECT_EQ(keys.left(), c.chosen < 0 ? 0u : 1u);
    // Opens the window once more to use up the leftover "1", so that the queue is empty before the
    // restart.
    if (keys.left() == 1) ChooseFromTable("Protocols", kProtocolsWindowBottom, szProtocolID, nNumberProtocols);
    Restart();
  }
}

TEST_F(CommTest, ChoiceWindowShowsTheEntriesThenLeavesAClearedWholeLocalScreen) {
  Start();
  SetArchivers({{"pkzip", "/a"}, {"arj", "/a"}, {"lha", "/a"}, {"zoo", "/a"}, {"Z`bright red`@x", "/a"},
                {"sixth", "/a"}});
  // The window stops at row 23 on purpose, so the checks at the end can tell that it was widened
  // to row 25 and not merely left alone.
  screen.SetWindow(1, 1, 80, 23);
  od_set_cursor(3, 3);
  od_disp_str("BEHIND");
  Sent();
  // The x is ignored and the 6 picks the entry at place 5. The screen is captured once per key,
  // hence two shots, the first showing the open window.
  keys.Type("x6");
  EXPECT_EQ(ChooseFromTable("Archivers", kArchiversWindowBottom, szArchiveID, nNumberArchivers), 5);
  ASSERT_EQ(keys.shots.size(), 2u);
  const door::LocalScreen& s = keys.shots[0];
  EXPECT_EQ(s.At(5, 30).ch, 218);
  EXPECT_EQ(Cells(s, 5, 31, 16), std::string(2, '\xc4') + " Archivers " + std::string(3, '\xc4'));
  // The frame spans rows 5 to 10, which leaves rows 6 to 9 for four entries. The fifth entry
  // therefore lands on the bottom border's row and the sixth beneath the frame.
  EXPECT_EQ(s.At(10, 30).ch, 192);
  EXPECT_EQ(s.At(6, 31).attr, 0x1B);
  EXPECT_EQ(Cells(s, 6, 30, 10), "\xb3 1 pkzip ");
  EXPECT_EQ(Cells(s, 9, 32, 6), "4 zoo ");
  // Past four entries the rows below the frame's inside are written on.
  EXPECT_EQ(Cells(s, 10, 32, 17), "5 Z`bright red`@x");
  EXPECT_EQ(Cells(s, 11, 32, 7), "6 sixth");
  // Text outside the frame stays visible while the window is open; it goes only with the clearing
  // after the choice.
  EXPECT_EQ(Cells(s, 3, 3, 6), "BEHIND");
  // The identifier reaches the caller as configured, not as colour codes.
  EXPECT_NE(AllSent().find("5 Z`bright red`@x"), std::string::npos) << Printable(sent);

  // All 25 rows are blank, including "BEHIND" and the two rows that lay outside the window set
  // above.
  for (int row = 1; row <= 25; ++row) EXPECT_EQ(ScreenRow(row), std::string(80, ' ')) << row;
  const door::Rect window = screen.Window();
  EXPECT_EQ(window.left, 1);
  EXPECT_EQ(window.top, 1);
  EXPECT_EQ(window.right, 80);
  EXPECT_EQ(window.bottom, 25);
}

TEST_F(CommTest, EmptyTableOrNoWindowIsReportedAndChoosesNothing) {
  // An empty table is tried with ANSI on, and the window failure with both tables filled, so each
  // case has just one cause for its message.
  struct Case {
    bool ansi;
    int archivers;
    int protocols;
    bool archiver;
    const char* message;
  } cases[] = {
      {true, 0, 1, true, "  No archivers configured.  Hit any key  "},
      {true, 1, 0, false, "  No protocols configured.  Hit any key  "},
      {false, 1, 1, true, "  Error creating Window.  Hit any key  "},
      {false, 1, 1, false, "  Error creating Window.  Hit any key  "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    Start();
    od_control.caller_ansi = c.ansi ? 1 : 0;
    SetArchivers(std::vector<std::pair<std::string, std::string>>(c.archivers, {"pkzip", "/a"}));
    SetProtocols(std::vector<std::pair<std::string, std::string>>(c.protocols, {"Z", "/p"}));
    keys.Type("1");
    // The result is -1 and not 0, because 0 is a valid choice, the first row.
    EXPECT_EQ(c.archiver ? ChooseArchiver(ArchiverUse::kPack) : ChooseProtocol(), -1);
    EXPECT_EQ(keys.left(), 0u);  // the key was waited for after the message
    EXPECT_EQ(Count(AllSent(), c.message), 1) << Printable(sent);
    // Without ANSI only the text sent to the caller is checked; the place and colour on row 24 are
    // checked where ANSI is on.
    if (c.ansi) {
      ASSERT_EQ(keys.shots.size(), 1u);
      EXPECT_EQ(Cells(keys.shots[0], 24, 1, static_cast<int>(std::strlen(c.message))), c.message);
      EXPECT_EQ(keys.shots[0].At(24, 1).attr, 0x47);
    }
    Restart();
  }
}

// Only archivers whose program is an executable file are offered, numbered
// from 1; the choice is the row of the configuration, whose place gives the
// pack options.
TEST_F(CommTest, ArchiverWindowOffersOnlyInstalledPrograms) {
  // The directory holds a different reason for refusal each: lha lacks the execute bit, pkzip is a
  // directory and rar has no file at all. Only arj and zoo qualify.
  const std::string bin = dir / "bin";
  ASSERT_EQ(mkdir(bin.c_str(), 0755), 0);
  dir.Write("bin/arj", "#!/bin/sh\n");
  dir.Write("bin/zoo", "#!/bin/sh\n");
  dir.Write("bin/lha", "not executable");
  ASSERT_EQ(chmod((bin + "/arj").c_str(), 0755), 0);
  ASSERT_EQ(chmod((bin + "/zoo").c_str(), 0755), 0);
  ASSERT_EQ(chmod((bin + "/lha").c_str(), 0644), 0);
  ASSERT_EQ(mkdir((bin + "/pkzip").c_str(), 0755), 0);  // a directory is no program
  struct Case {
    const char* keys;
    int row;
  } cases[] = {{"1", 1}, {"2", 4}, {"0", 1}, {"3x2", 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    Start();
    // The check is a replaceable function, set here after each Start to the one that looks at the
    // real files.
    ArchiverProgramInstalled = IsRunnableFile;
    // arj is row 1 and zoo row 4, yet the window numbers them 1 and 2, so key "2" must return 4.
    // With "3x2" the 3 lies past the two offered entries and is ignored like the x, and the 2
    // decides.
    SetArchivers({{"pkzip", bin}, {"arj", bin}, {"lha", bin}, {"rar", "/nowhere"}, {"zoo", bin}});
    keys.Type(c.keys);
    EXPECT_EQ(ChooseArchiver(ArchiverUse::kPack), c.row);
    ASSERT_FALSE(keys.shots.empty());
    EXPECT_EQ(Cells(keys.shots[0], 6, 32, 5), "1 arj");
    EXPECT_EQ(Cells(keys.shots[0], 7, 32, 5), "2 zoo");
    // The row after the last offered entry is blank: refused archivers leave neither a line nor a
    // gap in the numbering.
    EXPECT_EQ(Cells(keys.shots[0], 8, 32, 5), "     ");
    Restart();
  }

  // To unpack, what counts is the unpack program: pkunzip for pkzip.
  dir.Write("bin/pkunzip", "#!/bin/sh\n");
  ASSERT_EQ(chmod((bin + "/pkunzip").c_str(), 0755), 0);
  Start();
  ArchiverProgramInstalled = IsRunnableFile;
  // pkzip itself is still a directory in bin, but it is offered now because pkunzip can run. lha
  // stays out for want of the execute bit, so zoo moves up to third place.
  SetArchivers({{"pkzip", bin}, {"arj", bin}, {"lha", bin}, {"rar", bin}, {"zoo", bin}});
  keys.Type("1");
  EXPECT_EQ(ChooseArchiver(ArchiverUse::kUnpack), 0);
  ASSERT_FALSE(keys.shots.empty());
  EXPECT_EQ(Cells(keys.shots[0], 6, 32, 7), "1 pkzip");
  EXPECT_EQ(Cells(keys.shots[0], 7, 32, 5), "2 arj");
  EXPECT_EQ(Cells(keys.shots[0], 8, 32, 5), "3 zoo");
  Restart();

  Start();
  ArchiverProgramInstalled = IsRunnableFile;
  // The table has rows but none can run, which gives a message of its own, different from the one
  // for an empty table. The typed "1" answers that message and chooses nothing.
  SetArchivers({{"pkzip", "/nowhere"}, {"lha", bin}});
  keys.Type("1");
  EXPECT_EQ(ChooseArchiver(ArchiverUse::kPack), -1);
  EXPECT_EQ(Count(AllSent(), "  No archivers installed.  Hit any key  "), 1) << Printable(sent);
  Restart();
}

TEST_F(CommTest, TransferDirectoriesCountUpAndSkipNamesInUse) {
  // A plain file is enough to make a name count as in use; it must be neither replaced nor
  // removed.
  dir.Write("art/TMP2.$$$", "a file");
  // TMP3 is held by a live session on another node.
  ASSERT_EQ(mkdir((art + "/TMP3.$$$").c_str(), 0755), 0);
  dir.Write("art/TMP3.$$$/UP.ZIP", "theirs");
  // A flock lock belongs to the open descriptor, not to the process, so this one conflicts with a
  // second open even within the test and can play the other node. It must stay open to the end,
  // since closing it gives up the lock.
  const int held = open((art + "/TMP3.$$$").c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(held, 0);
  ASSERT_EQ(flock(held, LOCK_EX), 0);
  ASSERT_TRUE(MakeTransferDirectory());
  EXPECT_STREQ(szTransferDir, "TMP1.$$$");
  EXPECT_STREQ(szArtDirPath, art.c_str());
  struct stat status {};
  // lstat doesn't follow links, so a symbolic link to a directory would not pass.
  ASSERT_EQ(lstat((art + "/TMP1.$$$").c_str(), &status), 0);
  EXPECT_TRUE(S_ISDIR(status.st_mode));
  ASSERT_TRUE(MakeTransferDirectory());
  // From TMP1 the count goes on: 2 is a file and 3 is locked, so 4 is the next free name.
  EXPECT_STREQ(szTransferDir, "TMP4.$$$");
  // A name once used in the run is not used again.
  ASSERT_TRUE(RemoveTransferDirectory());
  ASSERT_TRUE(MakeTransferDirectory());
  // TMP4 has just been removed and is free, but the count moves on to 5.
  EXPECT_STREQ(szTransferDir, "TMP5.$$$");
  EXPECT_EQ(dir.Read("art/TMP2.$$$"), "a file");
  EXPECT_EQ(dir.Read("art/TMP3.$$$/UP.ZIP"), "theirs");
  close(held);
}

TEST_F(CommTest, TransferDirectoryThatCannotBeMadeFails) {
  // A current directory that is gone holds no new directory.
  const std::string gone = art + "/gone";
  ASSERT_EQ(mkdir(gone.c_str(), 0755), 0);
  // The order matters: the process must be inside the directory before it is removed. Creating
  // anything there then fails whatever the user's rights, which permission bits would not ensure
  // for root.
  ASSERT_EQ(chdir(gone.c_str()), 0);
  ASSERT_EQ(rmdir(gone.c_str()), 0);
  EXPECT_FALSE(MakeTransferDirectory());
  // A failed attempt leaves the name empty, so no later step can take it for a directory that
  // exists.
  EXPECT_STREQ(szTransferDir, "");
}

std::string Pattern(size_t size) {
  std::string bytes(size, '\0');
  // A fixed start value makes the bytes the same on every call, so a failure can be repeated. The
  // sequence hardly repeats itself, so a block copied twice, left out or swapped changes the
  // result.
  uint32_t x = 12345;
  for (char& c : bytes) {
    x = x * 1103515245u + 12345u;
    // Takes bits 16 to 23, because the low bits of such a generator repeat after a very short
    // cycle.
    c = static_cast<char>(x >> 16);
  }
  return bytes;
}

// Hands out reads and writes of at most limit bytes, as a slow or nearly
// full disk may.
class ShortTransfers final : public door::FileSystem {
 public:
  explicit ShortTransfers(size_t limit) : limit_(limit) {}
  int Open(const char* path, int flags, mode_t mode) override { return real().Open(path, flags, mode); }
  int OpenTemporary(char* pattern, int flags) override { return real().OpenTemporary(pattern, flags); }
  // Reads and writes, with or without an offset, are cut short; every other call passes through
  // unchanged. The caller sees an ordinary short count and has to go on with the remainder.
  ssize_t Read(int fd, void* bytes, size_t count) override { return real().Read(fd, bytes, Cut(count)); }
  ssize_t ReadAt(int fd, void* bytes, size_t count, off_t offset) override {
    return real().ReadAt(fd, bytes, Cut(count), offset);
  }
  ssize_t Write(int fd, const void* bytes, size_t count) override { return real().Write(fd, bytes, Cut(count)); }
  ssize_t WriteAt(int fd, const void* bytes, size_t count, off_t offset) override {
    return real().WriteAt(fd, bytes, Cut(count), offset);
  }
  int Sync(int fd) override { return real().Sync(fd); }
  int Truncate(int fd, off_t length) override { return real().Truncate(fd, length); }
  int Close(int fd) override { return real().Close(fd); }
  int Link(const char* from, const char* to) override { return real().Link(from, to); }
  int LinkOpenFile(int fd, const char* to) override { return real().LinkOpenFile(fd, to); }
  int Rename(const char* from, const char* to) override { return real().Rename(from, to); }
  int RenameNoReplaceAt(int from_dir, const char* from, int to_dir, const char* to) override {
    return real().RenameNoReplaceAt(from_dir, from, to_dir, to);
  }
  int UnlinkAt(int dir_fd, const char* name, int flags) override { return real().UnlinkAt(dir_fd, name, flags); }
  int Unlink(const char* path) override { return real().Unlink(path); }
  int MakeDirectory(const char* path, mode_t mode) override { return real().MakeDirectory(path, mode); }
  int RemoveDirectory(const char* path) override { return real().RemoveDirectory(path); }

 private:
  // Goes to the system's files directly and not through door::drivers().files, which points at
  // this very object while it is installed and would make each call recurse without end.
  static door::FileSystem& real() { return door::SystemFiles(); }
  // The smaller of the two: with a limit of 200, a request for 1000 bytes becomes 200 and one for
  // 50 stays 50. A limit of 0 would turn every read into an apparent end of file, so the copy test
  // doesn't install the object then.
  size_t Cut(size_t count) const { return count < limit_ ? count : limit_; }
  size_t limit_;
};

TEST_F(CommTest, FileCopyCopiesExactly) {
  // Pinned so that the mode check holds in any environment: 0666 without the bits of 022 is 0644.
  // The old mask is put back at the end of the test.
  const mode_t old = umask(022);
  struct Case {
    const char* name;
    size_t size;
    // Zero means that the ordinary file system is used and nothing is cut.
    size_t transferLimit;
  } cases[] = {
      {"empty.ans", 0, 0},
      {"one.ans", 1, 0},
      {"exact.ans", 16384, 0},
      {"large.ans", 3 * 16384 + 77, 0},
      {"short.ans", 1000, 200},  // every read and write takes part of the bytes
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string bytes = Pattern(c.size);
    dir.Write(std::string("art/") + c.name, bytes);
    ShortTransfers shortTransfers(c.transferLimit);
    door::drivers().files = c.transferLimit != 0 ? &shortTransfers : nullptr;
    const std::string to = dir / (std::string("copy-") + c.name);
    EXPECT_EQ(FileCopy(c.name, to.c_str()), 0);
    // The pointer is taken back before shortTransfers goes out of scope at the end of the pass;
    // otherwise later file calls would reach a destroyed object.
    door::drivers().files = nullptr;
    EXPECT_EQ(dir.Read(std::string("copy-") + c.name), bytes);
    struct stat status {};
    ASSERT_EQ(stat(to.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0644u);
  }
  // An existing destination is never replaced: the copy fails and leaves
  // nothing beside it.
  dir.Write("art/short.ans", "new");
  // Longer than the new content, so even an overwrite that didn't truncate would show in the
  // comparison below.
  dir.Write("old.ans", "much longer old content");
  // The whole directory is listed before and after, so a leftover temporary file is found whatever
  // its name.
  const std::vector<std::string> before = DirectoryEntries(dir.path());
  EXPECT_EQ(FileCopy("short.ans", (dir / "old.ans").c_str()), 1);
  EXPECT_EQ(dir.Read("old.ans"), "much longer old content");
  EXPECT_EQ(DirectoryEntries(dir.path()), before);
  umask(old);
}

TEST_F(CommTest, FileCopyRefusesWhatIsNotARegularFile) {
  dir.Write("art/real.ans", "REAL");
  // The link points to a real, readable file, so it can only be refused for being a link.
  ASSERT_EQ(symlink("real.ans", (art + "/link.ans").c_str()), 0);
  // Nobody writes to this pipe. A plain blocking open for reading would wait for ever, so a copy
  // that opened it that way would hang here.
  ASSERT_EQ(mkfifo((art + "/pipe.ans").c_str(), 0600), 0);
  ASSERT_EQ(mkdir((art + "/dir.ans").c_str(), 0755), 0);
  for (const char* source : {"missing.ans", "link.ans", "pipe.ans", "dir.ans"}) {
    SCOPED_TRACE(source);
    const std::string to = dir / "copy.ans";
    EXPECT_EQ(FileCopy(source, to.c_str()), 1);
    EXPECT_FALSE(Exists(to));
  }
}

TEST_F(CommTest, FileCopyFailures) {
  // Hides the fixture's art path for the rest of this test: here art is the content, 49229 bytes,
  // and the paths are written out in full.
  const std::string art = Pattern(3 * 16384 + 77);
  dir.Write("art/a.ans", art);
  // Any one call that fails: the copy is complete, or there is none and
  // nothing partial beside it.
  for (FaultKind kind : {FaultKind::kNoSpace, FaultKind::kIoError}) {
    // Each pass makes the call numbered at fail. Once a pass ends without the fault having fired,
    // the copy needs fewer calls than that, every one of them has had its turn, and the loop
    // stops. The limit of 100 only bounds the search.
    for (long at = 1; at < 100; ++at) {
      SCOPED_TRACE(std::string(FaultKindName(kind)) + " at call " + std::to_string(at));
      FaultyFiles files(kind, at);
      door::drivers().files = &files;
      const int copied = FileCopy("a.ans", (dir / "b.ans").c_str());
      // Removed before the checks, so that the planned fault can't strike any later file access,
      // and before files is destroyed.
      door::drivers().files = nullptr;
      // Result and file must agree in both directions. A fault the copy survives is allowed, but
      // then the content must be complete.
      EXPECT_EQ(Exists(dir / "b.ans"), copied == 0);
      if (copied == 0) {
        EXPECT_EQ(dir.Read("b.ans"), art);
      }
      EXPECT_FALSE(Exists(dir / "b.ans.$$$"));
      // FileCopy refuses an existing destination, so a copy left from this pass would make the
      // next one fail for the wrong reason. When there is no file, the failing unlink does no
      // harm.
      unlink((dir / "b.ans").c_str());
      if (!files.Fired()) break;
    }
  }
  // A destination that cannot be created.
  EXPECT_EQ(FileCopy("a.ans", (dir / "no/such/dir.ans").c_str()), 1);
  // Nothing has appeared under the source's name in the home directory, and the source in art
  // still has all its bytes after the many failed attempts.
  EXPECT_EQ(dir.Read("a.ans"), "");
  EXPECT_EQ(dir.Read("art/a.ans"), art);
}

}  // namespace
}  // namespace door_test
