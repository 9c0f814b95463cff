// The list of fuzzers a fuzz build writes for tools/run-fuzzers: every
// harness of fuzz/, each with the longest input it is given and its
// executable in the build tree.
#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "support/door_fixture.h"
#include "tools/install_support.h"

namespace {

namespace fs = std::filesystem;
using door_test::TempDir;
using install_test::CommandResult;
using install_test::HaveProgram;
using install_test::RunCommand;

// The harness names of fuzz/: fuzz_NAME.cpp, the shared support left out.
std::vector<std::string> HarnessesInSourceTree() {
  std::vector<std::string> names;
  for (const fs::directory_entry& e : fs::directory_iterator(fs::path(MURANTIX_SOURCE_DIR) / "fuzz")) {
    const std::string file = e.path().filename();
    if (e.path().extension() != ".cpp" || file.rfind("fuzz_", 0) != 0 || file == "fuzz_support.cpp") continue;
    names.push_back(e.path().stem().string().substr(5));
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Configuring is enough: the list is written then, before anything is built.
TEST(FuzzerList, NamesEveryHarnessWithItsLongestInputAndExecutable) {
  ASSERT_TRUE(HaveProgram("clang") && HaveProgram("clang++")) << "clang is needed (tools/run-tests installs it)";
  TempDir build;
  const CommandResult configured = RunCommand({"env", "CC=clang", "CXX=clang++", "cmake", "-S", MURANTIX_SOURCE_DIR,
                                               "-B", build.path(), "-DMURANTIX_FUZZ=ON", "-DMURANTIX_TESTS=OFF"},
                                              "/");
  ASSERT_EQ(configured.code, 0) << configured.out << configured.err;

  std::istringstream list(build.Read("fuzzers.txt"));
  std::vector<std::string> listed;
  std::string name, executable;
  long max_len = 0;
  while (list >> name >> max_len >> executable) {
    SCOPED_TRACE(name);
    listed.push_back(name);
    EXPECT_GT(max_len, 0);
    EXPECT_EQ(fs::path(executable), fs::path(build.path()) / ("fuzz_" + name));
  }
  EXPECT_TRUE(list.eof()) << "a line that is not NAME MAX_LEN EXECUTABLE";
  std::sort(listed.begin(), listed.end());
  EXPECT_EQ(listed, HarnessesInSourceTree());
}

}  // namespace
