// Child programs run with the door session suspended around them: od_spawn,
// od_spawnvpe and the sysop's shell.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>

#include "door/drivers/drivers.h"
#include "door/session/child_relay.h"
#include "door/session/child_wait.h"
#include "door/session/kernel.h"
#include "door/session/od_session.h"
#include "door/session/session_state.h"
#include "door/session/spawn_internal.h"
#include "door/session/supervisor_state.h"
#include "door/terminal/caller_keys.h"
#include "door/terminal/key_queue.h"

namespace door {
namespace {

constexpr size_t kScreenBytes = LocalScreen::kColumns * LocalScreen::kRows * 2;
constexpr uint32_t kDrainTicks = 192;
// Bounds on throwing away what arrived while the child ran.
constexpr int kMaxDiscardRounds = 64;
constexpr int kMaxDiscardedKeys = 1024;

// The local screen as the child found it, put back when it returns.
class SavedScreen {
 public:
  bool Allocate() {
    cells_.reset(new (std::nothrow) uint8_t[kScreenBytes]);
    return cells_ != nullptr;
  }
  // Copies the screen, then gives the child an empty one in attribute 7.
  void SaveAndClear() {
    LocalScreen& s = screen();
    window_ = s.Window();
    row_ = s.ScreenRow();
    column_ = s.ScreenColumn();
    attribute_ = s.Attribute();
    s.SetWindow(1, 1, LocalScreen::kColumns, LocalScreen::kRows);
    s.GetBlock(kWhole, cells_.get());
    s.SetAttribute(0x07);
    s.ClearWindow();
  }
  void Restore() const {
    LocalScreen& s = screen();
    s.SetWindow(1, 1, LocalScreen::kColumns, LocalScreen::kRows);
    s.PutBlock(kWhole, cells_.get());
    s.SetWindow(window_.left, window_.top, window_.right, window_.bottom);
    s.SetCursor(row_ - window_.top + 1, column_ - window_.left + 1);
    s.SetAttribute(attribute_);
  }

