// The real spawner: posix_spawn, waiting through a pidfd, stopping a child with its group.
#include "door/drivers/spawner.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <mutex>
#include <utility>

extern char** environ;

namespace door {
namespace {

// Ignores SIGQUIT, and with the interrupt key SIGINT, for its lifetime and
// puts the old actions back. Children may overlap (the catalogue tool renders
// side by side from several threads), so each signal is ignored from the
// first holder on and its old action comes back only when the last goes; the
// actions saved and put back are those from before the first.
class InterruptsIgnored {
 public:
  explicit InterruptsIgnored(bool interrupt) : interrupt_(interrupt) {
    std::lock_guard<std::mutex> hold(Shared().mutex);
    if (interrupt_) Ignore(&Shared().interrupt);
    Ignore(&Shared().quit);
  }
  ~InterruptsIgnored() {
    std::lock_guard<std::mutex> hold(Shared().mutex);
    if (interrupt_) Restore(&Shared().interrupt);
    Restore(&Shared().quit);
  }
  InterruptsIgnored(const InterruptsIgnored&) = delete;
  InterruptsIgnored& operator=(const InterruptsIgnored&) = delete;

 private:
  struct Held {
    int sig;
    int holders = 0;
    struct sigaction old {};
  };
  struct State {
    std::mutex mutex;
    Held interrupt{SIGINT};
    Held quit{SIGQUIT};
  };
  static State& Shared() {
    static State state;
    return state;
  }
  static void Ignore(Held* held) {
    if (held->holders++ != 0) return;
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(held->sig, &ignore, &held->old);
  }
  static void Restore(Held* held) {
    if (--held->holders == 0) sigaction(held->sig, &held->old, nullptr);
  }

  bool interrupt_;
};

// The spawn's file actions and attributes, destroyed however Run ends.
struct SpawnSetup {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  int copies[3] = {-1, -1, -1};
  SpawnSetup() {
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    for (int fd : copies) {
      if (fd >= 0) close(fd);
    }
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;
};

// Arranges child descriptor `target` from `source`. Sources are first copied
// above the standard numbers (close-on-exec), so that setting up one target
// cannot overwrite the source of another.
int ArrangeDescriptor(SpawnSetup* setup, int target, int source) {
  if (source == kChildInherit) return 0;
  if (source == kChildNull) {
    return posix_spawn_file_actions_addopen(&setup->actions, target, "/dev/null",
                                            target == STDIN_FILENO ? O_RDONLY : O_WRONLY, 0);
  }
  int copy = fcntl(source, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
  if (copy < 0) return errno;
  setup->copies[target] = copy;
  return posix_spawn_file_actions_adddup2(&setup->actions, copy, target);
}

int SetUpChild(SpawnSetup* setup, const ChildStdio& stdio) {
  const int sources[3] = {stdio.in, stdio.out, stdio.err};
  for (int target = 0; target < 3; ++target) {
    int error = ArrangeDescriptor(setup, target, sources[target]);
    if (error != 0) return error;
  }
  sigset_t defaults;
  sigemptyset(&defaults);
  for (int sig : {SIGINT, SIGQUIT, SIGPIPE, SIGTERM, SIGHUP}) sigaddset(&defaults, sig);
  sigset_t empty;
  sigemptyset(&empty);
  int error = posix_spawnattr_setsigdefault(&setup->attributes, &defaults);
  if (error == 0) error = posix_spawnattr_setsigmask(&setup->attributes, &empty);
  int flags = POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK;
  if (!stdio.shares_terminal) flags |= POSIX_SPAWN_SETSID;
  if (error == 0) error = posix_spawnattr_setflags(&setup->attributes, static_cast<short>(flags));
  return error;
}

ChildEnd EndFromStatus(int status) {
  if (WIFEXITED(status)) return ChildEnd{ChildEnd::Kind::kExited, WEXITSTATUS(status)};
  if (WIFSIGNALED(status)) return ChildEnd{ChildEnd::Kind::kSignaled, WTERMSIG(status)};
  return ChildEnd{ChildEnd::Kind::kNotStarted, ECHILD};
}

ChildEnd WaitForChild(pid_t pid) {
  int status = 0;
  for (;;) {
    if (waitpid(pid, &status, 0) == pid) break;
    if (errno != EINTR) return ChildEnd{ChildEnd::Kind::kNotStarted, errno};
  }
  return EndFromStatus(status);
}

// Starts the child; 0 or the error number of the failed start.
int SpawnChild(pid_t* pid, const char* path, char* const argv[], char* const envp[], const ChildStdio& stdio) {
  if (path == nullptr || argv == nullptr) return EINVAL;
  SpawnSetup setup;
  const int error = SetUpChild(&setup, stdio);
  if (error != 0) return error;
  return posix_spawn(pid, path, &setup.actions, &setup.attributes, argv, envp != nullptr ? envp : environ);
}

// A child that had ended before Start returned, or never started.
class FinishedChild final : public RunningChild {
 public:
  explicit FinishedChild(ChildEnd end) : end_(end) {}
  int EndFd() const override { return -1; }
  bool Ended(ChildEnd* end) override {
    *end = end_;
    return true;
  }

 private:
  ChildEnd end_;
};

// A real child process. It is reaped at the latest when this is destroyed.
class ProcessChild final : public RunningChild {
 public:
  ProcessChild(std::unique_ptr<InterruptsIgnored> ignored, pid_t pid, bool leads_group)
      : ignored_(std::move(ignored)), pid_(pid), pidfd_(OpenPidfd(pid)), leads_group_(leads_group) {}
  ~ProcessChild() override {
    if (!reaped_) WaitForChild(pid_);
    if (pidfd_ >= 0) close(pidfd_);
  }
  ProcessChild(const ProcessChild&) = delete;
  ProcessChild& operator=(const ProcessChild&) = delete;

  int EndFd() const override { return reaped_ ? -1 : pidfd_; }
  bool Ended(ChildEnd* end) override {
    if (!reaped_) Reap();
    if (reaped_) *end = end_;
    return reaped_;
  }

  // Until the child is reaped its process group keeps its number, even when
  // the child itself has ended: the signals cannot reach a stranger.
  ChildEnd Stop(int grace_ms) override {
    if (!reaped_) {
      SignalGroup(SIGTERM);
      WaitUntilEnded(grace_ms);
      SignalGroup(SIGKILL);
      end_ = WaitForChild(pid_);
      reaped_ = true;
    }
    return end_;
  }

 private:
  // How often a child is asked whether it ended where the system has no
  // pidfd to wait on.
  static constexpr int kAskMillis = 50;

  static int OpenPidfd(pid_t pid) {
#ifdef SYS_pidfd_open
    const long fd = syscall(SYS_pidfd_open, pid, 0);
    if (fd >= 0) {
      fcntl(static_cast<int>(fd), F_SETFD, FD_CLOEXEC);
      return static_cast<int>(fd);
    }
#else
    (void)pid;
#endif
    return -1;
  }

  void SignalGroup(int sig) const { kill(leads_group_ ? -pid_ : pid_, sig); }

  // True once the child has ended (not reaped: its group id stays taken).
  bool HasEnded() const {
    siginfo_t info{};
    return waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid_;
  }

  // Waits at most ms for the child to end, without reaping it.
  void WaitUntilEnded(int ms) const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
      if (HasEnded()) return;
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
      if (left <= 0) return;
      pollfd end{pidfd_, POLLIN, 0};
      const int timeout = static_cast<int>(pidfd_ >= 0 ? left : std::min<int64_t>(left, kAskMillis));
      poll(pidfd_ >= 0 ? &end : nullptr, pidfd_ >= 0 ? 1 : 0, timeout);
    }
  }

