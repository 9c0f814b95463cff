// The Debian package as tools/make-deb builds it from this build tree: its
// control fields and contents, a real dpkg install into an empty root whose
// package database holds only this machine's records of the packages it
// depends on (so every dependency must be met), a session of the installed
// door there, and a clean removal.
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "support/program_runner.h"
#include "support/door_fixture.h"
#include "tools/install_support.h"

namespace {

namespace fs = std::filesystem;
using door_test::TempDir;
using install_test::CommandResult;
using install_test::HaveProgram;
using install_test::RunCommand;
using program_test::ProgramRun;
using program_test::Transport;

// Tool output ends in a newline, which would spoil an exact comparison or a path. Only spaces and
// newlines go, and only at the two ends. For a text of nothing else, start is npos and substr
// would throw, so that case returns "" first.
std::string Trimmed(const std::string& text) {
  const size_t start = text.find_first_not_of(" \n");
  const size_t end = text.find_last_not_of(" \n");
  return start == std::string::npos ? "" : text.substr(start, end - start + 1);
}

// The package names in a Depends field, alternatives included.
std::vector<std::string> DependencyNames(const std::string& depends) {
  // For "libc6 (>= 2.34), foo:any | bar" the result is libc6, foo, bar: the outer loop splits at
  // commas, the inner one at bars.
  std::vector<std::string> names;
  std::string item;
  std::istringstream in(depends);
  while (std::getline(in, item, ',')) {
    std::istringstream alternatives(item);
    std::string alternative;
    while (std::getline(alternatives, alternative, '|')) {
      std::istringstream words(alternative);
      std::string name;
      // The first word leaves the version condition behind, and the cut at the colon drops an
      // architecture suffix. Without a colon, find gives npos and the whole word stays. A blank
      // item adds nothing.
      if (words >> name) names.push_back(name.substr(0, name.find(':')));
    }
  }
  return names;
}

// Builds a fresh package for each test. A skip or a failed assertion in SetUp keeps the test body
// from running, so the bodies can rely on package naming a real file.
class DebPackageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* tool : {"cpack", "dpkg", "dpkg-deb", "dpkg-shlibdeps", "dpkg-query"}) {
      if (!HaveProgram(tool)) GTEST_SKIP() << tool << " is missing (tools/run-tests installs dpkg-dev)";
    }
    if (geteuid() != 0) GTEST_SKIP() << "dpkg --root installs as root only";
    // With --no-build the package is made from what the build tree already holds, so that tree
    // must be built before the tests run.
    const CommandResult made = RunCommand({std::string(MURANTIX_SOURCE_DIR) + "/tools/make-deb", "--build-dir",
                                           install_test::BuildDirectory(), "--no-build", "--out", out.path()},
                                          "/");
    ASSERT_EQ(made.code, 0) << made.out << made.err;
    package = Trimmed(made.out);
    // The script's standard output has to be the package path and nothing more; any extra line
    // there makes this check fail.
    ASSERT_TRUE(fs::is_regular_file(package)) << made.out;
  }
  // The exit code is not looked at: when dpkg-deb prints nothing, the result is an empty string,
  // which the caller's comparison then reports.
  std::string Field(const std::string& name) const {
    return Trimmed(RunCommand({"dpkg-deb", "--field", package, name}, "/").out);
  }

  // Holds the package file, so it has to live as long as package is used.
  TempDir out;
  std::string package;
};

TEST_F(DebPackageTest, ControlFieldsAndContents) {
  EXPECT_EQ(Field("Package"), "murantix");
  EXPECT_EQ(Field("Version"), "1.02-1");
  EXPECT_EQ(Field("Recommends"), "lrzsz, zip, unzip, arj");
  const std::vector<std::string> depends = DependencyNames(Field("Depends"));
  // Found by dpkg-shlibdeps from the libraries the program loads: the C++
  // runtime is linked in, except in a sanitizer build.
  EXPECT_NE(std::find(depends.begin(), depends.end(), "libc6"), depends.end()) << Field("Depends");
  const std::string loaded = RunCommand({"ldd", install_test::BuildDirectory() + "/murantix"}, "/").out;
  const bool shared_runtime = loaded.find("libstdc++") != std::string::npos;
  // Compares two truths, so it fails both ways: the runtime is loaded but not declared, or
  // declared but not loaded.
  EXPECT_EQ(std::find(depends.begin(), depends.end(), "libstdc++6") != depends.end(), shared_runtime)
      << Field("Depends") << "\n" << loaded;
  const std::string contents = RunCommand({"dpkg-deb", "--contents", package}, "/").out;
  for (const char* path : {"./usr/bin/murantix", "./usr/bin/murantix-setup", "./usr/libexec/murantix/pkzip",
                           "./usr/libexec/murantix/mx-archive.sh", "./usr/libexec/murantix/mx-protocol",
                           "./usr/share/murantix/Murantix.cfg", "./usr/share/murantix/art/",
                           "./usr/share/man/man1/murantix.1.gz", "./usr/share/man/man1/murantix-setup.1.gz",
                           "./usr/share/doc/murantix/bbs-setup.md", "./usr/share/doc/murantix/copyright",
                           "./usr/share/doc/murantix/changelog.Debian.gz"}) {
    // The path ends its line in the listing. The space before and the newline after make the match
    // exact, so murantix-setup cannot pass for murantix.
    EXPECT_NE(contents.find(std::string(" ") + path + "\n"), std::string::npos) << path << "\n" << contents;
  }
  std::istringstream lines(contents);
  // An empty listing would pass this loop, but the path checks above have already failed by then.
  for (std::string line; std::getline(lines, line);) EXPECT_NE(line.find(" root/root "), std::string::npos) << line;
}