 private:
  static constexpr Rect kWhole{1, 1, LocalScreen::kColumns, LocalScreen::kRows};
  std::unique_ptr<uint8_t[]> cells_;
  Rect window_{};
  int row_ = 1, column_ = 1;
  uint8_t attribute_ = 0x07;
};

// The current directory, noted as a descriptor so that it comes back even
// when the child renames what lies above it.
class SavedDirectory {
 public:
  SavedDirectory() : fd_(open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {}
  ~SavedDirectory() {
    if (fd_ >= 0) close(fd_);
  }
  SavedDirectory(const SavedDirectory&) = delete;
  SavedDirectory& operator=(const SavedDirectory&) = delete;
  void Restore() const {
    if (fd_ >= 0 && fchdir(fd_) != 0) {
      // Nothing better to do: the door goes on where the child left it.
    }
  }

 private:
  int fd_;
};

void RefreshMirror() {
  if (drivers().mirror != nullptr) drivers().mirror->Refresh(screen());
}

// The child's standard descriptors. A program gets the caller's line, or in a
// local session the console; the sysop's shell gets the console only, never
// the caller's line.
ChildStdio StdioFor(ChildKind kind) {
  const ConsoleFds console = SysopConsoleFds();
  ChildStdio stdio;
  if (kind == ChildKind::kSysopShell) {
    if (console.in_fd < 0) return ChildStdio{kChildNull, kChildNull, kChildNull};
    return ChildStdio{console.in_fd, console.out_fd, console.out_fd};
  }
  if (od_control.caller_bps != 0) {
    if (line().InputFd() >= 0) stdio.in = line().InputFd();
    if (line().OutputFd() >= 0) stdio.out = line().OutputFd();
  } else if (console.in_fd >= 0) {
    stdio.in = console.in_fd;
    stdio.out = console.out_fd;
  }
  return stdio;
}

// A program on a telnet line talks to the caller through the relay; every
// other child gets its descriptors handed over directly. A program's wait
// watches the call: when it ends meanwhile, the program is stopped and
// *call_ended set. The sysop's shell is the sysop's own: it runs on his
// terminal to its end.
int RunWithStdio(ChildKind kind, const char* path, char* const argv[], char* const envp[], bool* call_ended) {
  ChildStdio stdio = StdioFor(kind);
  *call_ended = false;
  if (kind == ChildKind::kSysopShell) {
    stdio.shares_terminal = true;
    return spawner().Run(path, argv, envp, stdio);
  }
  Line& caller = line();
  const bool remote = od_control.caller_bps != 0;
  if (remote && caller.Telnet() && caller.InputFd() >= 0) {
    return ExitStatusOf(RunRelayed(spawner(), caller.InputFd(), path, argv, envp, stdio, call_ended));
  }
  const std::unique_ptr<RunningChild> child = spawner().Start(path, argv, envp, stdio);
  const ChildWait wait = WaitForChildInCall(*child, remote ? LineWatch::kChildReads : LineWatch::kNone);
  *call_ended = wait.call_ended;
  return ExitStatusOf(wait.end);
}

// Charges the whole minutes a program took, once; the sysop's shell costs
// nothing. Either way the minute countdown goes on from where it stood when
// the child started, so the time spent is not counted a second time.
void AccountTime(ChildKind kind, int64_t seconds) {
  SupervisorState& s = supervisor();
  s.next_minute += seconds;
  if (kind == ChildKind::kProgram) {
    const int64_t left = static_cast<int64_t>(od_control.time_left) - seconds / kMinuteSeconds;
    od_control.time_left = static_cast<int16_t>(std::max<int64_t>(left, INT16_MIN));
  }
  s.status_refresh_wanted = true;
}

// Keys in the key queue and whatever arrived from either side meanwhile.
void DiscardWaitingKeys() {
  key_queue().Clear();
  ResetCallerKeys();
  Line& caller = line();
  for (int i = 0; i < kMaxDiscardRounds; ++i) {
    caller.DiscardInput();
    caller.Pump();
    if (caller.Available() == 0) break;
  }
  caller.DiscardInput();
  Keyboard& keyboard = *drivers().keyboard;
  for (int i = 0; i < kMaxDiscardedKeys && keyboard.KeyWaiting(); ++i) keyboard.ReadKey();
}

}  // namespace

int RunChild(ChildKind kind, const char* program, char* const argv[], char* const envp[]) {
  od_init();
  char path[PATH_MAX];
  if (argv == nullptr || !FindProgram(program, path, sizeof path)) {
    if (argv == nullptr) errno = EINVAL;
    return -1;
  }
  SavedScreen saved_screen;
  if (!saved_screen.Allocate()) {
    errno = ENOMEM;
    return -1;
  }
  saved_screen.SaveAndClear();
  RefreshMirror();
  const SavedDirectory saved_directory;
  Clock& c = clock();
  const int64_t started = c.Millis();

  if (od_control.caller_bps != 0) DrainOutput(kDrainTicks);
  line().Release();
  SuspendSysopConsole();
  bool call_ended = false;
  const int result = RunWithStdio(kind, path, argv, envp, &call_ended);
  const int run_errno = errno;
  ResumeSysopConsole();
  line().Reacquire();

  AccountTime(kind, std::max<int64_t>(0, (c.Millis() - started) / 1000));
  NoteActivity();
  saved_screen.Restore();
  DiscardWaitingKeys();
  saved_directory.Restore();
  RefreshMirror();
  if (call_ended) EndCallAfterChild();
  errno = run_errno;
  return result;
}

}  // namespace door

int od_spawnvpe(int mode, const char* program, char* const arguments[], char* const environment[]) {
  od_init();
  if (mode != 0) {
    errno = EINVAL;
    return -1;
  }
  return door::RunChild(door::ChildKind::kProgram, program, arguments, environment);
}

namespace {

int last_spawn_status = -1;

int RunThroughInterpreter(const char* interpreter, const char* command_line) {
  char switch_c[] = "-c";
  char* argv[] = {const_cast<char*>(interpreter), switch_c, const_cast<char*>(command_line), nullptr};
  last_spawn_status = od_spawnvpe(0, interpreter, argv, nullptr);
  return last_spawn_status;
}

}  // namespace

int od_spawn_exit_status() { return last_spawn_status; }

int od_spawn(const char* command_line) {
  od_init();
  last_spawn_status = -1;
  if (command_line == nullptr) command_line = "";
  const char* comspec = std::getenv("COMSPEC");
  if (comspec != nullptr && comspec[0] != '\0') {
    if (RunThroughInterpreter(comspec, command_line) != -1) return 1;
    if (errno != ENOENT) return 0;
  }
  return RunThroughInterpreter(door::kPosixShell, command_line) != -1 ? 1 : 0;
}
