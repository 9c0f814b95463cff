// The shipped archiver wrappers and protocol script, run as the door runs
// them: archivers through do_exec with the door's command lines, the
// protocol through od_spawn on the caller's line.
#include <fcntl.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "support/door_fixture.h"

// Runs the shipped scripts for real and judges them by exit status and by the files they leave
// behind. ToolsTest gives each test a fresh tree below root with pack, unpack and outside
// directories, and its helpers act on the current directory, so a test calls Enter first. Archiver
// tests build command lines for do_exec and then compare whole directory listings, which shows
// stray files as well as missing ones. ProtocolTest adds a socket pair: the door's line holds one
// end, and a Remote process running rz or sz holds the other. The working directory, COMSPEC and
// the driver's line are process-wide state, which the TearDown methods put back.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using door_test::DoorTest;
using door_test::TempDir;

// The tests change directory before they run a script, so this path has to hold from anywhere.
const std::string kTools = std::string(MURANTIX_SOURCE_DIR) + "/scripts";

// Looks in three fixed directories and not in PATH, so a program installed elsewhere counts as
// missing.
bool Installed(const char* program) {
  for (const char* dir : {"/usr/bin", "/bin", "/usr/local/bin"}) {
    if (access((std::string(dir) + "/" + program).c_str(), X_OK) == 0) return true;
  }
  return false;
}

// Names of the entries of a directory, hidden ones included.
std::set<std::string> Entries(const std::string& dir) {
  std::set<std::string> names;
  std::error_code error;
  // With the error_code overload a directory that cannot be opened gives an empty set instead of
  // an exception. Subdirectories and symbolic links are listed too, which lets a test notice
  // either one.
  for (const fs::directory_entry& e : fs::directory_iterator(dir, error)) names.insert(e.path().filename());
  return names;
}

// Bytes 0..255 a few times over: every byte value a transfer must carry.
std::string AllBytes() {
  std::string bytes;
  // Gives 40 * 256 = 10240 bytes. Each round starts one value later than the last: round 1 runs
  // from 1 to 255 and ends with (255 + 1) & 0xFF = 0, so the blocks are not identical.
  for (int round = 0; round < 40; ++round) {
    for (int b = 0; b < 256; ++b) bytes += static_cast<char>((b + round) & 0xFF);
  }
  return bytes;
}

class ToolsTest : public DoorTest {
 protected:
  void SetUp() override {
    DoorTest::SetUp();
    char buffer[PATH_MAX];
    // If getcwd fails, before_ stays empty and TearDown leaves the directory alone.
    if (getcwd(buffer, sizeof buffer) != nullptr) before_ = buffer;
    // The old value was already saved when saved_comspec_ was initialised, before SetUp. Clearing
    // it keeps the tester's own setting from reaching the commands run here.
    unsetenv("COMSPEC");
    for (const char* d : {"work", "work/pack", "work/unpack", "outside"}) {
      ASSERT_EQ(mkdir((root / d).c_str(), 0755), 0);
    }
    StartSession(38400);
  }
  void TearDown() override {
    // A test usually ends inside root, so the process has to step out before the fixture and its
    // temporary tree go away.
    if (!before_.empty() && chdir(before_.c_str()) != 0) ADD_FAILURE() << "cannot go back to " << before_;
    if (saved_comspec_) setenv("COMSPEC", saved_comspec_->c_str(), 1);
    DoorTest::TearDown();
  }
  void Enter(const std::string& dir) { ASSERT_EQ(chdir((root / dir).c_str()), 0); }

  // The door's pack command: program "%s/%s", arguments "%s%s *.*".
  static int Pack(const std::string& id, const std::string& options, const std::string& archive) {
    // The pieces are joined as they are, so options must bring its own spaces: " -a -ex " with
    // "ansi_dl.zip" gives " -a -ex ansi_dl.zip *.*". Static, like Unpack, so that the captureless
    // lambdas in the failure table can call it.
    return do_exec((kTools + "/" + id).c_str(), (options + archive + " *.*").c_str(), 0x17, 0xFFFF, nullptr);
  }
  // The door's unpack commands.
  static int Unpack(const std::string& id, const std::string& archive) {
    // Only pkzip unpacks through a second script, pkunzip; the space after that name is part of
    // the program string. Any id other than pkzip and zoo gets the " e " form.
    if (id == "pkzip") return do_exec((kTools + "/pkunzip ").c_str(), (" " + archive).c_str(), 0x17, 0xFFFF, nullptr);
    if (id == "zoo") return do_exec((kTools + "/zoo").c_str(), (" -extract " + archive).c_str(), 0x17, 0xFFFF, nullptr);
    return do_exec((kTools + "/" + id).c_str(), (" e " + archive).c_str(), 0x17, 0xFFFF, nullptr);
  }
  // Runs a Python script written into the current directory.
  static int Python(const std::string& script) {
    {
      // The inner block closes the file before python3 starts, so the whole script is on disk by
      // then. It is removed afterwards because tests compare the full listing of this same
      // directory.
      std::FILE* f = std::fopen("make.py", "w");
      if (f == nullptr) return -1;
      std::fputs(script.c_str(), f);
      std::fclose(f);
    }
    const int result = do_exec("python3", "make.py", 0, 0, nullptr);
    std::remove("make.py");
    return result;
  }

