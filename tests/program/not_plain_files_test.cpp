// Gallery files that are no plain files, met by a whole session: a catalogue
// entry whose file is a link to a FIFO, tagged along with a normal piece, and
// a screen file that is a FIFO. Opening a FIFO that nobody writes waits for
// ever; the door passes over both, logs each once however often it meets
// them, and the session goes on to its normal end.
#include <sys/stat.h>
#include <unistd.h>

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

size_t Occurrences(const std::string& text, const std::string& what) {
  size_t count = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++count;
  return count;
}

TEST(NotPlainFiles, AFifoInTheGalleryIsPassedOverAndLoggedOnce) {
  FaultGallery gallery;
  const door_test::TempDir& dir = gallery.dir();
  // ART01.ANS is a link to a FIFO; the instructions screen is a FIFO itself.
  ASSERT_EQ(mkfifo((dir / "pipe").c_str(), 0600), 0);
  ASSERT_EQ(unlink((dir / "art/ART01.ANS").c_str()), 0);
  ASSERT_EQ(symlink((dir / "pipe").c_str(), (dir / "art/ART01.ANS").c_str()), 0);
  ASSERT_EQ(mkfifo((dir / "instruct.ANS").c_str(), 0600), 0);

  ProgramRun run;
  ASSERT_TRUE(gallery.Start(run));
  const std::vector<ScriptStep> steps = {
      {"", "Rip  Ansi  Quit"},
      {"a", fault_test::kMenuMark},
      // Tag ART01 and ART02, then view them: ART01 is passed over.
      {"t", fault_test::kPromptBar},
      {"  \r", fault_test::kMenuMark},
      {"v", "File: ART02.ANS  (1 of 2)"},
      {" ", fault_test::kMenuMark},
  };
  const fault_test::ScriptResult played = fault_test::PlayScript(run, steps, kStepMs);
  ASSERT_EQ(played.failure, "");
  const std::string viewed = program_test::PlainText(run.output());
  EXPECT_NE(viewed.find(fault_test::ArtText("ART02.ANS")), std::string::npos);

  // The instructions twice: nothing to show either time.
  size_t mark = 0;
  for (int time = 0; time < 2; ++time) {
    SCOPED_TRACE(time);
    mark = run.output().size();
    ASSERT_TRUE(run.Send("i"));
    // The help screen waits for a key; the menu comes back after it.
    ASSERT_FALSE(run.WaitForBytesFrom(mark, fault_test::kMenuMark, 300)) << "the help screen waited for no key";
    ASSERT_TRUE(run.Send(" "));
    ASSERT_TRUE(run.WaitForBytesFrom(mark, fault_test::kMenuMark, kStepMs));
  }
  ASSERT_TRUE(program_test::QuitFromMainMenu(run, mark));

  const std::string log = gallery.Log();
  EXPECT_EQ(Occurrences(log, "ART01.ANS"), 1u) << log;
  EXPECT_NE(log.find("\r\nFile ART01.ANS is a FIFO, not a plain file; passed over\r\n"), std::string::npos) << log;
  EXPECT_EQ(Occurrences(log, "instruct.ANS"), 1u) << log;
  EXPECT_NE(log.find("File " + (dir / "instruct.ANS") + " is a FIFO, not a plain file; passed over"),
            std::string::npos)
      << log;
  EXPECT_EQ(run.output(ProgramRun::kStderr), "");
}

}  // namespace
