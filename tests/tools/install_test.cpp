// `cmake --install` into a temporary prefix: the layout (every shipped script,
// no developer script), a gallery made from the installed files by the
// installed murantix-setup, one whole session of the installed door with a
// ZMODEM download through the installed tools, and the installed man pages
// rendered without a warning.
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/program_runner.h"
#include "support/door_fixture.h"
#include "tools/install_support.h"

namespace {

namespace fs = std::filesystem;
using door_test::Printable;
using door_test::TempDir;
using install_test::CommandResult;
using install_test::HaveProgram;
using install_test::RunCommand;
using program_test::ChildSetup;
using program_test::ProgramRun;

constexpr int kStepMs = 15000;
constexpr int kTransferMs = 60000;

bool IsExecutableFile(const fs::path& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & S_IXUSR) != 0;
}

std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::string> RegularFiles(const fs::path& dir) {
  std::vector<std::string> names;
  std::error_code error;
  for (const fs::directory_entry& e : fs::directory_iterator(dir, error)) {
    if (e.is_regular_file()) names.push_back(e.path().filename());
  }
  return names;
}

class InstallTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const CommandResult r =
        RunCommand({"cmake", "--install", install_test::BuildDirectory(), "--prefix", prefix.path()}, "/");
    ASSERT_EQ(r.code, 0) << r.out << r.err;
  }
  fs::path Installed(const std::string& relative) const { return fs::path(prefix.path()) / relative; }

  TempDir prefix;
};

TEST_F(InstallTest, LaysOutProgramToolsGalleryAndDocuments) {
  for (const char* program : {"bin/murantix", "bin/murantix-setup", "libexec/murantix/pkzip", "libexec/murantix/pkunzip",
                              "libexec/murantix/arj", "libexec/murantix/lha", "libexec/murantix/zoo",
                              "libexec/murantix/mx-protocol", "libexec/murantix/mx-protocol-escaped"}) {
    EXPECT_TRUE(IsExecutableFile(Installed(program))) << program;
  }
  for (const char* file : {"libexec/murantix/mx-archive.sh", "share/murantix/Murantix.cfg", "share/murantix/Murantix.dat",
                           "share/murantix/Murantix.ANS", "share/murantix/mxend.ASC", "share/doc/murantix/README.md",
                           "share/doc/murantix/bbs-setup.md", "share/man/man1/murantix.1"}) {
    EXPECT_TRUE(fs::is_regular_file(Installed(file))) << file;
  }
  // The sample gallery's art, piece for piece, and every man page of docs/.
  const fs::path source = MURANTIX_SOURCE_DIR;
  EXPECT_EQ(RegularFiles(Installed("share/murantix/art")).size(), RegularFiles(source / "demo/art").size());
  for (const fs::directory_entry& e : fs::directory_iterator(source / "docs")) {
    if (e.path().extension() == ".1") {
      EXPECT_TRUE(fs::is_regular_file(Installed("share/man/man1") / e.path().filename())) << e.path();
    }
  }
}

// What scripts/ holds is installed, murantix-setup in bin and the rest as
// they are in libexec/murantix; no developer script of tools/ is.
TEST_F(InstallTest, InstallsTheShippedScriptsAndNoDeveloperScript) {
  const fs::path source = MURANTIX_SOURCE_DIR;
  size_t shipped = 0;
  for (const fs::directory_entry& e : fs::directory_iterator(source / "scripts")) {
    const std::string name = e.path().filename();
    SCOPED_TRACE(name);
    ++shipped;
    if (name == "murantix-setup") {
      EXPECT_TRUE(IsExecutableFile(Installed("bin/murantix-setup")));
      continue;
    }
    const fs::path installed = Installed("libexec/murantix/" + name);
    ASSERT_TRUE(fs::is_regular_file(installed));
    EXPECT_EQ(IsExecutableFile(installed), IsExecutableFile(e.path()));
    EXPECT_EQ(ReadText(installed), ReadText(e.path()));
  }
  EXPECT_GE(shipped, 2u);
  for (const fs::directory_entry& e : fs::directory_iterator(source / "tools")) {
    const std::string name = e.path().filename();
    for (const char* dir : {"bin/", "libexec/murantix/"}) EXPECT_FALSE(fs::exists(Installed(dir + name))) << dir << name;
  }
}

