// The door and murantix-catalogue replace the catalogue through one store:
// a link somebody planted where the replacement is written is removed, never
// written through, by either of them.
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "cattool/cattool_runner.h"
#include "support/file_checks.h"
#include "support/fault_gallery.h"
#include "support/program_runner.h"
#include "support/scripted_session.h"
#include "support/catalogue_files.h"
#include "support/door_fixture.h"

namespace {

using door_test::Exists;
using door_test::Printable;
using fault_test::FaultGallery;
using program_test::ProgramRun;

// Compared with the linked file after each run; a write through the link would change it.
constexpr char kVictim[] = "the sysop's own file, not a catalogue";

// Uses lstat because stat would follow the link and report on its target. A missing path gives
// false.
bool IsLink(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// A gallery with Murantix.new linked to a file outside the catalogue.
void PlantLink(const FaultGallery& gallery) {
  gallery.dir().Write("victim", kVictim);
  // The first path is what the link points to, the second where the link is placed, which is the
  // name the replacement is written under.
  ASSERT_EQ(symlink((gallery.dir() / "victim").c_str(), (gallery.dir() / "Murantix.new").c_str()), 0);
}

TEST(CatalogueStore, TheDoorsRewriteNeverWritesThroughALinkAtTheReplacement) {
  FaultGallery gallery;
  PlantLink(gallery);
  // Kept for two comparisons: the size of the rewritten catalogue and the contents of the backup.
  const std::string before = gallery.dir().Read("Murantix.dat");
  ProgramRun run;
  ASSERT_TRUE(gallery.Start(run));
  const auto script = fault_test::PlayScript(run, fault_test::EditSession("NOT THROUGH THE LINK"), kStepMs);
  EXPECT_EQ(script.failure, "");
  ASSERT_TRUE(run.WaitForExit(kStepMs));
  EXPECT_EQ(run.ExitCode(), 0);

  EXPECT_EQ(gallery.dir().Read("victim"), kVictim);
  // Renaming moves a link itself and not its target, so a replacement written through the link and
  // then renamed would leave Murantix.dat a link.
  EXPECT_FALSE(IsLink(gallery.dir() / "Murantix.dat")) << "the catalogue became the planted link";
  EXPECT_FALSE(Exists(gallery.dir() / "Murantix.new"));
  const std::string after = gallery.dir().Read("Murantix.dat");
  // The edit changes text within an entry, so the length must stay the same; the search below
  // shows the new text really was stored.
  ASSERT_EQ(after.size(), before.size());
  EXPECT_NE(after.find("NOT THROUGH THE LINK"), std::string::npos) << Printable(after);
  EXPECT_EQ(gallery.dir().Read("mxansdat.bak"), before);
}

TEST(CatalogueStore, TheToolReplacesALinkAtTheReplacementAsTheDoorDoes) {
  FaultGallery gallery;
  PlantLink(gallery);
  const std::string before = gallery.dir().Read("Murantix.dat");
  // Any command that rewrites the catalogue would reach the link; removing the middle of three
  // entries also gives a result that is easy to check.
  const cattool_test::ToolResult removed =
      cattool_test::RunCatalogueTool(gallery.dir().path(), {"remove", "ART02.ANS"}, "", kStepMs);
  EXPECT_EQ(removed.code, 0) << removed.err;

  EXPECT_EQ(gallery.dir().Read("victim"), kVictim);
  EXPECT_FALSE(IsLink(gallery.dir() / "Murantix.dat"));
  EXPECT_FALSE(Exists(gallery.dir() / "Murantix.new"));
  // ART02.ANS is gone and its neighbours keep their order, so the catalogue really was replaced
  // and not just left alone.
  EXPECT_EQ(door_test::CatalogueNames(gallery.dir().Read("Murantix.dat")),
            (std::vector<std::string>{"ART01.ANS", "ART03.ANS"}));
  EXPECT_EQ(gallery.dir().Read("mxansdat.bak"), before);
}

}  // namespace
