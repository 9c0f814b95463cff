// scripts/murantix-setup for a real board: an empty gallery, a configuration
// written for a sysop, the start hint with every line option, archiver rows
// left out when their programs are not installed, and a gallery with its own
// copy of every shipped script.
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "support/program_runner.h"
#include "support/door_fixture.h"
#include "tools/install_support.h"

namespace {

namespace fs = std::filesystem;
using door_test::TempDir;
using install_test::CommandResult;
using install_test::RunCommand;
using program_test::ProgramRun;
using program_test::Transport;

const std::string kSetup = std::string(MURANTIX_SOURCE_DIR) + "/scripts/murantix-setup";

// The names of the regular files in dir, sorted.
std::vector<std::string> FileNames(const fs::path& dir) {
  std::vector<std::string> names;
  for (const fs::directory_entry& e : fs::directory_iterator(dir)) {
    if (e.is_regular_file()) names.push_back(e.path().filename());
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

TEST(Setup, EmptyGalleryForARealBoard) {
  TempDir work;
  const std::string gallery = work / "gallery";
  const CommandResult made = RunCommand({kSetup, "--empty", "--program", MURANTIX_BINARY, gallery}, "/");
  ASSERT_EQ(made.code, 0) << made.out << made.err;
  EXPECT_TRUE(fs::is_directory(gallery + "/art"));
  EXPECT_TRUE(fs::is_empty(gallery + "/art"));
  EXPECT_TRUE(fs::is_regular_file(gallery + "/Murantix.dat"));
  EXPECT_EQ(fs::file_size(gallery + "/Murantix.dat"), 0u);
  EXPECT_TRUE(fs::is_regular_file(gallery + "/Murantix.ANS"));
  // The start hint names every line option.
  for (const char* option : {"--stdio", "--socket=FD", "--connect=HOST:PORT", "--tty=DEVICE", "--console=TTY"}) {
    EXPECT_NE(made.out.find(option), std::string::npos) << option << "\n" << made.out;
  }
  // The configuration speaks to a sysop, of every key, and not of the demo.
  const std::string config = work.Read("gallery/Murantix.cfg");
  EXPECT_EQ(Lower(config).find("demo"), std::string::npos) << config;
  EXPECT_EQ(config.find('@'), std::string::npos) << config;
  for (const char* key : {"SysopAccessLevel", "MaximumDownloadSize", "AnsiFileDirectory", "MurantixHomeDirectory",
                          "[ARCHIVES]", "[PROTOCOLS]"}) {
    const size_t at = config.find(std::string("\n") + key);
    ASSERT_NE(at, std::string::npos) << key;
    EXPECT_EQ(config[config.rfind('\n', at - 1) + 1], ';') << key << " has no comment line above it";
  }

  // A caller of the empty gallery gets the menu and can leave.
  work.Write("DOOR.SYS", program_test::DoorSys());
  ProgramRun run;
  run.SetProgram(gallery + "/door");
  ASSERT_TRUE(program_test::StartOnStdio(run, Transport::kSocketPair, work.path(), {work / "DOOR.SYS", "--stdio"}));
  EXPECT_TRUE(install_test::AnswerAndQuit(run));

  const CommandResult version = RunCommand({kSetup, "--version"}, "/");
  EXPECT_EQ(version.code, 0);
  EXPECT_EQ(version.out, "murantix-setup 1.02\n");
}

// With only arj and unzip among the archivers' programs, the pkzip row (zip
// missing), the lha row (lhasa missing) and the zoo row become comments.
TEST(Setup, LeavesOutArchiversWhoseProgramsAreMissing) {
  TempDir work;
  const std::string bin = work / "bin";
  fs::create_directory(bin);
  for (const char* program : {"bash", "dirname", "readlink", "find", "mkdir", "cp", "chmod", "cat", "rm", "arj", "unzip"}) {
    const std::string found = RunCommand({"sh", "-c", std::string("command -v ") + program}, "/").out;
    ASSERT_FALSE(found.empty()) << program;
    fs::create_symlink(found.substr(0, found.find('\n')), bin + "/" + program);
  }
  const std::string gallery = work / "gallery";
  const CommandResult made =
      RunCommand({"env", "PATH=" + bin, kSetup, "--copy-tools", "--program", MURANTIX_BINARY, gallery}, "/");
  ASSERT_EQ(made.code, 0) << made.out << made.err;
  const std::string config = work.Read("gallery/Murantix.cfg");
  const std::string tools = gallery + "/tools";
  EXPECT_NE(config.find("\n; pkzip " + tools + "   (left out: zip not installed)\n"), std::string::npos) << config;
  EXPECT_NE(config.find("\narj " + tools + "\n"), std::string::npos) << config;
  EXPECT_NE(config.find("\n; lha " + tools + "   (left out: lhasa not installed)\n"), std::string::npos) << config;
  EXPECT_NE(config.find("\n; zoo " + tools + "   (left out: zoo not installed)\n"), std::string::npos) << config;
}

// --copy-tools takes every script shipped beside murantix-setup, and the
// configuration names the copies.
TEST(Setup, CopyToolsCopiesEveryShippedScript) {
  TempDir work;
  const std::string gallery = work / "gallery";
  const CommandResult made = RunCommand({kSetup, "--copy-tools", "--program", MURANTIX_BINARY, gallery}, "/");
  ASSERT_EQ(made.code, 0) << made.out << made.err;
  std::vector<std::string> shipped = FileNames(fs::path(MURANTIX_SOURCE_DIR) / "scripts");
  shipped.erase(std::remove(shipped.begin(), shipped.end(), "murantix-setup"), shipped.end());
  EXPECT_EQ(FileNames(gallery + "/tools"), shipped);
  const std::string config = work.Read("gallery/Murantix.cfg");
  EXPECT_NE(config.find("ZMODEM " + gallery + "/tools/mx-protocol\n"), std::string::npos) << config;
}

}  // namespace
