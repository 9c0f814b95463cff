// Where a child program's file lies, for do_exec and the spawn calls alike:
// a path as given or the directories of PATH (a directory is never a
// program), with ".BAT" scripts beside programs for do_exec, and the command
// interpreter that runs those scripts.
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "door/session/exec_launcher.h"
#include "door/session/search_path.h"
#include "door/session/spawn_internal.h"

namespace door {
namespace {

// The most of COMSPEC's options that are taken.
constexpr size_t kMaxInterpreterOptions = 79;

enum class Found { kMissing, kNotRunnable, kRunnable };

// A program must be an executable regular file; a script only a readable one.
Found Examine(const std::string& path, ExecKind kind) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return Found::kMissing;
  if (S_ISDIR(st.st_mode)) return Found::kMissing;
  if (!S_ISREG(st.st_mode)) return Found::kNotRunnable;
  const int wanted = kind == ExecKind::kScript ? R_OK : X_OK;
  return access(path.c_str(), wanted) == 0 ? Found::kRunnable : Found::kNotRunnable;
}

bool IsBatchExtension(std::string_view extension) {
  return extension.size() == 4 && strncasecmp(extension.data(), ".bat", 4) == 0;
}

// The files one name may stand for in one place, tried in order, and the
// longest path taken (longer ones are passed over).
struct Candidates {
  int count = 0;
  std::string_view suffix[3];
  ExecKind kind[3];
  size_t max_path = std::string::npos;
};

// The name itself, as a program.
Candidates ProgramOnly() {
  Candidates c;
  c.suffix[0] = "";
  c.kind[0] = ExecKind::kProgram;
  c.count = 1;
  return c;
}

Candidates CandidatesFor(std::string_view file_name) {
  Candidates c;
  const size_t dot = file_name.rfind('.');
  if (dot != std::string_view::npos && dot > 0) {
    c.suffix[0] = "";
    c.kind[0] = IsBatchExtension(file_name.substr(dot)) ? ExecKind::kScript : ExecKind::kProgram;
    c.count = 1;
    return c;
  }
  c.suffix[0] = "";
  c.kind[0] = ExecKind::kProgram;
  c.suffix[1] = ".BAT";
  c.kind[1] = ExecKind::kScript;
  c.suffix[2] = ".bat";
  c.kind[2] = ExecKind::kScript;
  c.count = 3;
  return c;
}

// Tries the candidates of name below prefix ("" or a directory with its
// slash). Notes files that exist but cannot be run.
bool TryIn(std::string_view prefix, std::string_view name, const Candidates& c, ExecTarget* target,
           bool* seen_unrunnable) {
  for (int i = 0; i < c.count; ++i) {
    std::string path;
    path.reserve(prefix.size() + name.size() + c.suffix[i].size());
    path.append(prefix).append(name).append(c.suffix[i]);
    if (path.size() > c.max_path) continue;
    const Found found = Examine(path, c.kind[i]);
    if (found == Found::kRunnable) {
      target->path = std::move(path);
      target->kind = c.kind[i];
      return true;
    }
    if (found == Found::kNotRunnable) *seen_unrunnable = true;
  }
  return false;
}

bool IsDirectory(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The lookup both callers share, over the candidates they try.
int LookUp(std::string_view name, const Candidates& candidates, ExecTarget* target) {
  const size_t slash = name.rfind('/');
  bool seen_unrunnable = false;
  if (slash != std::string_view::npos) {
    if (IsDirectory(std::string(name))) return kExecNoFileName;
    if (TryIn("", name, candidates, target, &seen_unrunnable)) return 0;
    return seen_unrunnable ? kExecNotRunnable : kExecNotFound;
  }
  const bool found = ForEachPathDirectory([&](std::string_view entry) {
    std::string directory(entry);
    if (directory.back() != '/') directory.push_back('/');
    return TryIn(directory, name, candidates, target, &seen_unrunnable);
  });
  if (found) return 0;
  return seen_unrunnable ? kExecNotRunnable : kExecNotFound;
}

std::string_view FileNameOf(std::string_view name) {
  const size_t slash = name.rfind('/');
  return slash == std::string_view::npos ? name : name.substr(slash + 1);
}

bool IsNoFileName(std::string_view file_name) { return file_name.empty() || file_name == "." || file_name == ".."; }

}  // namespace

int LookUpExecTarget(std::string_view name, ExecTarget* target) {
  const std::string_view file_name = FileNameOf(name);
  if (IsNoFileName(file_name)) return kExecNoFileName;
  return LookUp(name, CandidatesFor(file_name), target);
}

bool FindProgram(const char* program, char* out, size_t size) {
  if (program == nullptr || program[0] == '\0' || size == 0) {
    errno = ENOENT;
    return false;
  }
  if (std::strchr(program, '/') != nullptr && std::strlen(program) >= size) {
    errno = ENAMETOOLONG;
    return false;
  }
  ExecTarget target;
  // A name ending in a directory is one that cannot be run, as execve says.
  int result = kExecNoFileName;
  if (!IsNoFileName(FileNameOf(program))) {
    Candidates candidates = ProgramOnly();
    candidates.max_path = size - 1;
    result = LookUp(program, candidates, &target);
  }
  if (result == 0) {
    std::memcpy(out, target.path.c_str(), target.path.size() + 1);
    return true;
  }
  out[0] = '\0';
  errno = result == kExecNotFound ? ENOENT : EACCES;
  return false;
}

bool FindInterpreter(Interpreter* interpreter) {
  interpreter->options.clear();
  const char* comspec = std::getenv("COMSPEC");
  if (comspec != nullptr) {
    std::string_view text(comspec);
    const size_t start = text.find_first_not_of(" \t");
    text = start == std::string_view::npos ? std::string_view() : text.substr(start);
    const size_t end = text.find_first_of(" \t");
    const std::string_view name = text.substr(0, end);
    ExecTarget target;
    if (!name.empty() && LookUpExecTarget(name, &target) == 0 && target.kind == ExecKind::kProgram) {
      interpreter->path = target.path;
      if (end != std::string_view::npos) {
        interpreter->options = SplitAtBlanks(text.substr(end).substr(0, kMaxInterpreterOptions));
      }
      return true;
    }
  }
  ExecTarget shell;
  if (LookUpExecTarget(kPosixShell, &shell) != 0) return false;
  interpreter->path = shell.path;
  return true;
}

}  // namespace door
