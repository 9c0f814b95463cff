// Running child programs inside the door kit: the lookup of a program and the
// suspension of the session around a child.
#pragma once

#include <cstddef>

namespace door {

// The command interpreter when COMSPEC names none.
inline constexpr const char* kPosixShell = "/bin/sh";

// What a child is to the session.
enum class ChildKind {
  kProgram,     // the caller's time runs on; the child gets the caller's line
  kSysopShell,  // the time is not charged; the child gets the sysop's console
};

// Finds program: a name with '/' as given, otherwise in the directories of
// PATH. Writes the path to run into out. False with errno ENOENT when nothing
// was found, EACCES when only files that cannot be run were.
bool FindProgram(const char* program, char* out, size_t size);

// Runs program with the session suspended (screen, directory, line and
// console given to the child and taken back, time accounted). The child's
// exit status, or -1 with errno set when it could not be run.
int RunChild(ChildKind kind, const char* program, char* const argv[], char* const envp[]);

}  // namespace door
