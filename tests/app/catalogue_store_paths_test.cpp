// The catalogue store works on the paths it is given, whatever the
// program's configuration says: two galleries side by side, each with its
// own catalogue, lock, replacement and backup, and nothing of either in the
// directory the configuration names.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/mx_config.h"
#include "app/store/mx_catstore.h"
#include "app/store/mx_datlock.h"
#include "app/testing/mx_reset.h"
#include "support/door_fixture.h"

namespace {

// Whole records only, so dividing the byte count by kRecordSize later gives count back exactly.
std::vector<uint8_t> Records(uint8_t fill, size_t count) { return std::vector<uint8_t>(count * kRecordSize, fill); }

TEST(CatalogueStorePaths, EachGalleryKeepsItsOwnFiles) {
  door_test::TempDir configured, first, second;
  ResetProgramForTest();
  const std::string configuredHome = configured.path() + "/";
  // The configuration names a third directory that neither gallery uses. Code that fell back on
  // these globals would leave a file there, and the is_empty check at the end would see it.
  std::snprintf(szAnsiBaseDir, sizeof szAnsiBaseDir, "%s", configuredHome.c_str());
  std::snprintf(szAnsiDatFile, sizeof szAnsiDatFile, "%sMurantix.dat", configuredHome.c_str());

  struct Gallery {
    const door_test::TempDir& dir;
    std::string home, dat;
    uint8_t fill;
  };
  std::vector<Gallery> galleries = {{first, first.path() + "/", first / "Murantix.dat", 0x11},
                                    {second, second.path() + "/", second / "Murantix.dat", 0x22}};
  for (int round = 0; round < 2; ++round) {
    for (const Gallery& g : galleries) {
      const CataloguePaths at{g.dat.c_str(), g.home.c_str()};
      CatalogueLock writing(at, CatalogueLockMode::kExclusive);
      // Fill and length both change with gallery and round: the first gallery writes three records
      // of 0x11, then four of 0x12, the second three of 0x22, then four of 0x23. Bytes from the
      // other gallery or the earlier round can't compare equal.
      const std::vector<uint8_t> bytes = Records(static_cast<uint8_t>(g.fill + round), 3 + round);
      EncodedRecords source(bytes);
      const mode_t mode = 0640;
      const ReplaceResult replaced = ReplaceCatalogue(at, writing, source, &mode, round == 1);
      // Released before the shared lock below is taken on the same paths, so the two are never
      // held together.
      writing.Release();
      ASSERT_EQ(replaced.step, ReplaceStep::kDone) << g.home;

      CatalogueLock reading(at, CatalogueLockMode::kShared);
      int fd = -1;
      ASSERT_EQ(OpenCatalogueFile(at, O_RDONLY, &fd), CatalogueOpen::kOpened);
      std::vector<uint8_t> read;
      EXPECT_TRUE(ReadCatalogueRecords(fd, bytes.size() / kRecordSize, read));
      EXPECT_EQ(read, bytes);
      close(fd);
      EXPECT_TRUE(StampCatalogueByName(at, reading).bValid);
      reading.Release();

      EXPECT_TRUE(std::filesystem::exists(g.dir / "Murantix.lck"));
      EXPECT_FALSE(std::filesystem::exists(g.dir / kReplacementName));
      EXPECT_EQ(std::filesystem::exists(g.dir / kBackupName), round == 1) << "a backup only when asked for";
    }
  }
  EXPECT_TRUE(std::filesystem::is_empty(configured.path())) << "nothing in the configured home";

  // The home alone is 32 characters against a buffer of 16. The buffer starts uninitialised, so
  // the call itself has to write the terminator; a shortened path would name some other file.
  char path[16];
  CatalogueHomePath(CataloguePaths{"x", "/a/home/too/long/for/the/buffer/"}, "Murantix.lck", path, sizeof path);
  EXPECT_STREQ(path, "") << "a path that does not fit names nothing";
  ResetProgramForTest();
}

}  // namespace
