// Starting a child program and waiting for it to end. Tests put their own in
// place to play a child without starting one.
#pragma once

#include <memory>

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

// The exit status Spawner::Run gives for a child that ended this way: the
// status, 128 plus the signal number, or -1 with errno set for a failed start.
int ExitStatusOf(const ChildEnd& end);

// A child started by Spawner::Start, running while the door does other work.
class RunningChild {
 public:
  virtual ~RunningChild() = default;
  // A descriptor that polls readable once the child has ended; -1 when there
  // is none, and then Ended is to be asked now and then.
  virtual int EndFd() const = 0;
  // True once the child has ended, with how it ended in *end. Never blocks.
  virtual bool Ended(ChildEnd* end) = 0;
  // Sends signal to the child, or to its whole process group when it was
  // started by StartGroup; nothing once it has been reaped.
  virtual void Signal(int /*signal*/) {}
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
  // Starts the program and returns while it runs; never null. A failed start
  // gives a child that has ended already (kNotStarted). The default runs the
  // program to its end through RunToEnd before it returns.
  virtual std::unique_ptr<RunningChild> Start(const char* path, char* const argv[], char* const envp[],
                                              const ChildStdio& stdio);
  // Starts the program as Start does, as the leader of a process group of
  // its own, so that a signal reaches whatever it starts in turn. The child
  // must not need the terminal: it is not in its foreground group. The
  // default is Start.
  virtual std::unique_ptr<RunningChild> StartGroup(const char* path, char* const argv[], char* const envp[],
                                                   const ChildStdio& stdio);
};

// The real one: posix_spawn and waitpid. The child starts with default
// signal dispositions and an empty signal mask; the door ignores the
// terminal's interrupt and quit keys while it waits, as system() does, so a
// Ctrl-C meant for the child does not end the door.
class SystemSpawner final : public Spawner {
 public:
  int Run(const char* path, char* const argv[], char* const envp[], const ChildStdio& stdio) override;
  ChildEnd RunToEnd(const char* path, char* const argv[], char* const envp[], const ChildStdio& stdio) override;
  // The child is watched through a pidfd where the system has them; the
  // terminal's interrupt keys stay ignored until the child has ended.
  std::unique_ptr<RunningChild> Start(const char* path, char* const argv[], char* const envp[],
                                      const ChildStdio& stdio) override;
  std::unique_ptr<RunningChild> StartGroup(const char* path, char* const argv[], char* const envp[],
                                           const ChildStdio& stdio) override;
};

}  // namespace door
