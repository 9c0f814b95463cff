#include "door/drivers/spawner.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

extern char** environ;

namespace door {
namespace {

// Ignores SIGINT and SIGQUIT for its lifetime and puts the old actions back.
class InterruptsIgnored {
 public:
  InterruptsIgnored() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGINT, &ignore, &old_int_);
    sigaction(SIGQUIT, &ignore, &old_quit_);
  }
  ~InterruptsIgnored() {
    sigaction(SIGINT, &old_int_, nullptr);
    sigaction(SIGQUIT, &old_quit_, nullptr);
  }
  InterruptsIgnored(const InterruptsIgnored&) = delete;
  InterruptsIgnored& operator=(const InterruptsIgnored&) = delete;

 private:
  struct sigaction old_int_ {};
  struct sigaction old_quit_ {};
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
  sigaddset(&defaults, SIGINT);
  sigaddset(&defaults, SIGQUIT);
  sigaddset(&defaults, SIGPIPE);
  sigset_t empty;
  sigemptyset(&empty);
  int error = posix_spawnattr_setsigdefault(&setup->attributes, &defaults);
  if (error == 0) error = posix_spawnattr_setsigmask(&setup->attributes, &empty);
  if (error == 0) {
    error = posix_spawnattr_setflags(&setup->attributes,
                                     static_cast<short>(POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK));
  }
  return error;
}

ChildEnd WaitForChild(pid_t pid) {
  int status = 0;
  for (;;) {
    if (waitpid(pid, &status, 0) == pid) break;
    if (errno != EINTR) return ChildEnd{ChildEnd::Kind::kNotStarted, errno};
  }
  if (WIFEXITED(status)) return ChildEnd{ChildEnd::Kind::kExited, WEXITSTATUS(status)};
  if (WIFSIGNALED(status)) return ChildEnd{ChildEnd::Kind::kSignaled, WTERMSIG(status)};
  return ChildEnd{ChildEnd::Kind::kNotStarted, ECHILD};
}

}  // namespace

ChildEnd Spawner::RunToEnd(const char* path, char* const argv[], char* const envp[], const ChildStdio& stdio) {
  const int result = Run(path, argv, envp, stdio);
  if (result == -1) return ChildEnd{ChildEnd::Kind::kNotStarted, errno};
  return ChildEnd{ChildEnd::Kind::kExited, result};
}

int SystemSpawner::Run(const char* path, char* const argv[], char* const envp[], const ChildStdio& stdio) {
  const ChildEnd end = RunToEnd(path, argv, envp, stdio);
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

ChildEnd SystemSpawner::RunToEnd(const char* path, char* const argv[], char* const envp[],
                                 const ChildStdio& stdio) {
  if (path == nullptr || argv == nullptr) return ChildEnd{ChildEnd::Kind::kNotStarted, EINVAL};
  SpawnSetup setup;
  int error = SetUpChild(&setup, stdio);
  if (error != 0) return ChildEnd{ChildEnd::Kind::kNotStarted, error};
  InterruptsIgnored ignored;
  pid_t pid = -1;
  error = posix_spawn(&pid, path, &setup.actions, &setup.attributes, argv, envp != nullptr ? envp : environ);
  if (error != 0) return ChildEnd{ChildEnd::Kind::kNotStarted, error};
  return WaitForChild(pid);
}

}  // namespace door
