// The descriptors child programs get: a download on an inherited telnet
// socket (--socket=3) whose archiver and protocol program list what they
// hold open. Each may hold its standard input, output and error only (and
// the descriptor of the listing itself): never the caller's socket, which
// would let it write to the caller past the telnet layer, nor any file of
// the door's.
#include <sys/stat.h>

#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/fault_gallery.h"
#include "support/program_runner.h"
#include "support/scripted_session.h"
#include "support/door_fixture.h"

namespace {

using fault_test::FaultGallery;
using fault_test::ScriptStep;
using program_test::ProgramRun;

// A script that writes the list of its open descriptors (ls -l of
// /proc/self/fd, run as a child of its own) to list, then execs then (when given).
std::string ListingScript(const std::string& list, const std::string& then) {
  return "#!/bin/sh\nls -l /proc/self/fd > '" + list + "'\n" + (then.empty() ? "exit 0\n" : "exec '" + then + "' \"$@\"\n");
}

void InstallListers(const FaultGallery& gallery) {
  const door_test::TempDir& dir = gallery.dir();
  mkdir((dir / "listing").c_str(), 0755);
  dir.Write("listing/pkzip", ListingScript(dir / "archiver-fds", program_test::ToolsDirectory(dir.path()) + "/pkzip"));
  dir.Write("listing/proto", ListingScript(dir / "protocol-fds", ""));
  chmod((dir / "listing/pkzip").c_str(), 0755);
  chmod((dir / "listing/proto").c_str(), 0755);
  dir.Write("Murantix.cfg",
            "MaximumDownloadSize 5000\r\n"
            "AnsiFileDirectory art\r\n"
            "MurantixHomeDirectory " + dir.path() + "\r\n"
            "[ARCHIVES]\r\n"
            "pkzip " + (dir / "listing") + "\r\n"
            "[PROTOCOLS]\r\n"
            "ZMODEM " + (dir / "listing/proto") + "\r\n");
}

// The descriptors of a listing, without the one the listing read itself
// (the only one that names a /proc/.../fd directory).
std::set<int> Descriptors(const std::string& listing) {
  std::set<int> fds;
  std::istringstream lines(listing);
  for (std::string line; std::getline(lines, line);) {
    const size_t arrow = line.find(" -> ");
    if (arrow == std::string::npos) continue;
    const std::string target = line.substr(arrow + 4);
    if (target.rfind("/proc/", 0) == 0 && target.find("/fd") != std::string::npos) continue;
    const size_t name = line.rfind(' ', arrow - 1);
    fds.insert(std::stoi(line.substr(name + 1, arrow - name - 1)));
  }
  return fds;
}

TEST(ChildDescriptors, ArchiverAndProtocolGetOnlyTheirOwnOnATelnetSocket) {
  FaultGallery gallery;
  InstallListers(gallery);
  ProgramRun run;
  int caller_fd = -1;
  ASSERT_TRUE(gallery.StartOnSocket(run, &caller_fd));
  const std::vector<ScriptStep> steps = {
      {"", "Rip  Ansi  Quit"},
      {"a", fault_test::kMenuMark},
      {"t", fault_test::kPromptBar},
      {" \r", fault_test::kMenuMark},
      {"d", "1 pkzip"},
      {"1", "Download archived ansi files (y/n)"},
      {"y", "1 ZMODEM"},
      {"1", fault_test::kMenuMark},
      {"q", ""},
  };
  const fault_test::ScriptResult played = fault_test::PlayScript(run, steps, kStepMs);
  ASSERT_EQ(played.failure, "");
  ASSERT_TRUE(run.WaitForExit(kStepMs));
  EXPECT_EQ(run.ExitCode(), 0) << run.output(ProgramRun::kStderr);

  const door_test::TempDir& dir = gallery.dir();
  const std::string archiver = dir.Read("archiver-fds");
  const std::string protocol = dir.Read("protocol-fds");
  ASSERT_NE(archiver, "") << "the archiver never ran";
  ASSERT_NE(protocol, "") << "the protocol program never ran";
  EXPECT_EQ(Descriptors(archiver), (std::set<int>{0, 1, 2})) << archiver;
  EXPECT_EQ(Descriptors(protocol), (std::set<int>{0, 1, 2})) << protocol;
  // The protocol reads from its own line to the caller (the listing's
  // output went to a file).
  EXPECT_NE(protocol.find(" 0 -> socket:"), std::string::npos) << protocol;
}

}  // namespace
