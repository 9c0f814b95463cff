// A rewrite cut off at any step leaves a catalogue that loads and holds
// either the old or the new records.
#include <csignal>
#include <string>
#include <vector>

#include "support/catalogue_files.h"
#include "support/mx_app_fixture.h"
#include "support/other_node.h"

namespace door_test {
namespace {

class CrashTest : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    SetHome(dir.path());
  }
  // Deletes the second entry and edits the first, as a sysop would.
  static bool DeleteAndEdit() {
    ReadDescriptions();
    const std::string second = FirstListEntry->pNext->Record.szFileName;
    DeleteListEntry(FirstListEntry->pNext);
    std::snprintf(FirstListEntry->Record.szDescription, sizeof FirstListEntry->Record.szDescription, "Edited");
    FirstListEntry->bEdited = 1;
    return RewriteDescriptions({second}) == 0;
  }
};

TEST_F(CrashTest, RewriteCutOffAtEveryStep) {
  // Enough records for the replacement to be written in several pieces.
  std::vector<HandRecord> records;
  for (int i = 0; i < 2500; ++i) records.push_back(NamedRecord("F" + std::to_string(i) + ".ANS"));
  const std::string before = HandCatalogue(records);
  dir.Write("Murantix.dat", before);
  ASSERT_EQ(RunAsOtherNode(DeleteAndEdit), 0);
  const std::string after = dir.Read("Murantix.dat");
  ASSERT_EQ(after.size(), before.size() - 98);

  int crashes = 0;
  for (int step = 1; step < 100; ++step) {
    dir.Write("Murantix.dat", before);
    const int status = RunAsOtherNode([step] {
      nRewriteCrashStepForTest = step;
      return DeleteAndEdit();
    });
    const std::string file = dir.Read("Murantix.dat");
    EXPECT_TRUE(file == before || file == after) << "cut off at step " << step << ": " << file.size() << " bytes";
    ResetListForTest();
    ASSERT_EQ(ExitCode([] { ReadDescriptions(); }), -1) << "step " << step;
    if (status == 0) {
      EXPECT_EQ(file, after);
      break;
    }
    ASSERT_EQ(status, 128 + SIGKILL) << "step " << step;
    ++crashes;
  }
  // removal of a leftover, open, three writes, fsync, close, read-back open,
  // unlink, link, rename, directory sync
  EXPECT_EQ(crashes, 12);

  // What a crash left behind does not stand in the way of the next rewrite.
  dir.Write("Murantix.dat", before);
  ASSERT_EQ(RunAsOtherNode(DeleteAndEdit), 0);
  EXPECT_EQ(dir.Read("Murantix.dat"), after);
  EXPECT_EQ(dir.Read("mxansdat.bak"), before);
}

}  // namespace
}  // namespace door_test
