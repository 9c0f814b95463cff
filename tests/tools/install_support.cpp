/*
 * Runs a child through env with its output on two pipes and returns the exit status with both
 * texts; the gallery helper builds on this to run a setup script. The session helper instead
 * drives a run its caller has already started, sending each key only once the text it answers has
 * appeared. Both report trouble as an assertion result carrying the output, so the test that
 * called them decides whether to stop.
 */
#include "tools/install_support.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include "support/door_fixture.h"

namespace install_test {

using program_test::ChildSetup;
using program_test::ProgramRun;

namespace {

constexpr int kStepMs = 10000;

}  // namespace

CommandResult RunCommand(const std::vector<std::string>& argv, const std::string& dir, int ms) {
  CommandResult result;
  int out[2], err[2];
  if (pipe(out) != 0) return result;
  // The first pipe is already open here and has to be closed by hand; the result keeps its code of
  // -1.
  if (pipe(err) != 0) {
    close(out[0]);
    close(out[1]);
    return result;
  }
  ProgramRun run;
  run.SetProgram("/usr/bin/env");
  run.SetStream(ProgramRun::kStdout, out[0]);
  run.SetStream(ProgramRun::kStderr, err[0]);
  run.Start(ChildSetup{dir, argv, {{1, out[1]}, {2, err[1]}}, -1});
  // The child has its own copies of the write ends. Were these left open, the pipes would still
  // have a writer after the child is gone and reading them would never come to an end of file.
  close(out[1]);
  close(err[1]);
  // After a timeout the code stays -1, while whatever the child printed is still returned.
  if (run.WaitForExit(ms)) result.code = run.ExitCode();
  result.out = run.output(ProgramRun::kStdout);
  result.err = run.output(ProgramRun::kStderr);
  return result;
}

std::string BuildDirectory() {
  const std::string binary = MURANTIX_BINARY;
  return binary.substr(0, binary.rfind('/'));
}

bool HaveProgram(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::string dirs = path != nullptr ? path : "/usr/bin:/bin";
  size_t start = 0;
  // With "/a:/b" (size 5) the pieces start at 0 and 3, then start becomes 6 and the loop ends. An
  // empty piece, as from "::" or an empty PATH, is skipped and not taken as the current directory.
  while (start <= dirs.size()) {
    size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    const std::string dir = dirs.substr(start, end - start);
    if (!dir.empty() && access((dir + "/" + program).c_str(), X_OK) == 0) return true;
    start = end + 1;
  }
  return false;
}

::testing::AssertionResult MakeGallery(const std::string& setup_script, const std::string& dir,
                                       const std::vector<std::string>& extra) {
  std::vector<std::string> argv = {setup_script};
  argv.insert(argv.end(), extra.begin(), extra.end());
  argv.push_back(dir);
  const CommandResult r = RunCommand(argv, "/", 30000);
  if (r.code != 0) {
    return ::testing::AssertionFailure() << setup_script << " ended with " << r.code << "\n" << r.out << r.err;
  }
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult AnswerAndQuit(ProgramRun& run) {
  using door_test::Printable;
  if (!run.WaitForTexts({"Murantix version 1.02", "Rip  Ansi  Quit"}, kStepMs)) {
    return ::testing::AssertionFailure() << "no terminal question:\n"
                                         << Printable(run.output()) << "\nerrors: " << run.output(ProgramRun::kStderr)
                                         << run.output(ProgramRun::kStdout);
  }
  if (!run.Send("a")) return ::testing::AssertionFailure() << "the line would not take the answer";
  if (!run.WaitForTexts({kMenuPrompt}, kStepMs)) {
    return ::testing::AssertionFailure() << "no main menu:\n"
                                         << Printable(run.text()) << "\nerrors: " << run.output(ProgramRun::kStderr)
                                         << run.output(ProgramRun::kStdout);
  }
  if (!run.Send("q")) return ::testing::AssertionFailure() << "the line would not take q";
  if (!run.WaitForExit(kStepMs)) return ::testing::AssertionFailure() << "the door did not end after q";
  // The status goes into the message beside the exit code to help tell how the door ended.
  if (run.ExitCode() != 0) {
    return ::testing::AssertionFailure() << "exit " << run.ExitCode() << " (status " << run.status() << ")\n"
                                         << Printable(run.text()) << "\nerrors: " << run.output(ProgramRun::kStderr);
  }
  return ::testing::AssertionSuccess();
}

std::string LogHeader(const std::string& caller, const std::string& bps) {
  // For "Ada Wexler" at "38400" the last line is "Ada Wexler 38400 ", and the space before its
  // line end is part of what a log search must match.
  return "\r\n----------------------------------------\r\n" + caller + " " + bps + " \r\n";
}

}  // namespace install_test
