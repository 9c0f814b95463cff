// Whole sessions that edit, delete, download and upload, each killed outright
// (SIGKILL to the door and what it runs) at a random moment. After every kill
// the catalogue loads through the door's own loader, holds whole records and
// is one of the catalogues the session passes through; the next session on
// the same gallery runs normally and leaves no replacement file behind.
//
// MURANTIX_KILL_SEED reruns a given seed (the moments are drawn in the same
// way, scaled to the step times measured in that run); MURANTIX_KILL_AT=STEP,MS
// kills every session at one moment; MURANTIX_KILL_SESSIONS sets how many
// sessions are killed (200).
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "support/file_checks.h"
#include "support/parallel_runs.h"
#include "support/fault_gallery.h"
#include "support/program_runner.h"
#include "support/scripted_session.h"
#include "support/mx_app_fixture.h"
#include "app/testing/mx_reset.h"

namespace {

using door_test::Exists;
using door_test::Printable;
using door_test::RunParallel;
using door_test::Workers;
using fault_test::FaultGallery;
using fault_test::ScriptResult;
using fault_test::ScriptStep;
using program_test::ProgramRun;
using Clock = std::chrono::steady_clock;

constexpr char kFollowUpText[] = "AFTER THE CRASH";

unsigned long EnvNumber(const char* name, unsigned long fallback) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0' ? std::strtoul(value, nullptr, 10) : fallback;
}

// A fault gallery made ready for the full session.
std::unique_ptr<FaultGallery> NewGallery() {
  auto gallery = std::make_unique<FaultGallery>();
  fault_test::AddDeletionScreens(*gallery);
  return gallery;
}

// What one uninterrupted session showed: its step times, the catalogue after
// each change, how it ended.
struct Reference {
  ScriptResult script;
  std::vector<std::string> catalogues;  // after each change, upload date zeroed
  int exit_code = -1;
};

Reference RunReference() {
  Reference ref;
  auto gallery = NewGallery();
  ProgramRun run;
  if (!gallery->Start(run)) return ref;
  std::vector<size_t> marks;
  const std::vector<ScriptStep> steps = fault_test::FullSession(&marks);
  ref.script = fault_test::PlayScript(run, steps, kStepMs, nullptr, [&](size_t i) {
    // The step after a change: the change is in the file by now.
    if (std::find(marks.begin(), marks.end(), i - 1) != marks.end()) {
      ref.catalogues.push_back(fault_test::WithoutUploadDate(gallery->dir().Read("Murantix.dat")));
    }
  });
  run.WaitForExit(kStepMs);
  ref.exit_code = run.ExitCode();
  ref.catalogues.push_back(fault_test::WithoutUploadDate(gallery->dir().Read("Murantix.dat")));
  return ref;
}

// One killed session and the session after it.
struct KillRun {
  size_t kill_step = 0;
  double delay_ms = 0;
  bool killed = false;           // still running at the moment drawn
  std::string failure;           // a step that did not show before the kill
  std::string catalogue;         // as the kill left it
  bool replacement_left = false; // a Murantix.new the kill left
  ScriptResult follow_up;
  int follow_up_exit = -1;
  std::string catalogue_after;   // after the next session
  bool replacement_after = false;
};

KillRun KillOneSession(size_t kill_step, double delay_ms, const std::vector<ScriptStep>& steps) {
  KillRun out;
  out.kill_step = kill_step;
  out.delay_ms = delay_ms;
  auto gallery = NewGallery();
  {
    ProgramRun run;
    if (!gallery->Start(run)) {
      out.failure = "the door did not start";
      return out;
    }
    Clock::time_point kill_at = Clock::time_point::max();
    const ScriptResult script = fault_test::PlayScript(
        run, steps, kStepMs, [&] { return Clock::now() >= kill_at; },
        [&](size_t i) {
          if (i == kill_step) {
            kill_at = Clock::now() + std::chrono::microseconds(static_cast<long long>(delay_ms * 1000));
          }
        });
    if (!script.stopped && !script.failure.empty()) out.failure = script.failure;
    out.killed = !run.exited();
    run.KillGroup();
  }
  out.catalogue = gallery->dir().Read("Murantix.dat");
  out.replacement_left = Exists(gallery->dir() / "Murantix.new");

  ProgramRun next;
  if (!gallery->Start(next)) return out;
  out.follow_up = fault_test::PlayScript(next, fault_test::EditSession(kFollowUpText), kStepMs);
  next.WaitForExit(kStepMs);
  out.follow_up_exit = next.ExitCode();
  out.catalogue_after = gallery->dir().Read("Murantix.dat");
  out.replacement_after = Exists(gallery->dir() / "Murantix.new");
  return out;
}

// The catalogue as the follow-up edit leaves it: the first record's speed 2
// and description text.
std::string EditedFirstRecord(std::string catalogue, const std::string& text) {
  if (catalogue.size() < 98) return catalogue;
  std::string field(40, '\0');
  field.replace(0, text.size(), text);
  catalogue.replace(54, 40, field);
  catalogue[96] = 2;
  catalogue[97] = 0;
  return catalogue;
}

class RandomKill : public door_test::AppTest {
 protected:
  // Loads bytes as the catalogue through the door's loader; the number of
  // entries, or -1 when the loader ended the program.
  long LoadedEntries(const std::string& bytes) {
    dir.Write("Murantix.dat", bytes);
    SetHome(dir.path());
    ResetListForTest();
    if (ExitCode([] { ReadDescriptions(); }) != -1) return -1;
    long count = 0;
    for (DescriptionEntry* e = FirstListEntry; e != nullptr; e = NextListEntry(e)) ++count;
    ResetListForTest();
    return count;
  }
};

