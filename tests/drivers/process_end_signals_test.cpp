// The real process driver's end signals, in a child process of their own
// (they change the signal actions of the whole process): SIGTERM, SIGHUP and
// SIGINT are noted, the first one kept, and wake a poll on the descriptor
// until it is emptied; a signal that was ignored at the start stays ignored.
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>

#include "door/drivers/process.h"

namespace {

bool Readable(int fd) {
  pollfd p{fd, POLLIN, 0};
  return poll(&p, 1, 0) == 1 && (p.revents & POLLIN) != 0;
}

// Runs check in a forked child; its result is the child's exit code.
template <typename F>
int InChild(F&& check) {
  const pid_t pid = fork();
  if (pid == 0) _exit(check());
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status);
}

TEST(ProcessEndSignals, NotedNotFatalAndWakeAPoll) {
  for (int sig : {SIGTERM, SIGHUP, SIGINT}) {
    SCOPED_TRACE(sig);
    const int result = InChild([sig] {
      for (int each : {SIGTERM, SIGHUP, SIGINT}) signal(each, SIG_DFL);
      door::SystemProcess process;
      process.CatchEndSignals();
      process.CatchEndSignals();  // once is enough: a second call changes nothing
      const int fd = process.EndSignalFd();
      if (fd < 0 || process.EndSignal() != 0 || Readable(fd)) return 1;
      raise(sig);
      if (process.EndSignal() != sig || !Readable(fd)) return 2;
      raise(sig == SIGTERM ? SIGINT : SIGTERM);
      if (process.EndSignal() != sig) return 3;  // the first one counts
      process.ClearEndSignalFd();
      if (Readable(fd) || process.EndSignal() != sig) return 4;
      return 0;
    });
    EXPECT_EQ(result, 0);
  }
}

TEST(ProcessEndSignals, AnIgnoredSignalStaysIgnored) {
  const int result = InChild([] {
    signal(SIGHUP, SIG_IGN);  // started under nohup
    door::SystemProcess process;
    process.CatchEndSignals();
    struct sigaction now {};
    sigaction(SIGHUP, nullptr, &now);
    if (now.sa_handler != SIG_IGN) return 1;
    raise(SIGHUP);
    return process.EndSignal() == 0 && !Readable(process.EndSignalFd()) ? 0 : 2;
  });
  EXPECT_EQ(result, 0);
}

}  // namespace