// Every installed page renders with man, and groff finds nothing to warn of.
TEST_F(InstallTest, ManPagesRenderWithoutWarnings) {
  ASSERT_TRUE(HaveProgram("groff") && HaveProgram("man")) << "groff and man are needed (tools/run-tests installs them)";
  size_t pages = 0;
  for (const fs::directory_entry& e : fs::directory_iterator(Installed("share/man/man1"))) {
    SCOPED_TRACE(e.path().filename().string());
    ++pages;
    const CommandResult lint = RunCommand({"groff", "-man", "-ww", "-z", e.path()}, "/");
    EXPECT_EQ(lint.code, 0);
    EXPECT_EQ(lint.out + lint.err, "");
    const CommandResult shown = RunCommand({"env", "MANWIDTH=80", "man", "-l", e.path()}, "/");
    EXPECT_EQ(shown.code, 0) << shown.err;
    EXPECT_NE(shown.out.find("NAME"), std::string::npos);
    EXPECT_EQ(shown.err, "");
  }
  EXPECT_GE(pages, 1u);
  const CommandResult page = RunCommand({"env", "MANWIDTH=80", "man", "-l", Installed("share/man/man1/murantix.1")}, "/");
  for (const char* part : {"--socket=FD", "EXIT STATUS", "MurantixHomeDirectory", "Murantix.lck", "DOOR32.SYS"}) {
    EXPECT_NE(page.out.find(part), std::string::npos) << part;
  }
  // FILES names the places under the prefix the files were installed to, and
  // SEE ALSO the other two pages.
  const std::string text = ReadText(Installed("share/man/man1/murantix.1"));
  for (const char* dir : {"share/murantix", "libexec/murantix", "share/doc/murantix/bbs\\-setup.md"}) {
    EXPECT_NE(text.find(".I " + prefix.path() + "/" + dir), std::string::npos) << dir;
  }
  EXPECT_EQ(text.find("/usr/"), std::string::npos);
  for (const char* other : {".BR murantix\\-catalogue (1)", ".BR murantix\\-setup (1)"}) {
    EXPECT_NE(text.find(other), std::string::npos) << other;
  }
}

// The door on a socket pair as its standard input and output.
bool StartDoor(ProgramRun& run, const std::string& program, const std::string& dir, std::vector<std::string> args) {
  int sv[2], err[2];
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, sv) != 0) return false;
  if (pipe(err) != 0) return false;
  run.SetProgram(program);
  run.SetStream(ProgramRun::kCaller, sv[0]);
  run.SetKeysFd(sv[0]);
  run.SetStream(ProgramRun::kStderr, err[0]);
  run.Start(ChildSetup{dir, std::move(args), {{0, sv[1]}, {1, sv[1]}, {2, err[1]}}, -1});
  close(sv[1]);
  close(err[1]);
  return run.started();
}

// After rz the door draws the menu again; keys sent before it is back are
// thrown away, so the instructions screen and a key go again until it shows.
bool BackAtTheMenu(ProgramRun& run, size_t offset) {
  for (int attempt = 0; attempt < 5; ++attempt) {
    if (run.WaitForBytesFrom(offset, "Your choice", 3000)) return true;
    if (run.exited() || !run.Send("ix")) return false;
  }
  return false;
}

