// A whole session of the fault gallery played by a scripted sysop caller:
// edit an entry, delete one, download one, upload a new one, quit. Used by
// the kill and soak runs, which need the same session many times over and the
// catalogue each of its steps leaves behind.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "support/fault_gallery.h"
#include "support/program_runner.h"

namespace fault_test {

// One key press and what the caller waits for after it: a text (in what came
// after the keys); for a field typed in place, the cursor at a place; in a
// listing, the arrow on a row or the tag mark on a row; with none of these,
// the program's end.
struct ScriptStep {
  std::string keys;
  std::string text;
  int row = 0, col = 0;
  int arrow = 0;
  int tagged = 0;
};

// The plain text of the caller's stream from a byte offset on.
std::string PlainTextSince(const program_test::ProgramRun& run, size_t mark);

// How far a script got.
struct ScriptResult {
  size_t steps_done = 0;
  bool stopped = false;        // stop() held before the script ended
  std::string failure;         // the step that did not show, with the screen
  std::vector<double> step_ms; // how long each finished step took
};

// Plays the steps on the run. Before and while waiting for each step, stop()
// is asked (after every read and at least every 20 ms); when it holds the
// script ends there. before_step, when given, is called with the index of
// each step before its keys are sent.
ScriptResult PlayScript(program_test::ProgramRun& run, const std::vector<ScriptStep>& steps, int step_ms,
                        const std::function<bool()>& stop = nullptr,
                        const std::function<void(size_t)>& before_step = nullptr);

// The screen files that the deletion shows, added to a fault gallery.
void AddDeletionScreens(const FaultGallery& gallery);

// The catalogue after each change of the full session, built by hand from the
// gallery's three records: [0] as it starts; [1] ART01 edited (speed 1,
// "EDITED ONE"); [2] ART02 deleted; [3] ART01 downloaded once; [4] CAT.ANS
// added by the upload ("UPLOADED CAT", speed 0), whose date is left zero.
std::vector<std::string> SessionCatalogues();
// The catalogue with the date of every record named CAT.ANS zeroed, to be
// compared with SessionCatalogues().
std::string WithoutUploadDate(std::string catalogue);

// From the main menu: download ART01 through pkzip and ZMODEM, then upload
// NEWART.ZIP (holding CAT.ANS) with this description; ends at the main menu.
std::vector<ScriptStep> DownloadAndUpload(const std::string& description);

// The steps of the full session, from the terminal question to the end.
// The steps that send the keys of a catalogue change:
enum SessionMark { kEditLeavesPage, kDeleteConfirmed, kDownloadSent, kUploadDescribed };
std::vector<ScriptStep> FullSession(std::vector<size_t>* marks = nullptr);
// The index of the step at the main menu after the upload (before the quit).
size_t LastMenuStep();

// A short session after a crash: ANSI, edit ART01's description to text,
// leave the listing, quit.
std::vector<ScriptStep> EditSession(const std::string& text);

}  // namespace fault_test
