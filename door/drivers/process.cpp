// The real process driver: exit, the exit-time clean-up and the end signals' handler and pipe.
#include "door/drivers/process.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>

namespace door {
namespace {

constexpr int kEndSignals[] = {SIGTERM, SIGHUP, SIGINT};

volatile sig_atomic_t g_end_signal = 0;
// The pipe the handler writes to; both ends non-blocking and close-on-exec.
volatile sig_atomic_t g_wake_write = -1;
int g_wake_read = -1;
bool g_catching = false;

// Only notes the signal: whatever the door is doing (a catalogue rewrite, a
// drop file being written) runs to its end before the call is ended.
void OnEndSignal(int sig) {
  const int saved_errno = errno;
  if (g_end_signal == 0) g_end_signal = sig;
  const int fd = g_wake_write;
  if (fd >= 0) {
    const char byte = 1;
    const ssize_t ignored = write(fd, &byte, 1);  // a full pipe wakes the wait already
    (void)ignored;
  }
  errno = saved_errno;
}

void OpenWakePipe() {
  int fds[2];
  if (pipe2(fds, O_NONBLOCK | O_CLOEXEC) != 0) return;
  g_wake_read = fds[0];
  g_wake_write = fds[1];
}

void CatchUnlessIgnored(int sig) {
  struct sigaction old {};
  if (sigaction(sig, nullptr, &old) != 0) return;
  if ((old.sa_flags & SA_SIGINFO) == 0 && old.sa_handler == SIG_IGN) return;
  struct sigaction action {};
  action.sa_handler = OnEndSignal;
  sigemptyset(&action.sa_mask);
  for (int other : kEndSignals) sigaddset(&action.sa_mask, other);
  // Interrupted system calls carry on: a signal is no failure of the
  // operation it arrived in.
  action.sa_flags = SA_RESTART;
  sigaction(sig, &action, nullptr);
}

}  // namespace

void SystemProcess::Exit(int code) { std::exit(code); }

void SystemProcess::AtExit(void (*fn)()) { std::atexit(fn); }

void SystemProcess::CatchEndSignals() {
  if (g_catching) return;
  g_catching = true;
  OpenWakePipe();
  for (int sig : kEndSignals) CatchUnlessIgnored(sig);
}

int SystemProcess::EndSignal() const { return g_end_signal; }

int SystemProcess::EndSignalFd() const { return g_wake_read; }

void SystemProcess::ClearEndSignalFd() {
  if (g_wake_read < 0) return;
  char bytes[64];
  while (read(g_wake_read, bytes, sizeof bytes) > 0) {
  }
}

}  // namespace door