  TempDir root;
  std::string before_;
  std::optional<std::string> saved_comspec_ = [] {
    const char* c = std::getenv("COMSPEC");
    return c != nullptr ? std::optional<std::string>(c) : std::nullopt;
  }();
};

TEST_F(ToolsTest, PackAndUnpackRoundTrips) {
  // If a shell ever expanded this name, touch would create a file called pwned in the current
  // directory.
  const std::string kNasty = "$(touch pwned).ans";
  struct File {
    std::string name, content;
  };
  const std::vector<File> files = {
      {"CAT.ANS", AllBytes()}, {"a;b.ans", "semicolon"}, {kNasty, "no command"}, {"-x.ans", "dash"}, {"it's.rip", "quote"}};
  struct Archiver {
    const char* id;
    const char* extension;
    // The packing program, then the unpacking one; arj does both and so stands twice.
    const char* needs[2];
  } archivers[] = {{"pkzip", ".zip", {"zip", "unzip"}}, {"arj", ".arj", {"arj", "arj"}}};
  // Every position's pack options, so any order in the configuration works.
  const char* positions[] = {" -a -ex ", " a ", " -add ", " "};
  for (const Archiver& a : archivers) {
    if (!Installed(a.needs[0]) || !Installed(a.needs[1])) {
      ADD_FAILURE() << a.id << ": " << a.needs[0] << "/" << a.needs[1] << " not installed (tools/run-tests installs them)";
      continue;
    }
    for (const char* options : positions) {
      SCOPED_TRACE(std::string(a.id) + " with options \"" + options + "\"");
      // Both directories are rebuilt for each option string, or files from the round before could
      // hide a failure. The process may still be standing in the old work/unpack, which is why
      // Enter goes by a path from root.
      fs::remove_all(root / "work/pack");
      fs::remove_all(root / "work/unpack");
      fs::create_directories(root / "work/pack/sub");
      fs::create_directories(root / "work/unpack");
      for (const File& f : files) root.Write("work/pack/" + f.name, f.content);
      // The directory and the link below are bait: neither is added to want, so packing either one
      // makes the listing differ.
      root.Write("work/pack/sub/deep.ans", "in a directory");
      root.Write("outside/secret.ans", "secret");
      ASSERT_EQ(symlink((root / "outside/secret.ans").c_str(), (root / "work/pack/link.ans").c_str()), 0);

      const std::string archive = std::string("ansi_dl") + a.extension;
      Enter("work/pack");
      ASSERT_EQ(Pack(a.id, options, archive), 0);
      // Moved, not copied, so the archive is the only thing in work/unpack before unpacking.
      fs::rename(root / ("work/pack/" + archive), root / ("work/unpack/" + archive));
      Enter("work/unpack");
      ASSERT_EQ(Unpack(a.id, archive), 0);

      std::set<std::string> want = {archive};
      for (const File& f : files) want.insert(f.name);
      EXPECT_EQ(Entries(root / "work/unpack"), want);  // no directory, no link, nothing left over
      for (const File& f : files) EXPECT_EQ(root.Read("work/unpack/" + f.name), f.content) << f.name;
      // Packing runs in work/pack and unpacking in work/unpack, so an expanded name would leave
      // its mark in one of these two.
      EXPECT_FALSE(fs::exists(root / "work/pack/pwned"));
      EXPECT_FALSE(fs::exists(root / "work/unpack/pwned"));
    }
  }
}

