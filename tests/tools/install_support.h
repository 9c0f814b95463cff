// Helpers for the runs of installed copies: commands with their output, the
// build tree, a gallery made by murantix-setup, and a caller who answers the
// terminal question and quits from the main menu.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/program_runner.h"

namespace install_test {

struct CommandResult {
  int code = -1;  // exit status; -1 when it timed out or died from a signal
  std::string out, err;
};

// Runs argv (argv[0] looked up in PATH) in dir without a terminal, standard
// input from /dev/null; killed when it outlives ms.
CommandResult RunCommand(const std::vector<std::string>& argv, const std::string& dir, int ms = 120000);

// The build tree the tests were built in (where build/murantix is).
std::string BuildDirectory();

// True when program is found in PATH.
bool HaveProgram(const std::string& program);

// Runs setup_script (a murantix-setup) to make a gallery in dir; extra
// arguments go before the directory. Failure messages carry its output.
::testing::AssertionResult MakeGallery(const std::string& setup_script, const std::string& dir,
                                       const std::vector<std::string>& extra = {});

// The main menu of the sample gallery, as the caller sees it.
inline constexpr char kMenuPrompt[] = "Your choice (T V D U I S Q):";

// The caller answers ANSI at the terminal question, waits for the main menu
// and quits: the door should end with 0.
::testing::AssertionResult AnswerAndQuit(program_test::ProgramRun& run);

// The log header a session of caller at bps writes.
std::string LogHeader(const std::string& caller, const std::string& bps);

}  // namespace install_test
