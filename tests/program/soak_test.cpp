// Sessions back to back on one gallery, each editing an entry, downloading
// it, uploading a new file and deleting that again: no session may end with
// a leak report (built with AddressSanitizer, LeakSanitizer on) or any other
// error output, and the door's open descriptors at the main menu are as many
// at the end of a session as at its start, and the same in the last session
// as in the first.
//
// MURANTIX_SOAK_SESSIONS sets how many sessions run (10); tools/run-soak
// runs 1,000 against the sanitizer build.
#include <cstdio>
#include <cstdlib>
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

constexpr char kDeleteQuestion[] = "Delete this file?  Y=from database   N=no   B=database AND disk";

// One session; the steps at index kFirstMenu and kLastMenu wait at the main
// menu when their keys are due.
constexpr size_t kFirstMenu = 2;
std::vector<ScriptStep> SoakSession(size_t n) {
  std::vector<ScriptStep> steps = {
      {"", "Rip  Ansi  Quit"},
      {"a", fault_test::kMenuMark},
      // Edit ART01.
      {"t", fault_test::kPromptBar},
      {"e", "", 9, 27},
      {std::to_string(n % 10000) + "\r", "", 9, 39},
      {"SOAK " + std::to_string(n) + "\r", "", 9, 1},
      {"\r", fault_test::kMenuMark},
  };
  const std::vector<ScriptStep> transfers = fault_test::DownloadAndUpload("UPLOADED CAT");
  steps.insert(steps.end(), transfers.begin(), transfers.end());
  const std::vector<ScriptStep> deletion = {
      // Delete it from the catalogue and the disk: the fourth entry.
      {"s", fault_test::kSysopMark},
      {"d", "ERASE HELP SCREEN"},
      {" ", fault_test::kPromptBar},
      {"ddd", "", 0, 0, 12},
      {" ", "", 0, 0, 0, 12},
      {"\r", kDeleteQuestion},
      {"b", fault_test::kSysopMark},
      {"q", fault_test::kMenuMark},
      {"q", ""},
  };
  steps.insert(steps.end(), deletion.begin(), deletion.end());
  return steps;
}
constexpr size_t kLastMenu = 29;

long OpenDescriptors(pid_t pid) {
  return static_cast<long>(program_test::DirectoryEntries("/proc/" + std::to_string(pid) + "/fd").size());
}

bool HasSanitizerReport(const std::string& errors) {
  for (const char* mark : {"LeakSanitizer", "AddressSanitizer", "runtime error"}) {
    if (errors.find(mark) != std::string::npos) return true;
  }
  return false;
}

TEST(Soak, BackToBackSessionsLeakNothing) {
  const char* count_text = std::getenv("MURANTIX_SOAK_SESSIONS");
  const size_t sessions = count_text != nullptr && *count_text != '\0' ? std::strtoul(count_text, nullptr, 10) : 10;
  // The door's children inherit this: leaks are reported at its exit.
  door_test::SavedVariable saved("ASAN_OPTIONS");
  const char* options = std::getenv("ASAN_OPTIONS");
  setenv("ASAN_OPTIONS", (options != nullptr && *options != '\0' ? std::string(options) + ":" : std::string()).append("detect_leaks=1").c_str(), 1);

  FaultGallery gallery;
  fault_test::AddDeletionScreens(gallery);
  const std::string art_before = gallery.dir().Read("art/ART01.ANS");
  size_t run_count = 0, leaks = 0, errors = 0;
  long first_fds = -1, last_fds = -1;
  for (size_t n = 0; n < sessions; ++n) {
    ProgramRun run;
    ASSERT_TRUE(gallery.Start(run));
    long at_start = -1, at_end = -1;
    const auto script = fault_test::PlayScript(run, SoakSession(n), kStepMs, nullptr, [&](size_t step) {
      if (step == kFirstMenu) at_start = OpenDescriptors(run.pid());
      if (step == kLastMenu) at_end = OpenDescriptors(run.pid());
    });
    ASSERT_TRUE(run.WaitForExit(kStepMs)) << "session " << n;
    ++run_count;
    const std::string& err = run.output(ProgramRun::kStderr);
    if (HasSanitizerReport(err)) ++leaks;
    if (!err.empty()) ++errors;
    ASSERT_EQ(script.failure, "") << "session " << n;
    ASSERT_EQ(err, "") << "session " << n;
    ASSERT_EQ(run.ExitCode(), 0) << "session " << n;
    ASSERT_GT(at_start, 0);
    ASSERT_EQ(at_end, at_start) << "session " << n << ": descriptors at the main menu before and after the transfers";
    if (first_fds < 0) first_fds = at_start;
    last_fds = at_end;
    ASSERT_EQ(last_fds, first_fds) << "session " << n << " holds more descriptors than the first";
  }
  EXPECT_EQ(gallery.dir().Read("art/ART01.ANS"), art_before);
  EXPECT_EQ(program_test::DirectoryEntries(gallery.dir() / "art"),
            (std::vector<std::string>{"ART01.ANS", "ART02.ANS", "ART03.ANS"}));
  std::printf("  soak: %zu sessions run, %zu leak reports, %zu with error output, descriptors at the menu: "
              "%ld in the first session, %ld in the last (door %s AddressSanitizer)\n",
              run_count, leaks, errors, first_fds, last_fds, kSanitizedBuild ? "built with" : "without");
}

}  // namespace