  void Reap() {
    int status = 0;
    pid_t got;
    do {
      got = waitpid(pid_, &status, WNOHANG);
    } while (got < 0 && errno == EINTR);
    if (got == 0) return;
    end_ = got == pid_ ? EndFromStatus(status) : ChildEnd{ChildEnd::Kind::kNotStarted, errno};
    reaped_ = true;
  }

  std::unique_ptr<InterruptsIgnored> ignored_;
  pid_t pid_;
  int pidfd_;
  bool leads_group_;
  bool reaped_ = false;
  ChildEnd end_{};
};

}  // namespace

int ExitStatusOf(const ChildEnd& end) {
  switch (end.kind) {
    case ChildEnd::Kind::kExited:
      return end.value;
    case ChildEnd::Kind::kSignaled:
      return 128 + end.value;
    case ChildEnd::Kind::kNotStarted:
      break;
  }
  errno = end.value;
  return -1;
}

ChildEnd RunningChild::Stop(int /*grace_ms*/) {
  ChildEnd end;
  Ended(&end);
  return end;
}

std::unique_ptr<RunningChild> Spawner::Start(const char* path, char* const argv[], char* const envp[],
                                             const ChildStdio& stdio) {
  return std::make_unique<FinishedChild>(RunToEnd(path, argv, envp, stdio));
}

ChildEnd Spawner::RunToEnd(const char* path, char* const argv[], char* const envp[], const ChildStdio& stdio) {
  const int result = Run(path, argv, envp, stdio);
  if (result == -1) return ChildEnd{ChildEnd::Kind::kNotStarted, errno};
  return ChildEnd{ChildEnd::Kind::kExited, result};
}

int SystemSpawner::Run(const char* path, char* const argv[], char* const envp[], const ChildStdio& stdio) {
  return ExitStatusOf(RunToEnd(path, argv, envp, stdio));
}

ChildEnd SystemSpawner::RunToEnd(const char* path, char* const argv[], char* const envp[],
                                 const ChildStdio& stdio) {
  InterruptsIgnored ignored(stdio.shares_terminal);
  pid_t pid = -1;
  const int error = SpawnChild(&pid, path, argv, envp, stdio);
  if (error != 0) return ChildEnd{ChildEnd::Kind::kNotStarted, error};
  return WaitForChild(pid);
}

std::unique_ptr<RunningChild> SystemSpawner::Start(const char* path, char* const argv[], char* const envp[],
                                                   const ChildStdio& stdio) {
  // Interrupts are ignored from before the start, as RunToEnd does, and the
  // child object keeps them ignored until it is done with.
  auto ignored = std::make_unique<InterruptsIgnored>(stdio.shares_terminal);
  pid_t pid = -1;
  const int error = SpawnChild(&pid, path, argv, envp, stdio);
  if (error != 0) return std::make_unique<FinishedChild>(ChildEnd{ChildEnd::Kind::kNotStarted, error});
  return std::make_unique<ProcessChild>(std::move(ignored), pid, !stdio.shares_terminal);
}

}  // namespace door
