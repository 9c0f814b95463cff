// The launcher of archivers. The child runs to its end with the door session
// left as it is: the caller's line stays open and is never the child's, the
// local screen is not saved, no time is charged. Only the end of the call
// ends it sooner: a caller who leaves, or an end signal, stops the child and
// its process group and ends the call. The child reads /dev/null
// unless its input is redirected and writes to the sysop's console (or
// /dev/null without one).
//
// Results: 0..255 the child's exit status; 256 + N the child was ended by
// signal N; 512 no such program; 513 a directory or no file name; 514 found
// but not runnable; 515 no command interpreter; 516 redirection impossible;
// 517 the system refused to start it; 518 (do_exec_watched) its watch stopped it.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "door/drivers/drivers.h"
#include "door/session/child_wait.h"
#include "door/session/exec_launcher.h"
#include "door/session/exec_watch.h"
#include "door/session/od_session.h"
#include "door/session/session_state.h"

namespace door {
namespace {

// The longest command tail taken (a DOS tail held 126 characters).
constexpr size_t kMaxTail = 4096;

std::string_view TrimBlanks(std::string_view text) {
  const size_t start = text.find_first_not_of(" \t");
  if (start == std::string_view::npos) return {};
  const size_t end = text.find_last_not_of(" \t");
  return text.substr(start, end - start + 1);
}

// A descriptor opened for a redirection, closed when the run is over.
class RedirectFile {
 public:
  RedirectFile() = default;
  ~RedirectFile() {
    if (fd_ >= 0) close(fd_);
  }
  RedirectFile(const RedirectFile&) = delete;
  RedirectFile& operator=(const RedirectFile&) = delete;
  bool Open(const std::string& name, int flags) {
    fd_ = open(name.c_str(), flags | O_CLOEXEC | O_NOCTTY, 0666);
    return fd_ >= 0;
  }
  int fd() const { return fd_; }

 private:
  int fd_ = -1;
};

// The argument vector of the child: argv[0], then the words.
struct ArgumentVector {
  std::vector<std::string> words;
  std::vector<char*> pointers;
  char* const* Build() {
    pointers.clear();
    for (std::string& w : words) pointers.push_back(w.data());
    pointers.push_back(nullptr);
    return pointers.data();
  }
};

int ResultOf(const ChildEnd& end) {
  switch (end.kind) {
    case ChildEnd::Kind::kExited:
      return end.value & 0xFF;
    case ChildEnd::Kind::kSignaled:
      return kExecSignalBase + end.value;
    case ChildEnd::Kind::kNotStarted:
      break;
  }
  switch (end.value) {
    case ENOENT:
      return kExecNotFound;
    case EACCES:
    case EPERM:
    case ENOEXEC:
    case EISDIR:
      return kExecNotRunnable;
    default:
      return kExecStartFailed;
  }
}

// Works out what to run: the path and the argument vector.
int PrepareRun(std::string_view name, CommandTail* tail, std::string* path, ArgumentVector* argv) {
  ExecTarget target;
  if (!name.empty()) {
    const int found = LookUpExecTarget(name, &target);
    if (found != 0) return found;
  }
  if (!name.empty() && target.kind == ExecKind::kProgram) {
    *path = target.path;
    argv->words.push_back(target.path);
  } else {
    Interpreter interpreter;
    if (!FindInterpreter(&interpreter)) return kExecNoInterpreter;
    *path = interpreter.path;
    argv->words.push_back(interpreter.path);
    for (std::string& option : interpreter.options) argv->words.push_back(std::move(option));
    if (!name.empty()) argv->words.push_back(target.path);
  }
  for (std::string& word : tail->words) argv->words.push_back(std::move(word));
  return 0;
}

}  // namespace

int LaunchProgram(const char* program, const char* arguments, char* const environment[],
                  const ConsoleFds& console, const ExecWatch* watch, bool* call_ended) {
  if (call_ended != nullptr) *call_ended = false;
  const std::string_view name = TrimBlanks(program != nullptr ? program : "");
  const std::string_view text = arguments != nullptr ? arguments : "";
  if (text.size() > kMaxTail) return kExecStartFailed;
  CommandTail tail;
  if (!ParseCommandTail(text, &tail)) return kExecRedirection;

  std::string path;
  ArgumentVector argv;
  const int prepared = PrepareRun(name, &tail, &path, &argv);
  if (prepared != 0) return prepared;

  RedirectFile input, output;
  if (!tail.input.empty() && !input.Open(tail.input, O_RDONLY)) return kExecRedirection;
  if (!tail.output.empty() &&
      !output.Open(tail.output, O_WRONLY | O_CREAT | (tail.append ? O_APPEND : O_TRUNC))) {
    return kExecRedirection;
  }
  const int console_out = console.out_fd >= 0 ? console.out_fd : kChildNull;
  ChildStdio stdio;
  stdio.in = input.fd() >= 0 ? input.fd() : kChildNull;
  stdio.out = output.fd() >= 0 ? output.fd() : console_out;
  stdio.err = console_out;
  const std::unique_ptr<RunningChild> child = spawner().Start(path.c_str(), argv.Build(), environment, stdio);
  const LineWatch line_watch = od_control.caller_bps != 0 ? LineWatch::kDoorReads : LineWatch::kNone;
  const ChildWait wait = WaitForChildInCall(*child, line_watch, watch);
  if (call_ended != nullptr) *call_ended = wait.call_ended;
  return wait.stopped_by_watch ? kExecStopped : ResultOf(wait.end);
}

}  // namespace door

int do_exec(const char* program, const char* arguments, int /*methods*/, unsigned /*needed*/,
            char* const environment[]) {
  od_init();
  // The console leaves raw mode for the child's output and redraws the
  // door's picture afterwards; nothing else of the session changes.
  door::SuspendSysopConsole();
  bool call_ended = false;
  const int result = door::LaunchProgram(program, arguments, environment, door::SysopConsoleFds(), nullptr, &call_ended);
  door::ResumeSysopConsole();
  if (call_ended) door::EndCallAfterChild();
  return result;
}
