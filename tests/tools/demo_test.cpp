// tools/demo as a new user runs it: configured and built in a build tree of
// its own where GoogleTest cannot be found, the banner on the terminal, the
// telnet front door on loopback, and the scratch directory it may replace.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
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
using install_test::RunCommand;
using program_test::ChildSetup;
using program_test::ProgramRun;
using program_test::PtyRun;

const std::string kSource = MURANTIX_SOURCE_DIR;
const std::string kDemo = kSource + "/tools/demo";
constexpr int kBuildMs = 120000;
constexpr int kStepMs = 10000;

// The port in the telnet front door's first line, or 0.
int PortIn(const std::string& text) {
  const std::string mark = "127.0.0.1:";
  const size_t at = text.find(mark);
  if (at == std::string::npos) return 0;
  return std::atoi(text.c_str() + at + mark.size());
}

// Everything that comes on a loopback connection to port within ms.
std::string ReadFromPort(int port, const std::string& until, int ms) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  std::string got;
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
    for (int waited = 0; waited < ms && got.find(until) == std::string::npos; waited += 100) {
      pollfd p{fd, POLLIN, 0};
      if (poll(&p, 1, 100) <= 0) continue;
      char buffer[4096];
      const ssize_t n = read(fd, buffer, sizeof buffer);
      if (n <= 0) break;
      got.append(buffer, static_cast<size_t>(n));
    }
  }
  close(fd);
  return got;
}

// A machine without GoogleTest: the build tree is configured first with
// GoogleTest hidden from find_package, as if it were not installed, and the
// demo's own configure and build run in it. The scratch directory a former
// demo left (its marker inside) is replaced.
TEST(Demo, BuildsWithoutGoogleTestShowsTheBannerAndServesTelnet) {
  TempDir build, scratch_parent;
  const CommandResult configured =
      RunCommand({"cmake", "-S", kSource, "-B", build.path(), "-DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON"}, "/", kBuildMs);
  ASSERT_EQ(configured.code, 0) << configured.out << configured.err;
  const std::string scratch = scratch_parent / "demo";
  fs::create_directories(scratch);
  scratch_parent.Write("demo/.murantix-demo", "");
  scratch_parent.Write("demo/old-session-file", "left by a former demo");

  const std::vector<std::string> env = {"BUILD_DIR=" + build.path(), "MURANTIX_DEMO_DIR=" + scratch,
                                        "CMAKE_BUILD_PARALLEL_LEVEL=8"};
  std::vector<std::string> args = env;
  args.push_back(kDemo);
  {
    PtyRun run("/", args, "/usr/bin/env");
    ASSERT_TRUE(run.started());
    ASSERT_TRUE(run.WaitForTexts({"Murantix version 1.02", "Rip  Ansi  Quit"}, kBuildMs))
        << Printable(run.text()) << "\nbuild log:\n" << build.Read("demo-build.log");
    EXPECT_TRUE(run.Send("q"));
    ASSERT_TRUE(run.WaitForExit(kStepMs));
    EXPECT_EQ(run.ExitCode(), 1);
    // Before the banner: the build's one line and where transfers can be
    // tried; no compiler output.
    const std::string before_banner = run.text().substr(0, run.text().find("Murantix version"));
    EXPECT_EQ(before_banner.find("warning"), std::string::npos) << before_banner;
    EXPECT_NE(before_banner.find("tools/demo --telnet 2323"), std::string::npos) << before_banner;
  }
  const std::string log = build.Read("demo-build.log");
  EXPECT_EQ(log.find("warning:"), std::string::npos) << log;
  EXPECT_NE(log.find("GoogleTest not found"), std::string::npos) << log;
  EXPECT_TRUE(fs::exists(build / "murantix"));
  EXPECT_FALSE(fs::exists(build / "murantix_tests"));
  EXPECT_TRUE(fs::exists(scratch + "/.murantix-demo"));
  EXPECT_FALSE(fs::exists(scratch + "/old-session-file"));
  EXPECT_TRUE(fs::exists(scratch + "/tools/mx-protocol"));

  // The same tree, now built: --telnet 0 listens on a free loopback port and
  // a connection gets the door.
  int out[2];
  ASSERT_EQ(pipe(out), 0);
  ProgramRun server;
  server.SetProgram("/usr/bin/env");
  server.SetStream(ProgramRun::kStdout, out[0]);
  args.push_back("--telnet");
  args.push_back("0");
  server.Start(ChildSetup{"/", args, {{1, out[1]}}, -1});
  close(out[1]);
  ASSERT_TRUE(server.WaitUntil([&] { return PortIn(server.output(ProgramRun::kStdout)) > 0; }, kBuildMs))
      << server.output(ProgramRun::kStdout);
  const std::string seen = ReadFromPort(PortIn(server.output(ProgramRun::kStdout)), "Quit", kStepMs);
  EXPECT_NE(program_test::PlainText(seen).find("Murantix version 1.02"), std::string::npos) << Printable(seen);
  server.KillGroup();
  EXPECT_TRUE(fs::exists(scratch + "/nodes/1/DOOR.SYS"));
}

// A directory the demo did not make is never removed: an existing folder
// without the marker, or something that is not a folder, is refused before
// anything is built, and left as it was.
TEST(Demo, RefusesADirectoryItDidNotMake) {
  TempDir place;
  fs::create_directories(place / "mine");
  place.Write("mine/notes.txt", "the sysop's own notes");
  place.Write("a-file", "not a folder");
  ASSERT_EQ(symlink((place / "mine").c_str(), (place / "link").c_str()), 0);
  for (const std::string name : {"mine", "a-file", "link"}) {
    SCOPED_TRACE(name);
    const CommandResult r =
        RunCommand({"env", "BUILD_DIR=" + place / "no-build", "MURANTIX_DEMO_DIR=" + place / name, kDemo}, "/");
    EXPECT_EQ(r.code, 1) << r.out << r.err;
    EXPECT_NE(r.err.find(place / name + " exists and was not made by the demo"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(place / "no-build"));
  }
  EXPECT_EQ(place.Read("mine/notes.txt"), "the sysop's own notes");
  EXPECT_EQ(place.Read("a-file"), "not a folder");
}

}  // namespace
