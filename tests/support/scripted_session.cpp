/*
 * Plays lists of key presses against a running door and builds the catalogues such a session
 * should leave. PlayScript sends a step's keys and then polls Shown until the step's sign appears,
 * the stop function holds or the time runs out. The step lists and SessionCatalogues describe the
 * same changes in the same order, so an edit to one needs the matching edit in the other.
 * WithoutUploadDate removes the one field that cannot be known beforehand.
 */
#include "support/scripted_session.h"

#include <chrono>

#include "support/catalogue_files.h"
#include "support/caller_screen.h"

namespace fault_test {

namespace {

using door_test::CallerScreen;
using program_test::Caller;
using program_test::ProgramRun;
using Clock = std::chrono::steady_clock;

constexpr char kEraseMark[] = "ERASE HELP SCREEN";
constexpr char kHeaderMark[] = "DELETION HEADER";
constexpr char kDeleteQuestion[] = "    Delete this file?  Y=from database   N=no   B=database AND disk";
constexpr char kEditedDescription[] = "EDITED ONE";
constexpr char kUploadDescription[] = "UPLOADED CAT";
// Place of the four date bytes within a record of kRecord bytes.
constexpr size_t kAddedOffset = 17;
constexpr size_t kRecord = 98;

}  // namespace

// A mark at or past the end of the output gives an empty text, not an exception from substr.
std::string PlainTextSince(const program_test::ProgramRun& run, size_t mark) {
  const std::string& out = run.output();
  return program_test::PlainText(mark < out.size() ? out.substr(mark) : std::string());
}

namespace {

// The step shows: its text after mark, the cursor at its place, or, for a
// step without either, the program's end.
bool Shown(ProgramRun& run, const ScriptStep& step, size_t mark) {
  // Text is looked for after the mark alone, because the menu and prompt texts come up many times
  // in one session.
  if (!step.text.empty()) return PlainTextSince(run, mark).find(step.text) != std::string::npos;
  if (step.row != 0 || step.arrow != 0 || step.tagged != 0) {
    // The screen is rebuilt from the whole output, since where the cursor and marks stand depends
    // on everything drawn before. An arrow row is tested ahead of a tag row, and both ahead of the
    // cursor place.
    const CallerScreen screen = program_test::ScreenOf(run.output());
    if (step.arrow != 0) return screen.Text(step.arrow, 2, 2) == "->";
    if (step.tagged != 0) return screen.Text(step.tagged, 5, 1) == "*";
    return screen.row == step.row && screen.col == step.col;
  }
  return run.exited();
}

}  // namespace

ScriptResult PlayScript(ProgramRun& run, const std::vector<ScriptStep>& steps, int step_ms,
                        const std::function<bool()>& stop, const std::function<void(size_t)>& before_step) {
  ScriptResult result;
  for (size_t i = 0; i < steps.size(); ++i) {
    const ScriptStep& step = steps[i];
    if (stop && stop()) {
      result.stopped = true;
      return result;
    }
    if (before_step) before_step(i);
    // Marked before the keys go out, so a quick answer is not missed. With empty keys too, just
    // the text that arrives from here on counts.
    const size_t mark = run.output().size();
    const auto started = Clock::now();
    if (!step.keys.empty() && !run.Send(step.keys)) {
      result.failure = "the line would not take " + door_test::Printable(step.keys);
      return result;
    }
    bool stopped = false;
    const bool shown = run.WaitUntil(
        [&] {
          // Being stopped also ends the wait as a success; the flag keeps it apart from a step
          // that has shown and is tested first below.
          if (stop && stop()) stopped = true;
          return stopped || Shown(run, step, mark);
        },
        step_ms);
    if (stopped) {
      result.stopped = true;
      return result;
    }
    if (!shown) {
      result.failure = "step " + std::to_string(i) + " (" + door_test::Printable(step.keys) + ") did not show \"" +
                       step.text + "\"\n" + program_test::Dump(program_test::ScreenOf(run.output())) +
                       "errors: " + run.output(ProgramRun::kStderr);
      return result;
    }
    // Reached by finished steps alone, so step_ms has steps_done entries, and after a failure or
    // stop steps_done is the index of the step that was not finished.
    result.step_ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - started).count());
    ++result.steps_done;
  }
  return result;
}

void AddDeletionScreens(const FaultGallery& gallery) {
  // The escape sequence puts the text at row 2, column 20. FullSession waits for this mark before
  // it goes on to the listing.
  gallery.dir().Write("mx_erase.ANS", std::string("\x1b[2;20H") + kEraseMark);
  gallery.dir().Write("mxheader.ANS", std::string("\x1b[2;20H") + kHeaderMark);
}