TEST_F(ToolsTest, ZipUnpackFlattensAndKeepsToItsDirectory) {
  if (!Installed("unzip") || !Installed("python3")) GTEST_SKIP() << "needs unzip and python3";
  root.Write("outside/target.ans", "untouched");
  root.Write("work/unpack/KEEP.ANS", "kept");
  Enter("work/unpack");
  // Entries that climb out, start at the root, carry directories, are
  // symbolic links (to a file and to a directory, with a file behind the
  // link), or would replace a file already there.
  const std::string outside = root / "outside";
  // A zip entry is a Unix symbolic link when its creator system is 3 and the upper 16 bits of its
  // attributes hold a link mode; its content is then the target. ldir comes before
  // ldir/through.ans, so an unpacker that made the link would write the next file into outside.
  ASSERT_EQ(Python("import zipfile\n"
                   "def link(z, name, target):\n"
                   "    i = zipfile.ZipInfo(name)\n"
                   "    i.create_system = 3\n"
                   "    i.external_attr = 0o120777 << 16\n"
                   "    z.writestr(i, target)\n"
                   "with zipfile.ZipFile('UPLOAD.ZIP', 'w') as z:\n"
                   "    z.writestr('../evil.ans', 'climbed')\n"
                   "    z.writestr('/abs/path.ans', 'absolute')\n"
                   "    z.writestr('dir/file.ans', 'nested')\n"
                   "    link(z, 'link.ans', '" + outside + "/target.ans')\n"
                   "    link(z, 'ldir', '" + outside + "')\n"
                   "    z.writestr('ldir/through.ans', 'through the link')\n"
                   "    z.writestr('KEEP.ANS', 'replaced')\n"),
            0);
  // Success is expected even though the links are dropped and KEEP.ANS is not replaced.
  EXPECT_EQ(Unpack("pkzip", "UPLOAD.ZIP"), 0);
  EXPECT_EQ(Entries(root / "work/unpack"),
            (std::set<std::string>{"UPLOAD.ZIP", "KEEP.ANS", "evil.ans", "path.ans", "file.ans", "through.ans"}));
  EXPECT_EQ(root.Read("work/unpack/evil.ans"), "climbed");
  EXPECT_EQ(root.Read("work/unpack/through.ans"), "through the link");
  EXPECT_EQ(root.Read("work/unpack/KEEP.ANS"), "kept");
  // A followed ldir link would show here as through.ans, and a write through link.ans would change
  // the text of target.ans.
  EXPECT_EQ(Entries(root / "outside"), std::set<std::string>{"target.ans"});
  EXPECT_EQ(root.Read("outside/target.ans"), "untouched");
  // ../evil.ans would have landed in this directory.
  EXPECT_EQ(Entries(root / "work"), (std::set<std::string>{"pack", "unpack"}));
}

// Each handmade header starts with the length of its body and the sum of the body's bytes modulo
// 256. For CAT.ANS the body is 5 bytes of method, 15 of packed fields, 7 of name and 2 of CRC, so
// the length byte is 29. Both size fields are equal because the data is stored, and a zero byte
// ends the archive. The four backslashes in DIR\\\\FILE.ANS come down to one in the entry's name.
TEST_F(ToolsTest, LzhUnpackFlattens) {
  if (!Installed("lhasa") || !Installed("python3")) GTEST_SKIP() << "needs lhasa and python3";
  Enter("work/unpack");
  // No LZH packer on Debian: the archive is written by hand, stored
  // (method -lh0-) with level-0 headers.
  ASSERT_EQ(Python("import struct\n"
                   "def crc16(data):\n"
                   "    crc = 0\n"
                   "    for b in data:\n"
                   "        crc ^= b\n"
                   "        for _ in range(8):\n"
                   "            crc = (crc >> 1) ^ 0xA001 if crc & 1 else crc >> 1\n"
                   "    return crc\n"
                   "def entry(name, data):\n"
                   "    name = name.encode()\n"
                   "    body = b'-lh0-' + struct.pack('<IIIBBB', len(data), len(data), 0x5A210000, 0x20, 0, len(name))\n"
                   "    body += name + struct.pack('<H', crc16(data))\n"
                   "    return bytes([len(body), sum(body) & 0xFF]) + body + data\n"
                   "items = [('CAT.ANS', b'cat art'), ('../EVIL.ANS', b'climbed'), ('/abs/X.ANS', b'absolute'),\n"
                   "         ('DIR\\\\FILE.ANS', b'nested'), ('DIR2/FILE2.RIP', b'nested too')]\n"
                   "open('UPLOAD.LZH', 'wb').write(b''.join(entry(n, d) for n, d in items) + b'\\0')\n"),
            0);
  // Only the last part of each name may survive, whether the separator is a slash or a backslash.
  EXPECT_EQ(Unpack("lha", "UPLOAD.LZH"), 0);
  // lhasa gives the names of MS-DOS archives in lower case (an absolute
  // one it takes for a Unix name).
  EXPECT_EQ(Entries(root / "work/unpack"),
            (std::set<std::string>{"UPLOAD.LZH", "cat.ans", "evil.ans", "X.ANS", "file.ans", "file2.rip"}));
  EXPECT_EQ(root.Read("work/unpack/cat.ans"), "cat art");
  EXPECT_EQ(root.Read("work/unpack/file.ans"), "nested");
  EXPECT_EQ(Entries(root / "work"), (std::set<std::string>{"pack", "unpack"}));
}

