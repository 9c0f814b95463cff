// Raw mode for the sysop's terminal and the guard that gives the terminal its
// mode back however the process ends. The signal handlers use only
// async-signal-safe calls (tcsetattr, fcntl, write, sigaction, raise).
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>

#include "door/drivers/console.h"
#include "door/drivers/terminal_mode.h"

namespace door {
namespace {

// Attributes reset, cursor shown, autowrap on.
constexpr char kResetBytes[] = "\x1b[0m\x1b[?25h\x1b[?7h";

constexpr int kFatalSignals[] = {SIGINT,  SIGTERM, SIGHUP, SIGQUIT, SIGSEGV,
                                 SIGBUS,  SIGFPE,  SIGILL, SIGABRT};

volatile sig_atomic_t g_active = 0;  // the terminal is in raw mode
int g_fd = -1;
termios g_saved{};
termios g_raw{};
volatile sig_atomic_t g_flags_fd = -1;  // descriptor the keyboard made non-blocking
volatile sig_atomic_t g_flags = 0;      // its flags before that
volatile sig_atomic_t g_resumes = 0;
bool g_guard_installed = false;

void Publish() { std::atomic_signal_fence(std::memory_order_seq_cst); }

void IgnoreResult(ssize_t) {}

// Puts the saved mode and descriptor flags back; safe in a signal handler.
void RestoreNow() {
  if (!g_active) return;
  g_active = 0;
  Publish();
  tcsetattr(g_fd, TCSANOW, &g_saved);
  if (g_flags_fd == g_fd) fcntl(g_fd, F_SETFL, static_cast<int>(g_flags));
  IgnoreResult(write(g_fd, kResetBytes, sizeof kResetBytes - 1));
}

// Raw mode again after a stop; safe in a signal handler.
void ReenterNow() {
  g_active = 1;
  Publish();
  tcsetattr(g_fd, TCSANOW, &g_raw);
  if (g_flags_fd == g_fd) fcntl(g_fd, F_SETFL, static_cast<int>(g_flags) | O_NONBLOCK);
}

void SetDisposition(int sig, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = handler == SIG_DFL ? 0 : SA_RESTART;
  sigaction(sig, &action, nullptr);
}

// Delivers sig again with its default action (ends or stops the process).
void RaiseDefault(int sig) {
  SetDisposition(sig, SIG_DFL);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, sig);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  raise(sig);
}

void OnFatalSignal(int sig) {
  RestoreNow();
  RaiseDefault(sig);
}

void OnStop(int sig) {
  int saved_errno = errno;
  bool was_active = g_active;
  RestoreNow();
  RaiseDefault(sig);  // stops here until continued
  SetDisposition(sig, OnStop);
  if (was_active) ReenterNow();
  errno = saved_errno;
}

void OnContinue(int) {
  int saved_errno = errno;
  if (g_active) tcsetattr(g_fd, TCSANOW, &g_raw);
  g_resumes = g_resumes + 1;
  errno = saved_errno;
}

// Installs handler unless the signal already has a handler or is ignored
// (a program started under nohup keeps ignoring SIGHUP).
void GuardSignal(int sig, void (*handler)(int)) {
  struct sigaction old {};
  if (sigaction(sig, nullptr, &old) != 0) return;
  if ((old.sa_flags & SA_SIGINFO) != 0 || old.sa_handler != SIG_DFL) return;
  SetDisposition(sig, handler);
}

void RestoreAtExit() { RestoreTerminalMode(); }

void InstallGuard() {
  if (g_guard_installed) return;
  g_guard_installed = true;
  std::atexit(RestoreAtExit);
  for (int sig : kFatalSignals) GuardSignal(sig, OnFatalSignal);
  GuardSignal(SIGTSTP, OnStop);
  GuardSignal(SIGCONT, OnContinue);
}

termios MakeRaw(termios t) {
  t.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
  t.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
  t.c_cflag |= CS8;
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  return t;
}

}  // namespace

bool EnterRawMode(int fd) {
  if (!isatty(fd)) return false;
  if (g_active && g_fd == fd) return true;
  RestoreNow();
  termios original{};
  if (tcgetattr(fd, &original) != 0) return false;
  g_saved = original;
  g_raw = MakeRaw(original);
  g_fd = fd;
  InstallGuard();
  ReenterNow();
  termios now{};
  if (tcgetattr(fd, &now) != 0 || (now.c_lflag & ICANON) != 0) {
    RestoreNow();
    return false;
  }
  return true;
}

void RestoreTerminalMode() { RestoreNow(); }

void RememberDescriptorFlags(int fd, int flags) {
  g_flags_fd = -1;
  Publish();
  g_flags = flags;
  Publish();
  g_flags_fd = fd;
}

unsigned TerminalResumeCount() { return static_cast<unsigned>(g_resumes); }

}  // namespace door