std::vector<std::string> SessionCatalogues() {
  std::vector<door_test::HandRecord> records;
  for (const char* name : {"ART01.ANS", "ART02.ANS", "ART03.ANS"}) records.push_back(door_test::NamedRecord(name));
  std::vector<std::string> states;
  states.push_back(door_test::HandCatalogue(records));
  records[0].minBaud = 1;
  records[0].description = kEditedDescription;
  states.push_back(door_test::HandCatalogue(records));
  // Removes the second record, ART02; ART01 stays at index 0, which the download count below
  // relies on.
  records.erase(records.begin() + 1);
  states.push_back(door_test::HandCatalogue(records));
  records[0].downloads = static_cast<int16_t>(records[0].downloads + 1);
  states.push_back(door_test::HandCatalogue(records));
  door_test::HandRecord upload;
  // The expected size is that of the art plus 9 bytes: 7 for the colour sequence in front and 2
  // for the CR LF behind.
  upload.size = static_cast<int32_t>(("\x1b[0;36m" + ArtText("CAT.ANS") + "\r\n").size());
  upload.fileName = "CAT.ANS";
  upload.uploader = "Ada Wexler";
  upload.description = kUploadDescription;
  records.push_back(upload);
  states.push_back(door_test::HandCatalogue(records));
  return states;
}

std::string WithoutUploadDate(std::string catalogue) {
  for (size_t at = 0; at + kRecord <= catalogue.size(); at += kRecord) {
    // The length of 8 takes in the closing NUL, so a longer name that merely starts with CAT.ANS
    // does not match.
    if (catalogue.compare(at + 4, 8, std::string("CAT.ANS\0", 8)) == 0) {
      // Four bytes replace four, so the later records keep their offsets.
      catalogue.replace(at + kAddedOffset, 4, std::string(4, '\0'));
    }
  }
  return catalogue;
}

// Needs the door at the main menu. The space in the listing counts as taken once the arrow stands
// on row 10, one below ART01.
std::vector<ScriptStep> DownloadAndUpload(const std::string& description) {
  return {
      // Download ART01.
      {"t", kPromptBar},
      {" ", "", 0, 0, 10},
      {"\r", kMenuMark},
      {"d", "1 pkzip"},
      {"1", "Download archived ansi files (y/n)"},
      {"y", "1 ZMODEM"},
      {"1", kMenuMark},
      // Upload CAT.ANS.
      {"u", "Enter name of file to upload: "},
      {"NEWART.ZIP\r", "1 ZMODEM"},
      {"1", "1 pkzip"},
      {"1", "Add this file?"},
      {"y", "Enter minimum baud rate"},
      {"\r", "Empty description aborts the entry"},
      {description + "\r", kMenuMark},
  };
}

// Each step waits for the state the next one's keys need, so steps cannot be reordered freely. In
// the deletion, "d" brings the arrow to row 10 and the space brings it to row 11.
std::vector<ScriptStep> FullSession(std::vector<size_t>* marks) {
  std::vector<ScriptStep> steps = {
      {"", "Rip  Ansi  Quit"},
      {"a", kMenuMark},
      // Edit ART01: speed, description, leave the page.
      {"t", kPromptBar},
      {"e", "", 9, 27},
      {"1\r", "", 9, 39},
      {std::string(kEditedDescription) + "\r", "", 9, 1},
      {"\r", kMenuMark},
      // Delete ART02 from the catalogue only.
      {"s", kSysopMark},
      {"d", kEraseMark},
      {" ", kPromptBar},
      {"d", "", 0, 0, 10},
      {" ", "", 0, 0, 11},
      {"\r", kDeleteQuestion},
      {"y", kSysopMark},
      {"q", kMenuMark},
  };
  const std::vector<ScriptStep> transfers = DownloadAndUpload(kUploadDescription);
  steps.insert(steps.end(), transfers.begin(), transfers.end());
  steps.push_back({"q", ""});
  // Indexes in SessionMark order. The list above holds steps 0 to 14 and the transfers 15 to 28,
  // so the download's last key is 15 + 6 = 21 and the description 15 + 13 = 28. A step added or
  // removed shifts these and LastMenuStep.
  if (marks != nullptr) *marks = {6, 13, 21, 28};
  return steps;
}

size_t LastMenuStep() { return 28; }

// The speed typed here is 2 where FullSession types 1, so the speed changes along with the
// description.
std::vector<ScriptStep> EditSession(const std::string& text) {
  return {
      {"", "Rip  Ansi  Quit"},
      {"a", kMenuMark},
      {"t", kPromptBar},
      {"e", "", 9, 27},
      {"2\r", "", 9, 39},
      {text + "\r", "", 9, 1},
      {"\r", kMenuMark},
      {"q", ""},
  };
}

}  // namespace fault_test