// lintian, as pedantic as it gets, finds no error and nothing to warn of.
TEST(DebPackageLint, LintianFindsNoErrorOrWarning) {
  // This test stands outside the fixture because it installs nothing and so needs no root; it
  // makes its own package instead.
  for (const char* tool : {"cpack", "dpkg-deb", "dpkg-shlibdeps"}) {
    if (!HaveProgram(tool)) GTEST_SKIP() << tool << " is missing (tools/run-tests installs dpkg-dev)";
  }
  if (!HaveProgram("lintian")) GTEST_SKIP() << "lintian is missing (tools/run-tests installs it)";
  TempDir out;
  const CommandResult made = RunCommand({std::string(MURANTIX_SOURCE_DIR) + "/tools/make-deb", "--build-dir",
                                         install_test::BuildDirectory(), "--no-build", "--out", out.path()},
                                        "/");
  ASSERT_EQ(made.code, 0) << made.out << made.err;
  // The last argument is a time limit of 60 seconds, in milliseconds.
  const CommandResult lint = RunCommand({"lintian", "--pedantic", Trimmed(made.out)}, "/", 60000);
  std::istringstream lines(lint.out + lint.err);
  for (std::string line; std::getline(lines, line);) {
    // rfind with position 0 matches only at the start of the line, so a tag that merely contains
    // "E: " is not counted, and lines with other prefixes pass.
    EXPECT_FALSE(line.rfind("E: ", 0) == 0 || line.rfind("W: ", 0) == 0) << line;
  }
  EXPECT_EQ(lint.code, 0) << lint.out << lint.err;
}

TEST_F(DebPackageTest, InstallsIntoAnEmptyRootRunsAndRemovesCleanly) {
  TempDir root;
  // dpkg expects its database directories to be there already under the new root.
  for (const char* dir : {"var/lib/dpkg/updates", "var/lib/dpkg/info"}) fs::create_directories(root / dir);
  // The package database knows only what this package depends on, as this
  // machine has it installed.
  std::string status;
  for (const std::string& name : DependencyNames(Field("Depends"))) {
    const CommandResult record = RunCommand({"dpkg-query", "--status", name}, "/");
    // Alternatives are in the list too, so for "a | b" both must be installed on this machine.
    ASSERT_EQ(record.code, 0) << name << " is not installed here: " << record.err;
    // Records in the status file are separated by a blank line; trimming first gives exactly one.
    status += Trimmed(record.out) + "\n\n";
  }
  root.Write("var/lib/dpkg/status", status);

  const CommandResult installed = RunCommand({"dpkg", "--root=" + root.path(), "--log=/dev/null", "--install", package}, "/");
  ASSERT_EQ(installed.code, 0) << installed.out << installed.err;

  const std::string gallery = root / "srv/murantix";
  ASSERT_TRUE(install_test::MakeGallery(root / "usr/bin/murantix-setup", gallery));
  // The configuration must point at the helper inside the new root, which shows that the installed
  // setup found its own package's files.
  EXPECT_NE(root.Read("srv/murantix/Murantix.cfg").find(root / "usr/libexec/murantix/mx-protocol"), std::string::npos);
  fs::create_directories(root / "srv/bbs/node1");
  root.Write("srv/bbs/node1/DOOR.SYS", program_test::DoorSys());
  ProgramRun run;
  run.SetProgram(gallery + "/door");
  ASSERT_TRUE(program_test::StartOnStdio(run, Transport::kSocketPair, root.path(), {root / "srv/bbs/node1", "--stdio"}));
  ASSERT_TRUE(install_test::AnswerAndQuit(run));
  EXPECT_NE(root.Read("srv/murantix/murantix.log").find(install_test::LogHeader("Ada Wexler", "38400")),
            std::string::npos);

  const CommandResult removed = RunCommand({"dpkg", "--root=" + root.path(), "--log=/dev/null", "--remove", "murantix"}, "/");
  ASSERT_EQ(removed.code, 0) << removed.out << removed.err;
  // dpkg removes the directories it made too; whatever is left must be
  // empty directories.
  std::vector<std::string> left;
  // With an error code nothing is thrown. If usr itself is gone, the iterator reports an error,
  // the loop does not run and left stays empty, which is a pass.
  std::error_code error;
  for (fs::recursive_directory_iterator it(root / "usr", error), end; !error && it != end; it.increment(error)) {
    if (!it->is_directory()) left.push_back(it->path());
  }
  // The message is evaluated only on failure, when left has at least one entry, so front is never
  // called on an empty vector.
  EXPECT_TRUE(left.empty()) << left.front();
}

}  // namespace
