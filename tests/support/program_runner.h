// Runs build/murantix as a child process, the way a BBS or a sysop starts it,
// and plays the other end: the caller's side of its line, the sysop's
// terminal, or plain pipes. Every wait has a deadline; a child that is still
// running when its run object goes is killed.
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>
#include <termios.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "support/test_deadline.h"
#include "support/door_fixture.h"
#include "support/caller_screen.h"

namespace program_test {

// Output with terminal control sequences removed, for looking for texts.
std::string PlainText(const std::string& raw);

using door_test::DirectoryEntries;

// A 52-line DOOR.SYS for a caller "Ada Wexler" on COM1 at the given speed and
// security level, 45 minutes left, ANSI graphics, DOS line ends.
std::string DoorSys(const std::string& bps = "38400", const std::string& security = "50");

// How the child is started.
struct ChildSetup {
  std::string dir;                       // the child's working directory
  std::vector<std::string> args;         // arguments after the program name
  std::vector<std::pair<int, int>> fds;  // {number in the child, descriptor here}
  // Descriptor here that becomes the child's controlling terminal and its
  // standard input, output and error (a pty slave); -1: none, the child runs
  // in a session of its own without a terminal.
  int terminal = -1;
};

// One run of the program. The streams are descriptors of this process that
// are read into buffers while waiting: the caller's side of the line (or the
// pty master) and, when given, the child's standard output and error and the
// sysop's console (the master of the pty the program was given as console).
class ProgramRun {
 public:
  enum Stream { kCaller, kStdout, kStderr, kConsole, kStreams };

  ProgramRun() = default;
  ProgramRun(const ProgramRun&) = delete;
  ProgramRun& operator=(const ProgramRun&) = delete;
  virtual ~ProgramRun();

  // Forks and runs the program; the descriptors in setup.fds and setup.terminal
  // stay open here (the caller of Start closes its copies if it wants to).
  void Start(const ChildSetup& setup);
  // The program to run instead of build/murantix (a start script, an
  // installed copy); call before Start.
  void SetProgram(const std::string& path) { program_ = path; }
  // Streams to read (taken over: closed with the run). write_fd is where keys
  // go; it may be the caller stream itself.
  void SetStream(Stream which, int fd) { streams_[which] = fd; }
  void SetKeysFd(int fd) { keys_fd_ = fd; }

  bool started() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }
  bool exited() const { return exited_; }
  int status() const { return status_; }
  // Exit code when it ended normally, otherwise -1 (killed, still running).
  int ExitCode() const;

  const std::string& output(Stream which = kCaller) const { return buffers_[which]; }
  std::string text() const { return PlainText(buffers_[kCaller]); }

  // Writes keys to the door; false when the line would not take them.
  bool Send(const std::string& keys);
  // Writes keys to the sysop's console stream.
  bool SendConsole(const std::string& keys);
  // False once the stream has been closed: end of file or hang-up seen.
  bool StreamOpen(Stream which) const { return streams_[which] >= 0; }
  // Closes the descriptor the keys go to (end of file or hang-up for the door).
  void CloseKeys();
  // Shuts down the writing direction of a socket keys descriptor only.
  void ShutdownKeys();
  // Leaves the stream open but reads no more of it, as a caller who stopped
  // reading: what the program writes there stays in the system's buffer.
  void StopReading(Stream which) { unread_[which] = true; }

  // Reads until the caller stream holds bytes (exact, anywhere in it), the
  // program ends, or ms pass. True when seen.
  bool WaitForBytes(const std::string& bytes, int ms);
  // The same, looking only at what came from offset on (an earlier size of
  // output()), for a text that the door shows more than once.
  bool WaitForBytesFrom(size_t offset, const std::string& bytes, int ms);
  // The same for texts in the plain text of the caller stream.
  bool WaitForTexts(const std::vector<std::string>& texts, int ms);
  // The same with blanks left out on both sides: a console mirror draws only
  // the cells that change, so blanks between words need not be sent.
  bool WaitForWords(const std::vector<std::string>& texts, int ms);
  // Reads until done() holds (asked after every read), the program ends, or
  // ms pass. True when done() holds at the end.
  bool WaitUntil(const std::function<bool()>& done, int ms);
  // True when the program ended within ms; what it wrote before is read.
  bool WaitForExit(int ms);
  // Kills the child now (SIGKILL) and reaps it.
  void Kill();
  // Kills the child's whole process group now (SIGKILL): the door and the
  // archiver or protocol it runs, as a power cut would; reaps the child.
  void KillGroup();
  // Runs another program on the caller's side of the line (its standard input
  // and output), as a caller's terminal program runs a file-transfer protocol.
  // Nothing is read from the line meanwhile. Result as for RunTool.
  int RunOnCallerSide(const std::vector<std::string>& argv, const std::string& dir, int ms);

 protected:
  template <typename Done>
  bool Pump(int ms, Done done);
  void ReadAvailable(int timeout_ms);
  size_t BufferedBytes() const;
  void Reap(bool block);

