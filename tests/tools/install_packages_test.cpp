// tools/install-packages against stand-ins for dpkg-query, apt-get and sudo:
// of the packages tools/packages lists for what is asked, only the missing
// ones are installed, each once.
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/door_fixture.h"
#include "tools/install_support.h"

namespace {

using door_test::TempDir;
using install_test::CommandResult;
using install_test::RunCommand;

const std::string kInstallPackages = std::string(MURANTIX_SOURCE_DIR) + "/tools/install-packages";

struct Case {
  const char* name;
  std::vector<std::string> what;
  const char* installed;  // the packages dpkg-query reports, one a line
  int code;
  const char* apt_log;  // what apt-get was asked, one call a line
  const char* error;    // a part of the error output
};

// In the first case unzip counts as installed and zip does not, so zip alone must reach apt-get,
// after one update call. The third asks for two uses at once with zip and lintian absent: both go
// into a single install call, zip named once. The unknown use must end with 2 and leave the log
// empty.
const Case kCases[] = {
    {"only_the_missing_ones", {"demo"}, "cmake\nmake\ng++\npython3\nlrzsz\nunzip\narj\n", 0,
     "update -qq\ninstall -y -qq zip\n", ""},
    {"nothing_when_all_are_there", {"fuzz"}, "cmake\nmake\nclang\nlibclang-rt-14-dev\n", 0, "", ""},
    {"a_package_of_two_uses_once", {"test", "demo"},
     "cmake\nmake\ng++\nclang\nlibgtest-dev\npython3\nlrzsz\nunzip\narj\nlhasa\nansilove\nlibansilove-dev\nlibpng-dev\n"
     "chromium\ngroff-base\nman-db\ndpkg-dev\n",
     0,
     "update -qq\ninstall -y -qq zip lintian\n", ""},
    {"unknown_use", {"benchmarks"}, "", 2, "", "names no package for benchmarks"},
};

class InstallPackages : public ::testing::TestWithParam<Case> {
 protected:
  void SetUp() override {
    ASSERT_EQ(mkdir((work / "bin").c_str(), 0755), 0);
    // The package is the last argument, and -x compares whole lines, so unzip in the list does not
    // pass for zip. Without a match it prints nothing and exits nonzero.
    Script("bin/dpkg-query", "grep -qx -- \"${@: -1}\" \"$INSTALLED\" && printf 'install ok installed'\n");
    Script("bin/apt-get", "printf '%s\\n' \"$*\" >>\"$APT_LOG\"\n");
    Script("bin/sudo", "exec \"$@\"\n");
  }
  void Script(const std::string& name, const std::string& body) {
    work.Write(name, "#!/usr/bin/env bash\n" + body);
    ASSERT_EQ(chmod((work / name).c_str(), 0755), 0);
  }
  TempDir work;
};

TEST_P(InstallPackages, InstallsWhatIsMissingForTheUsesAsked) {
  const Case& c = GetParam();
  // The real apt-get must never be reached.
  for (const char* stand_in : {"bin/dpkg-query", "bin/apt-get", "bin/sudo"}) {
    ASSERT_EQ(access((work / stand_in).c_str(), X_OK), 0) << stand_in;
  }
  work.Write("installed", c.installed);
  work.Write("apt.log", "");
  std::vector<std::string> argv = {"env", "PATH=" + (work / "bin") + ":/usr/bin:/bin", "INSTALLED=" + (work / "installed"),
                                   "APT_LOG=" + (work / "apt.log"), kInstallPackages};
  argv.insert(argv.end(), c.what.begin(), c.what.end());
  const CommandResult run = RunCommand(argv, "/", 10000);
  EXPECT_EQ(run.code, c.code) << run.out << run.err;
  // An empty c.error is found in whatever was printed, so such a case asks nothing of the error
  // output.
  EXPECT_NE(run.err.find(c.error), std::string::npos) << run.err;
  EXPECT_EQ(work.Read("apt.log"), c.apt_log);
}

INSTANTIATE_TEST_SUITE_P(Uses, InstallPackages, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
