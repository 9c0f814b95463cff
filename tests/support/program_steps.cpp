/*
 * Takes a running door through common steps of a session and reports a step that does not come as
 * a gtest failure. Progress is kept in the run and the caller's screen, with a byte offset into
 * the output to tell new text from old. A failed ASSERT leaves just the helper it stands in, so
 * the test itself goes on unless it checks for a fatal failure.
 */
#include "support/program_steps.h"

#include "support/door_fixture.h"
#include "support/test_deadline.h"

namespace program_test {

::testing::AssertionResult After(ProgramRun& run, size_t offset, const std::string& bytes, const std::string& keys) {
  return AfterBytes(run, offset, bytes, keys, kStepMs);
}

void ReachMenu(ProgramRun& run) { ASSERT_TRUE(ReachMainMenu(run)); }

void ReachMenu(ProgramRun& run, Caller& caller, bool (*shows)(const door_test::CallerScreen&)) {
  ASSERT_TRUE(ReachMainMenu(run));
  EXPECT_NE(caller.TextSince(0).find("Murantix version 1.02"), std::string::npos)
      << door_test::Printable(run.output());
  ASSERT_TRUE(caller.WaitScreen(shows)) << Dump(caller.Screen()) << run.output(ProgramRun::kStderr);
}

void QuitFromTheMenu(ProgramRun& run, size_t offset) { ASSERT_TRUE(QuitFromMainMenu(run, offset)); }

bool Offers(const door_test::CallerScreen& s, const std::string& name, const std::string& question) {
  // Both texts are compared over their own length, so whatever follows them on the row is not
  // looked at.
  return s.Text(9, 7, static_cast<int>(name.size())) == name &&
         s.Text(24, 1, static_cast<int>(question.size())) == question;
}

void AcceptOffer(ProgramRun& run, Caller& caller, const std::string& name, const std::string& question,
                 const std::string& speed, const std::string& description) {
  ASSERT_TRUE(caller.WaitScreen([&](const door_test::CallerScreen& s) { return Offers(s, name, question); }, kStepMs))
      << name << "\n" << Dump(caller.Screen()) << run.output(ProgramRun::kStderr);
  // Taken before the "y" is sent, so prompts left in the stream by an earlier offer cannot satisfy
  // the waits below.
  const size_t mark = run.output().size();
  ASSERT_TRUE(run.Send("y"));
  ASSERT_TRUE(caller.WaitTextSince(mark, kSpeedPrompt, kStepMs)) << Dump(caller.Screen());
  ASSERT_TRUE(run.Send(speed + "\r"));
  ASSERT_TRUE(caller.WaitTextSince(mark, kDescriptionHint, kStepMs)) << Dump(caller.Screen());
  ASSERT_TRUE(run.Send(description + "\r"));
}

void AcceptOffer(ProgramRun& run, Caller& caller, const std::string& name, const std::string& question,
                 const std::string& description) {
  AcceptOffer(run, caller, name, question, "", description);
}

}  // namespace program_test