  std::string program_ = MURANTIX_BINARY;
  pid_t pid_ = -1;
  bool exited_ = false;
  int status_ = 0;
  int streams_[kStreams] = {-1, -1, -1, -1};
  int keys_fd_ = -1;
  bool unread_[kStreams] = {};
  std::string buffers_[kStreams];
};

// The program on a pseudo terminal, as a sysop starts it for a local session.
class PtyRun : public ProgramRun {
 public:
  PtyRun(const std::string& dir, std::vector<std::string> args);
  // Runs program (a path) instead of build/murantix.
  PtyRun(const std::string& dir, std::vector<std::string> args, const std::string& program);
  ~PtyRun() override;
  // The slave's modes are what they were before the program ran.
  bool TermiosUnchanged();

 private:
  int slave_ = -1;
  termios before_{};
};

// How a caller on the door's standard input and output is connected.
enum class Transport { kSocketPair, kPipes, kPty };

// Starts the door with its standard input and output on the caller's line,
// standard error into a pipe (stream kStderr). The run reads the door's output
// as the caller. A pty is the door's controlling terminal, as when a BBS runs
// doors on one; its slave is left open in *pty_slave (may be null for the
// other transports) for checking its modes afterwards.
bool StartOnStdio(ProgramRun& run, Transport transport, const std::string& dir, std::vector<std::string> args,
                  int* pty_slave = nullptr);

// A terminal for the sysop: a pty whose slave the door opens by name
// (--console=device()). Attach makes its master the run's console stream;
// the slave stays open here, so the master reads no hang-up before the door
// has opened it.
class SysopConsole {
 public:
  SysopConsole();
  ~SysopConsole();
  SysopConsole(const SysopConsole&) = delete;
  SysopConsole& operator=(const SysopConsole&) = delete;
  bool ok() const { return !device_.empty(); }
  const std::string& device() const { return device_; }
  std::string Option() const { return "--console=" + device_; }
  // Hands the master to the run (closed with it); call before Start.
  void Attach(ProgramRun& run);
  // The terminal's modes are what they were before the program ran.
  bool TermiosUnchanged() const;

 private:
  int master_ = -1, slave_ = -1;
  std::string device_;
  termios before_{};
};

struct PipeResult {
  bool timed_out = false;
  int status = 0;
  std::string out, err;
};

// Runs argv (looked up in PATH) in dir, without a terminal, with line_fd as
// its standard input and output (/dev/null when -1) and standard error on
// /dev/null. Returns its exit code, 256 when it died from a signal or could
// not be run, -1 when it outlived ms (it is killed then).
int RunTool(const std::vector<std::string>& argv, const std::string& dir, int line_fd, int ms);

// The program without a terminal: standard input from /dev/null, output and
// errors into pipes. Killed when it outlives ms.
PipeResult RunWithPipes(const std::string& dir, std::vector<std::string> args, int ms);

// The shipped tools (scripts/ of the source tree) as a configuration row names
// them: the source tree's own directory, or a link to it made in dir when that
// path would not fit a row.
std::string ToolsDirectory(const std::string& dir);

// Sends keys once bytes have come on the caller stream from offset on; a
// failure (with what came instead) when they do not come within ms.
::testing::AssertionResult AfterBytes(ProgramRun& run, size_t offset, const std::string& bytes,
                                      const std::string& keys, int ms);

// The title the galleries' main menu files show.
inline constexpr char kMainMenuMark[] = "GALLERY MAIN MENU";
// A started run brought to the main menu: the terminal question answered
// with ANSI, then the menu's title on the caller's stream; a failure with
// what came instead when a step does not come within the step deadline.
::testing::AssertionResult ReachMainMenu(ProgramRun& run);
// The main menu on the caller's stream from offset on, then Q: the door ends
// normally with 0 within the step deadline.
::testing::AssertionResult QuitFromMainMenu(ProgramRun& run, size_t offset);

// A caller's screen after the bytes.
door_test::CallerScreen ScreenOf(const std::string& bytes);
// The sysop's screen as the console mirror drew it: its UTF-8 stream up to
// where the mirror hands the terminal back at the end (that moves the cursor
// below the picture and scrolls it), or only up to the first up_to in it.
door_test::CallerScreen MirrorOf(const std::string& bytes, const std::string& up_to = "");
// The 25 rows of a screen, numbered, for failure messages.
std::string Dump(const door_test::CallerScreen& screen);

// The caller's side of a run: what the caller's terminal shows.
class Caller {
 public:

  explicit Caller(ProgramRun& run) : run_(run) {}
  door_test::CallerScreen Screen() const { return ScreenOf(run_.output()); }
  // The sysop's screen as the console mirror drew it.
  door_test::CallerScreen Console() const;
  bool WaitScreen(const std::function<bool(const door_test::CallerScreen&)>& shows, int ms = kStepMs);
  bool WaitConsole(const std::function<bool(const door_test::CallerScreen&)>& shows, int ms = kStepMs);
  // The plain text of the caller's stream from a byte offset on.
  std::string TextSince(size_t offset) const { return PlainText(run_.output().substr(offset)); }
  bool WaitTextSince(size_t offset, const std::string& text, int ms = kStepMs);

 private:
  ProgramRun& run_;
};

}  // namespace program_test
