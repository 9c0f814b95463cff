// The caller's line lost at every prompt of every flow: the caller closes its
// side of the socket pair once the prompt is on screen. Each time the door
// ends with error level 1, writes the drop file back, leaves the log holding
// every line the session wrote, and leaves no transfer directory behind.
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstring>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "support/fault_gallery.h"
#include "support/program_runner.h"
#include "support/door_fixture.h"
#include "support/caller_screen.h"

namespace {

using door_test::CallerScreen;
using door_test::Printable;
using fault_test::FaultGallery;
using program_test::Caller;
using program_test::Dump;
using program_test::ProgramRun;

// Text the chat case waits for on the caller's screen before the line is cut.
constexpr char kChatStart[] = "The system operator has placed you in chat mode to talk with you:";

// A sysop's terminal whose modes are compared after the run.
class ConsolePty {
 public:
  // The modes are read into before_ here, ahead of the door opening the device by name, so they
  // are the baseline for TermiosUnchanged. If openpty fails, the constructor returns early with
  // device_ empty.
  ConsolePty() {
    winsize size{25, 80, 0, 0};
    if (openpty(&master_, &slave_, nullptr, nullptr, &size) != 0) return;
    tcgetattr(slave_, &before_);
    if (const char* name = ptsname(master_)) device_ = name;
  }
  ~ConsolePty() {
    if (master_ >= 0) close(master_);
    if (slave_ >= 0) close(slave_);
  }
  std::string Option() const { return "--console=" + device_; }
  // Hands the master end to run. Setting master_ to -1 keeps the destructor from closing a
  // descriptor that run now reads; from then on it closes just the slave.
  void Attach(ProgramRun& run) {
    run.SetStream(ProgramRun::kConsole, master_);
    master_ = -1;
  }
  // Reads the modes through the slave this object has kept open, so it works after the door has
  // exited. It compares the four flag words and the control characters; line speeds are not
  // compared.
  bool TermiosUnchanged() const {
    termios after{};
    tcgetattr(slave_, &after);
    return before_.c_iflag == after.c_iflag && before_.c_oflag == after.c_oflag &&
           before_.c_cflag == after.c_cflag && before_.c_lflag == after.c_lflag &&
           std::memcmp(before_.c_cc, after.c_cc, sizeof after.c_cc) == 0;
  }

