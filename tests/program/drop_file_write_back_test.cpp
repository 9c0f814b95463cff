// A drop file that cannot be written back at the end of a whole session:
// while the caller is at the menu, the directory holding DOOR.SYS is moved
// away and a plain file takes its name, so writing anything beside the drop
// file fails (ENOTDIR, which holds for root as well). The old file stays
// whole, the caller's quit still ends with 0, and the sysop finds the file
// and the reason on standard error and in the activity log, which the quit
// had closed already.
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "support/fault_gallery.h"
#include "support/program_runner.h"
#include "support/door_fixture.h"

namespace {

using fault_test::FaultGallery;
using program_test::ProgramRun;

TEST(DropFileWriteBack, AFailedWriteBackLeavesTheFileWholeAndIsTold) {
  FaultGallery gallery;
  const door_test::TempDir& dir = gallery.dir();
  const std::string door_sys = program_test::DoorSys("38400", "50");
  ASSERT_EQ(mkdir((dir / "drop").c_str(), 0755), 0);
  dir.Write("drop/DOOR.SYS", door_sys);

  ProgramRun run;
  ASSERT_TRUE(program_test::StartOnStdio(run, program_test::Transport::kSocketPair, dir.path(),
                                         {"--stdio", dir / "drop/DOOR.SYS"}));
  ASSERT_TRUE(program_test::ReachMainMenu(run));
  ASSERT_EQ(std::rename((dir / "drop").c_str(), (dir / "moved").c_str()), 0);
  dir.Write("drop", "a plain file where the drop file's directory was\n");
  ASSERT_TRUE(program_test::QuitFromMainMenu(run, 0));

  EXPECT_EQ(dir.Read("moved/DOOR.SYS"), door_sys);
  EXPECT_EQ(program_test::DirectoryEntries(dir / "moved"), std::vector<std::string>{"DOOR.SYS"});
  const std::string path = dir / "drop/DOOR.SYS";
  const std::string reason = std::strerror(ENOTDIR);
  EXPECT_NE(run.output(ProgramRun::kStderr).find("Door kit: cannot write the drop file " + path + " back (" + reason +
                                                 ")"),
            std::string::npos)
      << run.output(ProgramRun::kStderr);
  const std::string log = gallery.Log();
  EXPECT_EQ(log.rfind(fault_test::kLogHeader, 0), 0u) << log;
  EXPECT_NE(log.find("\r\nCould not write back " + path + ": " + reason + "\r\n"), std::string::npos) << log;
}

}  // namespace
