// The launcher of archivers behind do_exec: the program lookup, the command
// tail with its redirections, and the results above 255.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "door/drivers/console.h"

namespace door {

// do_exec results that are no exit status of the child.
inline constexpr int kExecSignalBase = 256;     // plus the number of the signal that ended the child
inline constexpr int kExecNotFound = 512;       // no such program
inline constexpr int kExecNoFileName = 513;     // a directory, or nothing after the last slash
inline constexpr int kExecNotRunnable = 514;    // found, but not a program that can be run
inline constexpr int kExecNoInterpreter = 515;  // a script, or no name, and no command interpreter
inline constexpr int kExecRedirection = 516;    // a redirection without a file, or its file cannot be opened
inline constexpr int kExecStartFailed = 517;    // the system refused to start it (memory, limits)

// What a name is to the launcher.
enum class ExecKind {
  kProgram,  // run directly
  kScript,   // a ".BAT" file: run through the command interpreter
};

struct ExecTarget {
  std::string path;
  ExecKind kind = ExecKind::kProgram;
};

// Finds the program of a (non-empty) name: with a '/' where it says, else in
// the directories of PATH. A name with an extension must exist as written; one
// without is tried as written, then with ".BAT" and ".bat". 0 when found, else
// kExecNotFound, kExecNoFileName or kExecNotRunnable.
int LookUpExecTarget(std::string_view name, ExecTarget* target);

// The command interpreter: the first word of COMSPEC when that names a
// program, with the words after it as its options; otherwise /bin/sh.
struct Interpreter {
  std::string path;
  std::vector<std::string> options;
};
bool FindInterpreter(Interpreter* interpreter);

// The words of text between blanks (spaces and tabs).
std::vector<std::string> SplitAtBlanks(std::string_view text);

// A command tail split at blanks, with "<file", "< file", ">file", "> file"
// and ">>file" taken out as redirections (the last of each kind counts).
struct CommandTail {
  std::vector<std::string> words;
  std::string input;   // empty: none
  std::string output;  // empty: none
  bool append = false;
};
// False when a redirection has no file name.
bool ParseCommandTail(std::string_view tail, CommandTail* parsed);

struct ExecWatch;

// do_exec with the console's descriptors given: the child's standard output
// and error go to console.out_fd, or to /dev/null when it is -1. While the
// child runs the call is watched; when it ends, the child is stopped with its
// process group and *call_ended (when given) is set. With a watch the child
// also runs under it (see exec_watch.h).
int LaunchProgram(const char* program, const char* arguments, char* const environment[], const ConsoleFds& console,
                  const ExecWatch* watch = nullptr, bool* call_ended = nullptr);

}  // namespace door
