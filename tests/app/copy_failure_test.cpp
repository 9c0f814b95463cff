// A copy into the gallery that fails: FileCopy leaves neither a partial file
// nor a damaged destination.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "app/mx_comm.h"
#include "support/file_checks.h"
#include "support/catalogue_files.h"
#include "support/mx_app_fixture.h"
#include "support/small_disk.h"

namespace door_test {
namespace {

TEST(CopyFailure, FileCopyOnAFullDiskLeavesTheDestinationAsItWas) {
  std::string why;
  const SmallDiskRun result = RunOnSmallDisk(1 << 20, [] {
    TempDir dir;
    const std::string art(256 * 1024, 'A');
    dir.Write("source.ans", art);
    dir.Write("old.ans", "THE OLD FILE");
    const std::string source = dir / "source.ans";
    DiskFiller filler(dir / "filler");
    ASSERT_TRUE(filler.Fill());
    const std::vector<std::string> before = DirectoryEntries(dir.path());
    for (const char* destination : {"old.ans", "new.ans"}) {
      SCOPED_TRACE(destination);
      EXPECT_EQ(FileCopy(source.c_str(), (dir / destination).c_str()), 1);
      EXPECT_EQ(DirectoryEntries(dir.path()), before) << "a partial copy was left";
    }
    EXPECT_EQ(dir.Read("old.ans"), "THE OLD FILE");
    EXPECT_FALSE(Exists(dir / "new.ans"));

    // With room again the copy goes in under a new name, never over the old
    // file; a link planted where a temporary copy could go is not written
    // through.
    filler.Remove();
    dir.Write("victim", "untouched");
    ASSERT_EQ(symlink((dir / "victim").c_str(), (dir / "new.ans.$$$").c_str()), 0);
    EXPECT_EQ(FileCopy(source.c_str(), (dir / "old.ans").c_str()), 1);
    EXPECT_EQ(dir.Read("old.ans"), "THE OLD FILE");
    EXPECT_EQ(FileCopy(source.c_str(), (dir / "new.ans").c_str()), 0);
    EXPECT_EQ(dir.Read("new.ans"), art);
    EXPECT_EQ(dir.Read("victim"), "untouched");
  }, &why);
  if (result == SmallDiskRun::kUnavailable) GTEST_SKIP() << "no small file system can be made here: " << why;
  EXPECT_EQ(result, SmallDiskRun::kPassed);
}

}  // namespace
}  // namespace door_test
