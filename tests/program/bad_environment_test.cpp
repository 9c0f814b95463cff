// The door in a broken installation or fed extreme art: screen files gone,
// an art directory that does not exist, a catalogue that cannot be read, a
// huge art file stopped by the caller, an art file of telnet IAC bytes. Each
// run is the whole program on a socket pair as a remote caller has it.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "support/fault_gallery.h"
#include "support/program_runner.h"
#include "support/door_fixture.h"
#include "support/caller_screen.h"

namespace {

using door_test::CallerScreen;
using fault_test::FaultGallery;
using program_test::Caller;
using program_test::Dump;
using program_test::ProgramRun;

constexpr char kTerminalQuestion[] = "Rip  Ansi  Quit";
constexpr char kViewBar[] = "  File: ART01.ANS  (1 of 1)";

// Answers the terminal question with ANSI.
::testing::AssertionResult AnswerAnsi(ProgramRun& run, Caller& caller) {
  if (!caller.WaitTextSince(0, kTerminalQuestion, kStepMs)) {
    return ::testing::AssertionFailure() << "no terminal question\n" << Dump(caller.Screen());
  }
  if (!run.Send("a")) return ::testing::AssertionFailure() << "the line took no key";
  return ::testing::AssertionSuccess();
}

// A key, then a text that must come after it.
::testing::AssertionResult KeyThenText(ProgramRun& run, Caller& caller, const std::string& key,
                                       const std::string& text) {
  const size_t mark = run.output().size();
  if (!run.Send(key)) return ::testing::AssertionFailure() << "the line took no key " << key;
  if (!caller.WaitTextSince(mark, text, kStepMs)) {
    return ::testing::AssertionFailure() << "after " << key << " no \"" << text << "\"\n"
                                         << Dump(caller.Screen()) << run.output(ProgramRun::kStderr);
  }
  return ::testing::AssertionSuccess();
}

// A fatal error: after the message and "hit any key", one key ends the door
// with error level 1.
void ExpectFatal(ProgramRun& run, Caller& caller, size_t mark, const std::string& message) {
  ASSERT_TRUE(caller.WaitTextSince(mark, "hit any key", kStepMs))
      << Dump(caller.Screen()) << run.output(ProgramRun::kStderr);
  EXPECT_NE(caller.TextSince(mark).find(message), std::string::npos) << caller.TextSince(mark);
  ASSERT_TRUE(run.Send("x"));
  ASSERT_TRUE(run.WaitForExit(kStepMs)) << "the door did not end after the key";
  EXPECT_EQ(run.ExitCode(), 1);
}

TEST(BadEnvironment, MissingScreenFilesLeaveTheMenusWorking) {
  FaultGallery gallery;
  for (const char* name : {"Murantix.ANS", "ansiinfo.ANS", "mxansisy.ANS"}) {
    ASSERT_EQ(unlink((gallery.dir() / name).c_str()), 0) << name;
  }
  ProgramRun run;
  Caller caller(run);
  ASSERT_TRUE(gallery.Start(run));
  ASSERT_TRUE(AnswerAnsi(run, caller));
  // Without the menu screen the sysop hint is still drawn over where it was.
  ASSERT_TRUE(caller.WaitScreen([](const CallerScreen& s) { return s.Text(8, 60, 15) == "Sysop Functions"; },
                                kStepMs))
      << Dump(caller.Screen()) << run.output(ProgramRun::kStderr);
  ASSERT_TRUE(KeyThenText(run, caller, "t", fault_test::kPromptBar));
  ASSERT_TRUE(caller.WaitScreen([](const CallerScreen& s) { return s.Row(9).find("ART01.ANS") != std::string::npos; },
                                kStepMs))
      << Dump(caller.Screen());
  ASSERT_TRUE(KeyThenText(run, caller, "\r", "Sysop Functions"));
  ASSERT_TRUE(run.Send("q"));
  ASSERT_TRUE(run.WaitForExit(kStepMs)) << Dump(caller.Screen());
  EXPECT_EQ(run.ExitCode(), 0);
  EXPECT_EQ(run.output(ProgramRun::kStderr), "");
}

TEST(BadEnvironment, MissingArtDirectoryIsFatal) {
  FaultGallery gallery;
  std::string config = gallery.dir().Read("Murantix.cfg");
  const std::string row = "AnsiFileDirectory art\r\n";
  ASSERT_NE(config.find(row), std::string::npos);
  config.replace(config.find(row), row.size(), "AnsiFileDirectory " + (gallery.dir() / "no/such/art") + "\r\n");
  gallery.dir().Write("Murantix.cfg", config);
  ProgramRun run;
  Caller caller(run);
  ASSERT_TRUE(gallery.Start(run));
  ASSERT_TRUE(AnswerAnsi(run, caller));
  ExpectFatal(run, caller, 0, "  Cannot change to correct directory ");
}

TEST(BadEnvironment, UnreadableCatalogueIsFatalAtTheListing) {
  FaultGallery gallery;
  ASSERT_EQ(unlink((gallery.dir() / "Murantix.dat").c_str()), 0);
  ASSERT_EQ(mkdir((gallery.dir() / "Murantix.dat").c_str(), 0755), 0);
  ProgramRun run;
  Caller caller(run);
  ASSERT_TRUE(gallery.Start(run));
  ASSERT_TRUE(AnswerAnsi(run, caller));
  ASSERT_TRUE(caller.WaitTextSince(0, fault_test::kMenuMark, kStepMs)) << Dump(caller.Screen());
  const size_t mark = run.output().size();
  ASSERT_TRUE(run.Send("t"));
  ExpectFatal(run, caller, mark, "  Sorry.  No Ansis to be viewed.  Complain to the sysop  ");
}

// Tags the first entry and views it; true once the clear screen before the
// art has come. *art_start is where the art begins in the caller stream.
::testing::AssertionResult StartViewing(ProgramRun& run, Caller& caller, size_t* art_start) {
  if (auto r = AnswerAnsi(run, caller); !r) return r;
  if (!caller.WaitTextSince(0, fault_test::kMenuMark, kStepMs)) {
    return ::testing::AssertionFailure() << "no menu\n" << Dump(caller.Screen());
  }
  if (auto r = KeyThenText(run, caller, "t", fault_test::kPromptBar); !r) return r;
  if (auto r = KeyThenText(run, caller, " \r", fault_test::kMenuMark); !r) return r;
  const size_t mark = run.output().size();
  if (!run.Send("v")) return ::testing::AssertionFailure() << "the line took no key";
  // The clear screen is a form feed and the colour sent in full after it.
  size_t at = std::string::npos;
  const bool cleared = run.WaitUntil(
      [&] {
        const std::string& out = run.output();
        const size_t feed = out.find('\f', mark);
        if (feed == std::string::npos || feed + 1 >= out.size()) return false;
        if (out[feed + 1] != '\x1b') return at = feed + 1, true;
        const size_t end = out.find('m', feed + 1);
        if (end == std::string::npos) return false;
        return at = end + 1, true;
      },
      kStepMs);
  if (!cleared) return ::testing::AssertionFailure() << "no clear screen before the art";
  *art_start = at;
  return ::testing::AssertionSuccess();
}

TEST(BadEnvironment, StopKeyEndsAHugeArtFileSoon) {
  constexpr size_t kArtBytes = 100u << 20;
  constexpr size_t kStopAfter = 3u << 20;
  FaultGallery gallery;
  {
    // Lines of 79 letters and CR LF, written in blocks.
    std::string line(79, 'M');
    line += "\r\n";
    std::string block;
    while (block.size() < (1u << 20)) block += line;
    block.resize(1u << 20);
    const std::string path = gallery.dir() / "art/ART01.ANS";
    FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    for (size_t written = 0; written < kArtBytes; written += block.size()) {
      ASSERT_EQ(std::fwrite(block.data(), 1, block.size(), file), block.size());
    }
    ASSERT_EQ(std::fclose(file), 0);
  }
  ProgramRun run;
  Caller caller(run);
  ASSERT_TRUE(gallery.Start(run));
  size_t art_start = 0;
  ASSERT_TRUE(StartViewing(run, caller, &art_start));
  ASSERT_TRUE(run.WaitUntil([&] { return run.output().size() - art_start >= kStopAfter; }, kStepMs))
      << "only " << run.output().size() - art_start << " bytes of art came";
  ASSERT_TRUE(run.Send("s"));
  ASSERT_TRUE(run.WaitForBytesFrom(art_start, kViewBar, kStepMs))
      << "no prompt bar after the stop; " << run.output().size() - art_start << " bytes of art came";
  const size_t shown = run.output().find(kViewBar, art_start) - art_start;
  std::printf("  %zu bytes of art shown before the stop\n", shown);
  EXPECT_LT(shown, kArtBytes / 4) << "the display was not stopped soon";
  ASSERT_TRUE(run.Send("q"));
  ASSERT_TRUE(run.WaitForBytesFrom(art_start + shown, fault_test::kMenuMark, kStepMs));
  ASSERT_TRUE(run.Send("q"));
  ASSERT_TRUE(run.WaitForExit(kStepMs));
  EXPECT_EQ(run.ExitCode(), 0);
}

TEST(BadEnvironment, ArtOfIacBytesIsDoubledOnATelnetLine) {
  constexpr size_t kIacBytes = 10000;
  FaultGallery gallery;
  gallery.dir().Write("art/ART01.ANS", std::string(kIacBytes, '\xff'));
  ProgramRun run;
  Caller caller(run);
  int fd = -1;
  ASSERT_TRUE(gallery.StartOnSocket(run, &fd));
  size_t art_start = 0;
  ASSERT_TRUE(StartViewing(run, caller, &art_start));
  ASSERT_TRUE(run.WaitForBytesFrom(art_start, kViewBar, kStepMs)) << Dump(caller.Screen());
  const std::string& out = run.output();
  const size_t bar = out.find(kViewBar, art_start);
  // The bar begins with its own colour and cursor sequences: the art is what
  // comes before the first escape after the clear screen.
  const size_t art_end = std::min(bar, out.find('\x1b', art_start));
  const std::string art = out.substr(art_start, art_end - art_start);
  EXPECT_EQ(art.size(), 2 * kIacBytes);
  EXPECT_EQ(std::count(art.begin(), art.end(), '\xff'), static_cast<long>(art.size()))
      << "bytes other than 255 in the art";
  ASSERT_TRUE(run.Send("q"));
  ASSERT_TRUE(run.WaitForBytesFrom(bar, fault_test::kMenuMark, kStepMs));
  ASSERT_TRUE(run.Send("q"));
  ASSERT_TRUE(run.WaitForExit(kStepMs));
  EXPECT_EQ(run.ExitCode(), 0);
}

}  // namespace
