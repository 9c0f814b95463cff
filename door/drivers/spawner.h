// Starting a child program and waiting for it to end. Tests put their own in
// place to play a child without starting one.
#pragma once

namespace door {

// Where one of the child's standard descriptors comes from: a descriptor of
// the door's, or one of these.
inline constexpr int kChildInherit = -1;  // the door's own descriptor of that number
inline constexpr int kChildNull = -2;     // /dev/null

struct ChildStdio {
  int in = kChildInherit;
  int out = kChildInherit;
  int err = kChildInherit;
};

// How a child ended, with a signal told apart from an exit status.
struct ChildEnd {
  enum class Kind { kNotStarted, kExited, kSignaled };
  Kind kind = Kind::kNotStarted;
  int value = 0;  // the exit status, the signal number, or the errno of the failed start
};

class Spawner {
 public:
  virtual ~Spawner() = default;
  // Runs the program at path with argv (argv[0] its name, nullptr at the end)
  // and envp (nullptr: the door's environment), and waits for it. Returns its
  // exit status, 128 plus the signal number when a signal ended it, or -1
  // with errno set when it could not be started.
  virtual int Run(const char* path, char* const argv[], char* const envp[], const ChildStdio& stdio) = 0;
  // Runs the program as Run does and tells how it ended. The default is built
  // on Run: -1 is a failed start, every other result an exit status.
  virtual ChildEnd RunToEnd(const char* path, char* const argv[], char* const envp[], const ChildStdio& stdio);
};

// The real one: posix_spawn and waitpid. The child starts with default
// signal dispositions and an empty signal mask; the door ignores the
// terminal's interrupt and quit keys while it waits, as system() does, so a
// Ctrl-C meant for the child does not end the door.
class SystemSpawner final : public Spawner {
 public:
  int Run(const char* path, char* const argv[], char* const envp[], const ChildStdio& stdio) override;
  ChildEnd RunToEnd(const char* path, char* const argv[], char* const envp[], const ChildStdio& stdio) override;
};

}  // namespace door
