// A rewrite whose file-system calls meet a full disk, a failing disk or a
// power cut, at any one of them, leaves a catalogue that loads and holds
// either the old or the new records; what it leaves behind does not stand in
// the way of the next rewrite.
#include <sys/stat.h>

#include <csignal>
#include <string>
#include <vector>

#include "door/drivers/drivers.h"
#include "support/file_checks.h"
#include "support/catalogue_files.h"
#include "support/fault_files.h"
#include "support/mx_app_fixture.h"
#include "support/other_node.h"
#include "app/testing/mx_reset.h"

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
    const std::string second = EntryRecord(NextListEntry(FirstListEntry)).szFileName;
    DeleteListEntry(NextListEntry(FirstListEntry));
    SetEntryDescriptionForTest(FirstListEntry, "Edited");
    SetEntryEdited(FirstListEntry, true);
    return RewriteDescriptions({second}) == 0;
  }
  bool Exists(const std::string& name) const { return door_test::Exists(dir / name); }
};

TEST_F(CrashTest, RewriteCutOffAtEveryCall) {
  // Enough records for the replacement to be written in several pieces.
  std::vector<HandRecord> records;
  for (int i = 0; i < 2500; ++i) records.push_back(NamedRecord("F" + std::to_string(i) + ".ANS"));
  const std::string before = HandCatalogue(records);
  dir.Write("Murantix.dat", before);
  FaultyFiles counting(FaultKind::kNone, 0);
  door::drivers().files = &counting;
  ASSERT_TRUE(DeleteAndEdit());
  door::drivers().files = nullptr;
  ResetListForTest();
  const long calls = counting.Calls();
  const std::string after = dir.Read("Murantix.dat");
  ASSERT_EQ(after.size(), before.size() - 98);
  // The lock, the load, and the replacement: written in three pieces,
  // flushed, read back, renamed in.
  EXPECT_GT(calls, 20);

  for (FaultKind kind : {FaultKind::kNoSpace, FaultKind::kIoError, FaultKind::kKill}) {
    for (long at = 1; at <= calls + 1; ++at) {
      SCOPED_TRACE(std::string(FaultKindName(kind)) + " at call " + std::to_string(at));
      dir.Write("Murantix.dat", before);
      const int status = RunAsOtherNode([&] {
        if (!door::SessionStarted()) StartSession(38400);
        keyboard.Type(" ");  // the key a fatal message waits for
        FaultyFiles files(kind, at);
        door::drivers().files = &files;
        return DeleteAndEdit();
      });
      const std::string file = dir.Read("Murantix.dat");
      EXPECT_TRUE(file == before || file == after) << file.size() << " bytes";
      ResetListForTest();
      ASSERT_EQ(ExitCode([] { ReadDescriptions(); }), -1);
      if (at > calls) {
        EXPECT_EQ(status, 0);
        EXPECT_EQ(file, after);
      } else if (kind == FaultKind::kKill) {
        EXPECT_EQ(status, 128 + SIGKILL);
      } else {
        // Done in spite of it (a flush of the directory that failed; a lock
        // that failed makes the rewrite merge, 1), or ended through the
        // fatal message (exit code 1).
        EXPECT_TRUE(status == 0 || status == 1 || status == 10 + 1) << status;
        EXPECT_FALSE(Exists("Murantix.new"));
      }
    }
  }

  // What a crash left behind does not stand in the way of the next rewrite.
  dir.Write("Murantix.dat", before);
  ASSERT_EQ(RunAsOtherNode(DeleteAndEdit), 0);
  EXPECT_EQ(dir.Read("Murantix.dat"), after);
  EXPECT_EQ(dir.Read("mxansdat.bak"), before);
}

// Loading and the duplicate test, each with one failing call: a catalogue
// that could be read only in part never passes for the whole, and a name it
// holds is never reported free.
TEST_F(CrashTest, ReadsThatFailNeverShowHalfACatalogue) {
  std::vector<HandRecord> records;
  for (int i = 0; i < 1500; ++i) records.push_back(NamedRecord("F" + std::to_string(i) + ".ANS"));
  dir.Write("Murantix.dat", HandCatalogue(records));
  for (FaultKind kind : {FaultKind::kNoSpace, FaultKind::kIoError}) {
    for (long at = 1;; ++at) {
      SCOPED_TRACE(std::string(FaultKindName(kind)) + " at call " + std::to_string(at));
      FaultyFiles files(kind, at);
      door::drivers().files = &files;
      ResetListForTest();
      if (!door::SessionStarted()) StartSession(38400);
      keyboard.Type(" ");
      const int exit = ExitCode([] { ReadDescriptions(); });
      long loaded = 0;
      for (DescriptionEntry* e = FirstListEntry; e != nullptr; e = NextListEntry(e)) ++loaded;
      if (exit == -1) {
        EXPECT_EQ(loaded, 1500);
      } else {
        EXPECT_EQ(exit, 1);
      }
      const int last = CatalogueHasFileName("F1499.ANS");
      door::drivers().files = nullptr;
      EXPECT_EQ(last, 1);
      if (!files.Fired()) break;
      ASSERT_LT(at, 100);
    }
  }
}

}  // namespace
}  // namespace door_test