// A caller of the installed door in a gallery set up from the installed
// files: lists the sample catalogue, tags its first piece, downloads it with
// pkzip and ZMODEM (the installed wrappers) and quits.
TEST_F(InstallTest, InstalledDoorServesAGalleryMadeFromTheInstalledFiles) {
  for (const char* needed : {"zip", "unzip", "sz", "rz"}) {
    ASSERT_TRUE(HaveProgram(needed)) << needed << " is needed (tools/run-tests installs it)";
  }
  TempDir work;
  const std::string gallery = work / "gallery";
  ASSERT_TRUE(install_test::MakeGallery(Installed("bin/murantix-setup"), gallery));
  const std::string config = work.Read("gallery/Murantix.cfg");
  EXPECT_EQ(config.find('@'), std::string::npos) << config;
  EXPECT_NE(config.find("ZMODEM " + Installed("libexec/murantix/mx-protocol").string()), std::string::npos) << config;
  const std::string door = work.Read("gallery/door");
  EXPECT_NE(door.find(Installed("bin/murantix").string()), std::string::npos) << door;

  fs::create_directory(work / "node1");
  work.Write("node1/DOOR.SYS", program_test::DoorSys());
  fs::create_directory(work / "receive");

  ProgramRun run;
  ASSERT_TRUE(StartDoor(run, gallery + "/door", work.path(), {"node1", "--stdio"}));
  ASSERT_TRUE(program_test::AfterBytes(run, 0, "Ansi", "a", kStepMs));
  ASSERT_TRUE(program_test::AfterBytes(run, 0, "Your choice", "t", kStepMs));
  size_t mark = run.output().size();
  ASSERT_TRUE(program_test::AfterBytes(run, mark, "Space to tag files", " q", kStepMs));
  ASSERT_TRUE(program_test::AfterBytes(run, mark, "Your choice", "d", kStepMs));
  ASSERT_TRUE(program_test::AfterBytes(run, mark, "1 pkzip", "1", kStepMs));
  ASSERT_TRUE(program_test::AfterBytes(run, mark, "Download archived ansi files (y/n)", "y", kStepMs));
  ASSERT_TRUE(program_test::AfterBytes(run, mark, "1 ZMODEM", "1", kStepMs));
  ASSERT_TRUE(run.WaitForBytesFrom(mark, "**\x18" "B00", kStepMs))
      << Printable(run.output().substr(mark)) << "\nerrors: " << run.output(ProgramRun::kStderr);
  mark = run.output().size();
  EXPECT_EQ(run.RunOnCallerSide({"rz", "-b", "-q"}, work / "receive", kTransferMs), 0);
  ASSERT_TRUE(BackAtTheMenu(run, mark)) << Printable(run.output().substr(mark));
  ASSERT_TRUE(run.Send("q"));
  ASSERT_TRUE(run.WaitForExit(kStepMs));
  EXPECT_EQ(run.ExitCode(), 0) << run.output(ProgramRun::kStderr);

  // The archive holds one piece of the sample art, byte for byte.
  ASSERT_TRUE(fs::is_regular_file(work / "receive/ansi_dl.zip"));
  fs::create_directory(work / "unzipped");
  ASSERT_EQ(RunCommand({"unzip", "-q", work / "receive/ansi_dl.zip", "-d", work / "unzipped"}, "/").code, 0);
  const std::vector<std::string> unpacked = RegularFiles(work / "unzipped");
  ASSERT_EQ(unpacked.size(), 1u);
  EXPECT_EQ(work.Read("unzipped/" + unpacked[0]), work.Read("gallery/art/" + unpacked[0]));

  const std::string log = work.Read("gallery/murantix.log");
  EXPECT_NE(log.find(install_test::LogHeader("Ada Wexler", "38400")), std::string::npos) << log;
  EXPECT_NE(log.find(unpacked[0]), std::string::npos) << log;
  EXPECT_EQ(program_test::DirectoryEntries(gallery + "/art").size(), RegularFiles(gallery + "/art").size())
      << "a transfer directory was left behind";
}

}  // namespace