TEST_F(ToolsTest, WhatCannotWorkFailsCleanly) {
  Enter("work/pack");
  root.Write("work/pack/CAT.ANS", "art");
  root.Write("work/pack/BROKEN.ZIP", "not an archive");
  root.Write("work/pack/BROKEN.ARJ", "not an archive");
  // A plain function pointer is enough, since the lambdas capture nothing; they work on the
  // current directory entered above.
  struct Case {
    const char* name;
    int (*run)();
  } cases[] = {
      {"LZH packing: no packer", [] { return Pack("lha", " a ", "ansi_dl.lzh"); }},
      {"zoo packing", [] { return Pack("zoo", " -add ", "ansi_dl.zoo"); }},
      {"zoo unpacking", [] { return Unpack("zoo", "CAT.ANS"); }},
      {"missing archive", [] { return Unpack("pkzip", "NONE.ZIP"); }},
      {"broken zip", [] { return Unpack("pkzip", "BROKEN.ZIP"); }},
      {"broken arj", [] { return Unpack("arj", "BROKEN.ARJ"); }},
      {"broken lzh", [] { return Unpack("lha", "BROKEN.ZIP"); }},
      {"nothing to pack", [] { return do_exec((kTools + "/pkzip").c_str(), " -a -ex ansi_dl.zip *.txt", 0, 0, nullptr); }},
      {"unknown option", [] { return do_exec((kTools + "/pkzip").c_str(), " -z x.zip *.*", 0, 0, nullptr); }},
      {"pkunzip without archive", [] { return do_exec((kTools + "/pkunzip").c_str(), "", 0, 0, nullptr); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int result = c.run();
    EXPECT_NE(result, 0);
    EXPECT_LT(result, 256);  // the wrapper ran and said no
  }
  // A failed run may leave neither a half-made ansi_dl archive nor unpacked scraps, and the inputs
  // must still be there.
  EXPECT_EQ(Entries(root / "work/pack"), (std::set<std::string>{"CAT.ANS", "BROKEN.ZIP", "BROKEN.ARJ"}));
}

// A process on the far end of the caller's line: stdin and stdout on fd.
class Remote {
 public:
  // posix_spawnp wants writable strings, so argv points into the local copy words, which must stay
  // unchanged until the call returns. The file actions run in the child in the order they are
  // added. A failed spawn leaves pid_ at -1, which Wait reports as -1.
  Remote(const std::vector<std::string>& command, int fd, const std::string& dir) {
    std::vector<char*> argv;
    std::vector<std::string> words = command;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fd, 0);
    posix_spawn_file_actions_adddup2(&actions, fd, 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const std::string cd = dir;
    posix_spawn_file_actions_addchdir_np(&actions, cd.c_str());
    if (posix_spawnp(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
  }
  // The exit status, or -1.
  int Wait() {
    int status = 0;
    if (pid_ < 0 || waitpid(pid_, &status, 0) != pid_) return -1;
    // Once reaped, the number may be given to another process, so it is forgotten here and the
    // destructor will not kill it. A second Wait returns -1, as does a death by signal.
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  ~Remote() {
    // Reached with a live pid when a test leaves before Wait; killing first keeps the wait from
    // blocking on a transfer that never ends.
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      Wait();
    }
  }
  // A copy would kill and reap the same process twice.
  Remote(const Remote&) = delete;
  Remote& operator=(const Remote&) = delete;

 private:
  pid_t pid_ = -1;
};

class ProtocolTest : public ToolsTest {
 protected:
  void SetUp() override {
    ToolsTest::SetUp();
    // TearDown still runs after a skip, so it must cope with pair_ at -1 and an empty caller_.
    if (!Installed("sz") || !Installed("rz")) GTEST_SKIP() << "needs lrzsz (sz, rz)";
    // Element 0 is the door's end and element 1 the Remote's. Close-on-exec keeps stray copies of
    // the ends out of started programs, where they would hold the line open after a hang-up; the
    // copies Remote makes on 0 and 1 are not affected.
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair_), 0);
    caller_ = door::MakeStdioLine(pair_[0], pair_[0]);
    door::drivers().line = caller_.get();
    ASSERT_EQ(mkdir((root / "remote").c_str(), 0755), 0);
  }
  void TearDown() override {
    // The driver holds a bare pointer to caller_, so it is pointed elsewhere before caller_ is
    // destroyed.
    door::drivers().line = &line;
    caller_.reset();
    for (int& fd : pair_) {
      if (fd >= 0) close(fd);
    }
    ToolsTest::TearDown();
  }
  // The door's protocol command, run as the door runs it; the protocol's own
  // exit status is noted in a file, since od_spawn only tells that the
  // interpreter ran.
  int RunProtocol(const std::string& direction, const std::string& file) {
    // For a download this reads "mx-protocol 2 38400 sz ansi_dl.zip" after the scripts' path. The
    // status goes to ../status, so the current directory must lie directly below work; that also
    // keeps the file out of the listings the tests compare.
    const std::string line = kTools + "/mx-protocol 2 38400 " + direction + " " + file;
    if (od_spawn((line + "; echo $? > ../status").c_str()) != 1) return -1;
    const std::string status = root.Read("work/status");
    // -1 stands for a run that left no status, which keeps it apart from the script's own exit
    // codes.
    return status.empty() ? -1 : std::atoi(status.c_str());
  }

  int pair_[2] = {-1, -1};
  std::unique_ptr<door::Line> caller_;
};

TEST_F(ProtocolTest, SendsToTheCaller) {
  root.Write("work/pack/ansi_dl.zip", AllBytes());
  Enter("work/pack");
  // The receiver is started first because RunProtocol returns only when the transfer is over.
  Remote caller({"rz", "-b", "-q"}, pair_[1], root / "remote");
  EXPECT_EQ(RunProtocol("sz", "ansi_dl.zip"), 0);
  EXPECT_EQ(caller.Wait(), 0);
  EXPECT_EQ(root.Read("remote/ansi_dl.zip"), AllBytes());
}

TEST_F(ProtocolTest, ReceivesUnderTheNameTheDoorExpects) {
  root.Write("remote/mine.zip", AllBytes());
  Enter("work/unpack");
  Remote caller({"sz", "-b", "-q", "mine.zip"}, pair_[1], root / "remote");
  EXPECT_EQ(RunProtocol("rz", "UPLOAD.ZIP"), 0);
  EXPECT_EQ(caller.Wait(), 0);
  // The sender offers mine.zip, so this also shows that no file was left under the sender's name.
  EXPECT_EQ(Entries(root / "work/unpack"), std::set<std::string>{"UPLOAD.ZIP"});
  EXPECT_EQ(root.Read("work/unpack/UPLOAD.ZIP"), AllBytes());
}

TEST_F(ProtocolTest, FailuresAreReported) {
  Enter("work/unpack");
  root.Write("work/unpack/THERE.ZIP", "kept");
  // The caller hangs up before anything is sent.
  close(pair_[1]);
  // Marks the end as closed, so TearDown does not close a descriptor number that may be in use
  // again.
  pair_[1] = -1;
  struct Case {
    const char* direction;
    const char* file;
  } cases[] = {{"rz", "UPLOAD.ZIP"}, {"rz", "THERE.ZIP"}, {"sz", "MISSING.ZIP"}, {"rz", "../UP.ZIP"}, {"xx", "A.ZIP"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.direction) + " " + c.file);
    const int status = RunProtocol(c.direction, c.file);
    // Greater than 0 and not merely nonzero: the -1 of RunProtocol would mean the script's answer
    // was never seen.
    EXPECT_GT(status, 0);
  }
  EXPECT_EQ(Entries(root / "work/unpack"), std::set<std::string>{"THERE.ZIP"});
  // Neither the refused receive nor the dead line may touch a file that was already there.
  EXPECT_EQ(root.Read("work/unpack/THERE.ZIP"), "kept");
  EXPECT_FALSE(fs::exists(root / "work/UP.ZIP"));
}

}  // namespace