 private:
  int master_ = -1, slave_ = -1;
  termios before_{};
  std::string device_;
};

// One key press and what the caller waits for after it: a text, or (for a
// field typed in place) the cursor at a place.
struct Step {
  // An empty string sends nothing and just waits, as the first case does for the terminal
  // question.
  const char* keys;
  // nullptr makes the step wait for the cursor at row and col instead of for a text.
  const char* text;
  int row = 0, col = 0;
  bool console = false;  // the keys are the sysop's
};

// A path from the door's start to one prompt; the line is dropped at the prompt its last step
// waits for.
struct Case {
  const char* name;
  std::vector<Step> steps;
  const char* log_tail;  // what the log ends with; nullptr: no log yet
  // Runs the door with a sysop's console attached, and selects the last-line check of the log and
  // the check of the console's modes.
  bool console = false;
};

const Step kAnswerAnsi{"a", fault_test::kMenuMark};
const Step kList{"t", fault_test::kPromptBar};
// Space tags the piece and Enter leaves the listing, sent together. One piece is tagged, which is
// why the viewing case then expects "(1 of 1)".
const Step kTagAndLeave{" \r", fault_test::kMenuMark};
const Step kDownload{"d", "1 pkzip"};
const Step kUpload{"u", "Enter name of file to upload: "};
const Step kUploadName{"NEWART.ZIP\r", "1 ZMODEM"};
const Step kUploadProtocol{"1", "1 pkzip"};
const Step kUploadArchiver{"1", "Add this file?"};
const Step kUploadYes{"y", "Enter minimum baud rate"};

std::vector<Case> Cases() {
  // Each case repeats the whole path because it runs against a new door. In the chat case the key
  // is written as two literals, since c is a hex digit and would otherwise be read as part of the
  // \x1b escape.
  return {
      {"terminal question", {{"", "Rip  Ansi  Quit"}}, nullptr},
      {"main menu", {kAnswerAnsi}, "\r\n\r\n"},
      {"listing", {kAnswerAnsi, kList}, "\r\n\r\n"},
      {"viewing", {kAnswerAnsi, kList, kTagAndLeave, {"v", "  File: ART01.ANS  (1 of 1)"}}, "\r\n\r\n"},
      {"sysop edit: speed", {kAnswerAnsi, kList, {"e", nullptr, 9, 27}}, "\r\n\r\n"},
      {"sysop edit: description", {kAnswerAnsi, kList, {"e", nullptr, 9, 27}, {"1\r", nullptr, 9, 39}}, "\r\n\r\n"},
      {"sysop menu", {kAnswerAnsi, {"s", fault_test::kSysopMark}}, "\r\n\r\n"},
      {"download: archiver window", {kAnswerAnsi, kList, kTagAndLeave, kDownload}, "\r\n\r\n"},
      {"download: size confirmation",
       {kAnswerAnsi, kList, kTagAndLeave, kDownload, {"1", "Download archived ansi files (y/n)"}},
       "\r\n\r\n"},
      {"download: protocol window",
       {kAnswerAnsi, kList, kTagAndLeave, kDownload, {"1", "Download archived ansi files (y/n)"}, {"y", "1 ZMODEM"}},
       "\r\n\r\n"},
      {"upload: name prompt", {kAnswerAnsi, kUpload}, "\r\n\r\n"},
      {"upload: protocol window", {kAnswerAnsi, kUpload, kUploadName}, "\r\n\r\n"},
      {"upload: archiver window", {kAnswerAnsi, kUpload, kUploadName, kUploadProtocol}, "\r\n\r\n"},
      {"upload: the offer",
       {kAnswerAnsi, kUpload, kUploadName, kUploadProtocol, kUploadArchiver},
       "Files Uploaded :  NEWART.ZIP\r\nCAT.ANS"},
      {"upload: speed prompt",
       {kAnswerAnsi, kUpload, kUploadName, kUploadProtocol, kUploadArchiver, kUploadYes},
       "Files Uploaded :  NEWART.ZIP\r\nCAT.ANS"},
      {"upload: description prompt",
       {kAnswerAnsi, kUpload, kUploadName, kUploadProtocol, kUploadArchiver, kUploadYes,
        {"\r", "Empty description aborts the entry"}},
       "Files Uploaded :  NEWART.ZIP\r\nCAT.ANS"},
      {"chat",
       {kAnswerAnsi, {"\x1b" "c", kChatStart, 0, 0, true}},
       "  Sysop entered chat: ",
       true},
  };
}

// The size test has to come first: with a tail longer than the text the unsigned subtraction would
// wrap.
bool EndsWith(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// Counts line feeds, so a last line without one is not counted: "a\r\nb" gives 1.
size_t LineCount(const std::string& text) {
  size_t lines = 0;
  for (char c : text) lines += c == '\n' ? 1 : 0;
  return lines;
}

// Plays the steps; false (with a failure) when a prompt does not come.
bool PlayUpToThePrompt(ProgramRun& run, Caller& caller, const std::vector<Step>& steps) {
  for (const Step& step : steps) {
    // Taken before the key is sent, so that a text already shown does not satisfy the step.
    // Leaving the listing, for example, waits for the same menu mark that answering the terminal
    // question brought up earlier.
    const size_t mark = run.output().size();
    if (step.keys[0] != '\0') {
      const bool sent = step.console ? run.SendConsole(step.keys) : run.Send(step.keys);
      if (!sent) {
        ADD_FAILURE() << "the line would not take " << Printable(step.keys);
        return false;
      }
    }
    // A text must arrive after mark, while a cursor step looks at the screen as it stands, such as
    // row 9, column 27 for the first field of the sysop edit.
    const bool shown = step.text != nullptr
                           ? caller.WaitTextSince(mark, step.text, kStepMs)
                           : caller.WaitScreen([&](const CallerScreen& s) { return s.row == step.row && s.col == step.col; },
                                               kStepMs);
    if (!shown) {
      ADD_FAILURE() << "no prompt after " << Printable(step.keys) << "\n"
                    << Dump(caller.Screen()) << "errors: " << run.output(ProgramRun::kStderr);
      return false;
    }
  }
  return true;
}

TEST(CarrierDrop, AtEveryPromptTheDoorEndsCleanly) {
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.name);
    FaultGallery gallery;
    ConsolePty console;
    // Declared after gallery and console, so run is destroyed before the directory and the
    // terminal its door was using.
    ProgramRun run;
    Caller caller(run);
    std::vector<std::string> extra;
    if (c.console) {
      extra.push_back(console.Option());
      console.Attach(run);
    }
    ASSERT_TRUE(gallery.Start(run, extra));
    // The failure is already recorded, so the remaining cases still run. A failed ASSERT below
    // ends the whole test instead.
    if (!PlayUpToThePrompt(run, caller, c.steps)) continue;
    run.CloseKeys();  // the caller hangs up

    ASSERT_TRUE(run.WaitForExit(kStepMs)) << "still running after the carrier was lost";
    // The exit status means something only after a normal exit, so an end by signal is ruled out
    // first.
    ASSERT_TRUE(WIFEXITED(run.status())) << "ended by signal " << WTERMSIG(run.status());
    EXPECT_EQ(WEXITSTATUS(run.status()), 1) << run.output(ProgramRun::kStderr);

    const std::string door_sys = gallery.dir().Read("DOOR.SYS");
    // The count shows the drop file is neither cut short nor extended, and the name below that the
    // caller's own data is still in it.
    EXPECT_EQ(LineCount(door_sys), 52u) << Printable(door_sys);
    EXPECT_NE(door_sys.find("\r\nAda Wexler\r\n"), std::string::npos);

    if (c.log_tail == nullptr) {
      EXPECT_FALSE(gallery.HasLog()) << "nothing is logged before the terminal question is answered";
    } else {
      const std::string log = gallery.Log();
      // Searching backwards from position 0 can match only at the start, so this is a prefix test.
      EXPECT_EQ(log.rfind(fault_test::kLogHeader, 0), 0u) << Printable(log);
      if (c.console) {
        // The chat line, whole, as the last line.
        const size_t at = log.rfind(c.log_tail);
        ASSERT_NE(at, std::string::npos) << Printable(log);
        // The first CR LF after the chat phrase must be the log's last two bytes: in a log of 100
        // bytes it is found at 98. This proves the line complete and last without comparing what
        // follows the phrase.
        EXPECT_EQ(log.find("\r\n", at), log.size() - 2) << Printable(log);
      } else {
        EXPECT_TRUE(EndsWith(log, c.log_tail)) << Printable(log);
      }
    }
    // Checked in every case, including those cut off before any transfer was asked for.
    EXPECT_EQ(gallery.TransferDirectories(), std::vector<std::string>{}) << "a transfer directory was left";
    if (c.console) {
      EXPECT_TRUE(console.TermiosUnchanged()) << "the console's modes were not restored";
    }
  }
}

}  // namespace
