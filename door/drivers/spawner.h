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
  // The child stays in the door's session and process group, on its
  // controlling terminal (the sysop's interactive shell). Otherwise it leads
  // a session of its own, so that it and whatever it starts can be ended as
  // one process group, and no terminal stops it for reading.
  bool shares_terminal = false;
};

// How a child ended, with a signal told apart from an exit status.
struct ChildEnd {
  enum class Kind { kNotStarted, kExited, kSignaled };
  Kind kind = Kind::kNotStarted;
  int value = 0;  // the exit status, the signal number, or the errno of the failed start
};

// How long a child that is being stopped gets after SIGTERM before SIGKILL.
inline constexpr int kChildStopGraceMillis = 2000;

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
  // Ends the child and every process of its group: SIGTERM to the group;
  // once the child has ended, or grace_ms have passed, SIGKILL to what is
  // left of the group; then the child is reaped. Returns how it ended. A
  // child that has ended already is only asked how.
  virtual ChildEnd Stop(int grace_ms);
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
};

// The real one: posix_spawn and waitpid. The child starts with default
// signal dispositions and an empty signal mask. While it runs the door
// ignores the terminal's quit key, and for a child that shares its terminal
// the interrupt key too, as system() does, so a Ctrl-C meant for the sysop's
// shell does not end the door.
class SystemSpawner final : public Spawner {
 public:
  int Run(const char* path, char* const argv[], char* const envp[], const ChildStdio& stdio) override;
  ChildEnd RunToEnd(const char* path, char* const argv[], char* const envp[], const ChildStdio& stdio) override;
  // The child is watched through a pidfd where the system has them; the
  // terminal's interrupt keys stay ignored until the child has ended.
  std::unique_ptr<RunningChild> Start(const char* path, char* const argv[], char* const envp[],
                                      const ChildStdio& stdio) override;
};

}  // namespace door
