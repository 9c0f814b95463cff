// Steps of a whole-program session that many tests take the same way: keys
// sent once the door has shown a text, the main menu reached and left, and
// the offer of a file to catalogue (upload and import) answered.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "support/program_runner.h"

namespace program_test {

// What the door asks for each file it offers to catalogue.
inline constexpr char kSpeedPrompt[] = "       Enter minimum baud rate for viewing. ( ENTER for none)";
inline constexpr char kDescriptionHint[] = "Empty description aborts the entry";

// Sends keys once bytes have come on the caller stream from offset on,
// within the step deadline.
::testing::AssertionResult After(ProgramRun& run, size_t offset, const std::string& bytes, const std::string& keys);

// The banner answered with ANSI, up to the main menu's title.
void ReachMenu(ProgramRun& run);
// The same, then the banner's version line seen and the caller's screen
// showing the menu as shows tells.
void ReachMenu(ProgramRun& run, Caller& caller, bool (*shows)(const door_test::CallerScreen&));

// Back at the main menu from offset on, Q: the door ends with 0.
void QuitFromTheMenu(ProgramRun& run, size_t offset);

// The offer of one file: its name on row 9 and the question on the bottom line.
bool Offers(const door_test::CallerScreen& s, const std::string& name, const std::string& question);

// Waits for the offer of name, answers "y", the speed and the description.
void AcceptOffer(ProgramRun& run, Caller& caller, const std::string& name, const std::string& question,
                 const std::string& speed, const std::string& description);
// The same with no speed (Enter at the speed prompt).
void AcceptOffer(ProgramRun& run, Caller& caller, const std::string& name, const std::string& question,
                 const std::string& description);

}  // namespace program_test