TEST_F(RandomKill, SessionsKilledAtRandomMomentsLeaveAWholeCatalogue) {
  const unsigned long seed = EnvNumber("MURANTIX_KILL_SEED", std::random_device{}());
  const size_t sessions = EnvNumber("MURANTIX_KILL_SESSIONS", 200);
  std::printf("  seed %lu (rerun with MURANTIX_KILL_SEED=%lu), %zu sessions on %u workers\n", seed, seed, sessions,
              Workers());
  SCOPED_TRACE("seed " + std::to_string(seed));
  const std::vector<std::string> states = fault_test::SessionCatalogues();

  // Uninterrupted sessions, as many at once as the killed ones will run:
  // each passes through exactly the expected catalogues, and their step
  // times under that load are what the kill moments are drawn from.
  std::vector<Reference> refs(Workers());
  RunParallel(refs.size(), [&](size_t i) { refs[i] = RunReference(); });
  const std::vector<ScriptStep> steps = fault_test::FullSession();
  std::vector<double> step_ms(steps.size(), 0.0);
  for (const Reference& ref : refs) {
    ASSERT_EQ(ref.script.failure, "");
    ASSERT_EQ(ref.script.steps_done, steps.size());
    ASSERT_EQ(ref.exit_code, 0);
    ASSERT_EQ(ref.catalogues.size(), states.size());
    for (size_t s = 1; s < states.size(); ++s) {
      EXPECT_EQ(Printable(ref.catalogues[s - 1]), Printable(states[s])) << "after change " << s;
    }
    EXPECT_EQ(Printable(ref.catalogues.back()), Printable(states.back())) << "at the end";
    for (size_t s = 0; s < steps.size(); ++s) step_ms[s] = std::max(step_ms[s], ref.script.step_ms[s]);
  }
  double session_ms = 0;
  for (double ms : step_ms) session_ms += ms;
  std::printf("  a session takes up to %.0f ms:", session_ms);
  for (double ms : step_ms) std::printf(" %.0f", ms);
  std::printf("\n");

  // The moments: a step drawn with the weight of its time, then a moment
  // within it, so the kills spread over the whole session.
  // MURANTIX_KILL_AT=STEP,MS replays one moment from a failure's trace.
  std::mt19937_64 random(seed);
  std::vector<std::pair<size_t, double>> moments;
  const char* replay = std::getenv("MURANTIX_KILL_AT");
  for (size_t i = 0; i < sessions; ++i) {
    if (replay != nullptr && *replay != '\0') {
      char* rest = nullptr;
      const size_t step = std::strtoul(replay, &rest, 10);
      moments.emplace_back(std::min(step, steps.size() - 1), *rest == ',' ? std::strtod(rest + 1, nullptr) : 0.0);
      continue;
    }
    double at = std::uniform_real_distribution<double>(0, session_ms)(random);
    size_t step = 0;
    while (step + 1 < steps.size() && at >= step_ms[step]) at -= step_ms[step++];
    moments.emplace_back(step, at);
  }
  std::vector<KillRun> runs(sessions);
  const auto started = Clock::now();
  RunParallel(sessions, [&](size_t i) { runs[i] = KillOneSession(moments[i].first, moments[i].second, steps); });
  const double seconds = std::chrono::duration<double>(Clock::now() - started).count();

  std::map<size_t, int> by_state;
  int killed = 0, left_replacements = 0;
  for (size_t i = 0; i < runs.size(); ++i) {
    const KillRun& r = runs[i];
    SCOPED_TRACE("session " + std::to_string(i) + ", killed in step " + std::to_string(r.kill_step) + " after " +
                 std::to_string(r.delay_ms) + " ms (MURANTIX_KILL_AT=" + std::to_string(r.kill_step) + "," +
                 std::to_string(r.delay_ms) + ")");
    EXPECT_EQ(r.failure, "");
    killed += r.killed ? 1 : 0;
    left_replacements += r.replacement_left ? 1 : 0;

    EXPECT_EQ(r.catalogue.size() % 98, 0u) << "a partial record";
    const auto state = std::find(states.begin(), states.end(), fault_test::WithoutUploadDate(r.catalogue));
    if (state == states.end()) {
      ADD_FAILURE() << "a catalogue the session cannot produce: " << Printable(r.catalogue);
      continue;
    }
    ++by_state[static_cast<size_t>(state - states.begin())];
    EXPECT_EQ(LoadedEntries(r.catalogue), static_cast<long>(r.catalogue.size() / 98));

    // The next session edits the first entry and ends normally.
    EXPECT_EQ(r.follow_up.failure, "");
    EXPECT_EQ(r.follow_up_exit, 0);
    EXPECT_EQ(Printable(r.catalogue_after), Printable(EditedFirstRecord(r.catalogue, kFollowUpText)));
    EXPECT_FALSE(r.replacement_after) << "a replacement catalogue was left";
  }
  std::printf("  %zu sessions in %.1f s: %d killed while running, %d ended first; %d kills left a Murantix.new "
              "(the next rewrite replaced it)\n",
              sessions, seconds, killed, static_cast<int>(sessions) - killed, left_replacements);
  std::printf("  catalogue after the kill:");
  for (const auto& [state, count] : by_state) std::printf(" state %zu x%d", state, count);
  std::printf("\n");
}

}  // namespace
