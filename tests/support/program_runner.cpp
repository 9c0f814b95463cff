/*
 * Forks a program with its descriptors wired to ptys, sockets or pipes and gathers what it writes
 * in one buffer per stream. A ProgramRun needs its streams and keys descriptor set first, then
 * Start, then the waits. Its waits all go through Pump, which alternates between reaping the child
 * and reading its streams until a condition holds, the child ends or the deadline passes. Output
 * is read only during such a wait, so a child that fills a pipe stalls until the next one. The
 * free functions build on this to start common set-ups, replay the buffers as screens and report
 * steps as test results.
 */
#include "support/program_runner.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utmp.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "support/door_fixture.h"

namespace program_test {

namespace {

using Clock = std::chrono::steady_clock;

// The child's descriptors above this are closed, and descriptors being moved
// into place are parked above it first so no move overwrites another.
constexpr int kHighestChildFd = 1024;
constexpr int kParkingFd = 512;
// How often a wait looks whether the child has ended.
constexpr int kReapIntervalMs = 20;

// The pointers lead into args, so args must outlive the result and stay unchanged. The closing
// null marks the end of the list for exec.
std::vector<char*> Argv(std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  return argv;
}

// Leaves -1 behind, so a second call does nothing and cannot close another descriptor that has
// since been given the same number.
void CloseIfOpen(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

// In the forked child: descriptors in place, everything else closed. Only
// calls that are safe between fork and exec.
[[noreturn]] void RunChild(const ChildSetup& setup, char* const* argv) {
  // Start ignores SIGPIPE in the parent, and an ignored signal stays ignored across exec; without
  // this the program would run with it ignored too.
  signal(SIGPIPE, SIG_DFL);
  if (setup.terminal >= 0) {
    // login_tty starts a new session, makes the slave its controlling terminal and puts it on 0, 1
    // and 2.
    if (login_tty(setup.terminal) != 0) _exit(126);
  } else {
    setsid();  // no controlling terminal
  }
  int parked[16];
  const size_t n = std::min<size_t>(setup.fds.size(), 16);
  // With the pairs {0, 5} and {1, 0}, a direct dup2 of 5 onto 0 would replace descriptor 0 before
  // it was copied to 1. The copies at 512 and above keep both sources until every move is done.
  for (size_t i = 0; i < n; ++i) parked[i] = fcntl(setup.fds[i].second, F_DUPFD, kParkingFd);
  for (size_t i = 0; i < n; ++i) {
    if (parked[i] < 0 || dup2(parked[i], setup.fds[i].first) < 0) _exit(126);
  }
  auto given = [&](int fd) {
    for (size_t i = 0; i < n; ++i) {
      if (setup.fds[i].first == fd) return true;
    }
    return false;
  };
  if (setup.terminal < 0) {
    for (int fd = 0; fd <= 2; ++fd) {
      if (given(fd)) continue;
      // open returns the lowest free number, which may be fd itself if that was closed. It is then
      // already in place and must not be closed again.
      int null_fd = open("/dev/null", O_RDWR);
      if (null_fd != fd) {
        dup2(null_fd, fd);
        close(null_fd);
      }
    }
  }
  // This also drops the parked copies and the parent's ends that came along with the fork. A child
  // that kept the writing end of its own input pipe would never see end of file on it.
  for (int fd = 3; fd < kHighestChildFd; ++fd) {
    if (!given(fd)) close(fd);
  }
  // The directory changes before the exec, so a relative program path is looked up from setup.dir.
  // Exit code 126 stands for a failed set-up, 127 for a failed exec.
  if (chdir(setup.dir.c_str()) != 0) _exit(126);
  execv(argv[0], argv);
  _exit(127);
}

// In the forked child of RunTool.
[[noreturn]] void RunToolChild(const std::string& dir, int line_fd, char* const* argv) {
  signal(SIGPIPE, SIG_DFL);
  setsid();
  const int null_fd = open("/dev/null", O_RDWR);
  const int in_out = line_fd >= 0 ? line_fd : null_fd;
  if (null_fd < 0 || dup2(in_out, 0) < 0 || dup2(in_out, 1) < 0 || dup2(null_fd, 2) < 0) _exit(126);
  for (int fd = 3; fd < kHighestChildFd; ++fd) close(fd);
  if (chdir(dir.c_str()) != 0) _exit(126);
  // Unlike execv in RunChild, this searches PATH when the name has no slash.
  execvp(argv[0], argv);
  _exit(127);
}

}  // namespace

int RunTool(const std::vector<std::string>& argv, const std::string& dir, int line_fd, int ms) {
  // The argument list is built before the fork, so the child has no memory to allocate.
  std::vector<std::string> args = argv;
  std::vector<char*> child_argv = Argv(args);
  const pid_t pid = fork();
  if (pid < 0) return 256;
  if (pid == 0) RunToolChild(dir, line_fd, child_argv.data());
  const auto deadline = Clock::now() + std::chrono::milliseconds(ms);
  int status = 0;
  for (;;) {
    // WNOHANG keeps the loop in charge of the deadline; a blocking wait could outlast it. The
    // price is that an end may be noticed about 20 ms late.
    const pid_t got = waitpid(pid, &status, WNOHANG);
    if (got == pid) break;
    if (got < 0 && errno != EINTR) return 256;
    if (Clock::now() >= deadline) {
      kill(pid, SIGKILL);
      // SIGKILL cannot be caught, so this blocking wait is expected to be short; it collects the
      // child, which would otherwise stay a zombie.
      while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
      return -1;
    }
    poll(nullptr, 0, kReapIntervalMs);
  }
  // 256 lies outside the 0 to 255 of a real exit code, so a death by signal cannot be mistaken for
  // one.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 256;
}

std::string PlainText(const std::string& raw) {
  std::string out;
  for (size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] != '\x1b') {
      out += raw[i];
      continue;
    }
    if (i + 1 < raw.size() && raw[i + 1] == '[') {
      // Skips to the final byte, '@' to '~'. For ESC [1;31mHi, i stops on the m, the outer loop
      // steps past it and "Hi" remains. A sequence cut off at the end of the buffer is dropped
      // whole.
      i += 2;
      while (i < raw.size() && !(raw[i] >= '@' && raw[i] <= '~')) ++i;
    } else {
      ++i;
    }
  }
  return out;
}

std::string DoorSys(const std::string& bps, const std::string& security) {
  const std::string lines[52] = {
      "COM1:", bps, "8", "2", bps, "Y", "N", "Y", "Y", "Ada Wexler", "Tacoma, WA", "253-555-0147",
      "253-555-0147", "", security, "212", "03/01/24", "2700", "45", "GR", "24", "N", "1,2,3", "1", "12/31/99",
      "7", "Z", "12", "40", "0", "999999", "06/14/89", "C:\\GAP\\MAIN", "C:\\GAP\\GEN", "Dana Reyes", "Pixel",
      "04:00", "Y", "N", "Y", "7", "0", "02/27/24", "14:30", "21:05", "999", "0", "1024", "4096",
      "Likes RIP art", "3", "19"};
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

ProgramRun::~ProgramRun() {
  if (pid_ > 0 && !exited_) Kill();
  for (int& fd : streams_) {
    // On a pty or socket the keys go out through the caller stream's own descriptor. Forgetting it
    // here keeps the last line from closing the same number twice.
    if (fd == keys_fd_) keys_fd_ = -1;
    CloseIfOpen(fd);
  }
  CloseIfOpen(keys_fd_);
}

void ProgramRun::Start(const ChildSetup& setup) {
  // A caller that writes to a door that has gone gets an error, not a signal.
  signal(SIGPIPE, SIG_IGN);
  std::vector<std::string> args = setup.args;
  args.insert(args.begin(), program_);
  std::vector<char*> argv = Argv(args);
  // A failed fork leaves pid_ at -1, so started() is false. A failed exec does not show here: the
  // run counts as started and then ends with 127.
  pid_ = fork();
  if (pid_ == 0) RunChild(setup, argv.data());
}

int ProgramRun::ExitCode() const {
  if (!exited_ || !WIFEXITED(status_)) return -1;
  return WEXITSTATUS(status_);
}

namespace {
// A write may take only part of the bytes, so the rest is offered again. On a blocking descriptor
// this waits for room, and no output is read meanwhile. False can mean that some bytes did go out.
bool WriteAll(int fd, const std::string& bytes) {
  if (fd < 0) return false;
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}
}  // namespace

bool ProgramRun::Send(const std::string& keys) { return WriteAll(keys_fd_, keys); }

bool ProgramRun::SendConsole(const std::string& keys) { return WriteAll(streams_[kConsole], keys); }

// Where keys and output share a descriptor (pty, socket), the caller stream ends with it. With
// pipes the output can still be read afterwards.
void ProgramRun::CloseKeys() {
  for (int& fd : streams_) {
    if (fd == keys_fd_) fd = -1;
  }
  CloseIfOpen(keys_fd_);
}

void ProgramRun::ShutdownKeys() {
  // The door sees end of file while its output keeps coming. On a pipe or pty, shutdown fails and
  // changes nothing.
  if (keys_fd_ >= 0) shutdown(keys_fd_, SHUT_WR);
}

void ProgramRun::Kill() {
  // Once the child has been reaped its pid may belong to another process, so no signal may be sent
  // after that.
  if (pid_ <= 0 || exited_) return;
  kill(pid_, SIGKILL);
  Reap(true);
}

void ProgramRun::KillGroup() {
  if (pid_ <= 0 || exited_) return;
  // The child leads a session of its own, so its group is its pid.
  kill(-pid_, SIGKILL);
  // The group exists only after the child has started its session; this reaches a child that has
  // not got that far.
  kill(pid_, SIGKILL);
  Reap(true);
}

void ProgramRun::Reap(bool block) {
  if (pid_ <= 0 || exited_) return;
  pid_t got;
  do {
    got = waitpid(pid_, &status_, block ? 0 : WNOHANG);
  } while (got < 0 && errno == EINTR);
  // With WNOHANG, waitpid returns 0 while the child runs, and exited_ stays false.
  if (got == pid_) exited_ = true;
}

void ProgramRun::ReadAvailable(int timeout_ms) {
  pollfd fds[kStreams];
  int index[kStreams];
  int count = 0;
  for (int i = 0; i < kStreams; ++i) {
    if (streams_[i] < 0 || unread_[i]) continue;
    fds[count] = pollfd{streams_[i], POLLIN, 0};
    // Maps a poll slot back to its stream: if only kStderr (2) is open, slot 0 has index 2.
    index[count++] = i;
  }
  if (count == 0) {
    // Nothing to read: only the child's end is awaited.
    if (timeout_ms > 0) poll(nullptr, 0, timeout_ms);
    return;
  }
  if (poll(fds, static_cast<nfds_t>(count), timeout_ms) <= 0) return;
  for (int k = 0; k < count; ++k) {
    // A hang-up or error without data counts as well: only the read below shows the end and closes
    // the stream.
    if (fds[k].revents == 0) continue;
    char buffer[4096];
    ssize_t n = read(fds[k].fd, buffer, sizeof buffer);
    if (n > 0) {
      buffers_[index[k]].append(buffer, static_cast<size_t>(n));
    } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
      // End of file, or EIO from a pty master whose slave is gone.
      int& fd = streams_[index[k]];
      if (fd == keys_fd_) keys_fd_ = -1;
      CloseIfOpen(fd);
    }
  }
}

template <typename Done>
bool ProgramRun::Pump(int ms, Done done) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    // Asked before the deadline is looked at, so a condition that already holds succeeds even with
    // ms at 0.
    if (done()) return true;
    Reap(false);
    if (exited_) {
      // What the program wrote before it ended: read until nothing more comes.
      for (int i = 0; i < 100; ++i) {
        // End of file is no usable sign here, as a process the program left behind may hold the
        // stream open. The first round that adds no bytes ends the reading, and 100 rounds are the
        // limit if such a process keeps writing.
        const size_t before = BufferedBytes();
        ReadAvailable(10);
        if (BufferedBytes() == before) break;
      }
      return done();
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return done();
    // Waits in slices of at most 20 ms, so the end of a silent child is noticed long before a
    // distant deadline.
    ReadAvailable(static_cast<int>(std::min<long long>(left, kReapIntervalMs)));
  }
}

bool ProgramRun::WaitForBytes(const std::string& bytes, int ms) {
  return Pump(ms, [&] { return buffers_[kCaller].find(bytes) != std::string::npos; });
}

bool ProgramRun::WaitForBytesFrom(size_t offset, const std::string& bytes, int ms) {
  return Pump(ms, [&] {
    const std::string& out = buffers_[kCaller];
    return offset <= out.size() && out.find(bytes, offset) != std::string::npos;
  });
}

int ProgramRun::RunOnCallerSide(const std::vector<std::string>& argv, const std::string& dir, int ms) {
  // The run keeps the descriptor. Bytes the tool leaves unread on the line go into the buffer at
  // the next wait.
  if (streams_[kCaller] < 0) return 256;
  return RunTool(argv, dir, streams_[kCaller], ms);
}

bool ProgramRun::WaitForTexts(const std::vector<std::string>& texts, int ms) {
  return Pump(ms, [&] {
    // The texts may stand anywhere and in any order, but all must be there. Cursor moves are
    // removed, not turned into blanks, so words placed by them run together.
    const std::string plain = text();
    for (const std::string& t : texts) {
      if (plain.find(t) == std::string::npos) return false;
    }
    return true;
  });
}

bool ProgramRun::WaitForWords(const std::vector<std::string>& texts, int ms) {
  auto without_blanks = [](std::string t) {
    t.erase(std::remove(t.begin(), t.end(), ' '), t.end());
    return t;
  };
  return Pump(ms, [&] {
    const std::string plain = without_blanks(text());
    for (const std::string& t : texts) {
      if (plain.find(without_blanks(t)) == std::string::npos) return false;
    }
    return true;
  });
}

size_t ProgramRun::BufferedBytes() const {
  size_t total = 0;
  for (const std::string& b : buffers_) total += b.size();
  return total;
}

bool ProgramRun::WaitUntil(const std::function<bool()>& done, int ms) { return Pump(ms, done); }

bool ProgramRun::WaitForExit(int ms) {
  // Pump itself sets exited_ through Reap and then reads what is left. After Kill it is already
  // set, so Pump returns at once without reading.
  Pump(ms, [this] { return exited_; });
  return exited_;
}

PtyRun::PtyRun(const std::string& dir, std::vector<std::string> args) : PtyRun(dir, std::move(args), MURANTIX_BINARY) {}

PtyRun::PtyRun(const std::string& dir, std::vector<std::string> args, const std::string& program) {
  SetProgram(program);
  winsize size{25, 80, 0, 0};
  int master = -1;
  if (openpty(&master, &slave_, nullptr, nullptr, &size) != 0) return;
  // The modes have to be taken before Start, as the program may change them as soon as it runs.
  tcgetattr(slave_, &before_);
  SetStream(kCaller, master);
  SetKeysFd(master);
  // slave_ stays open here so its modes can be read after the program has ended. The master
  // therefore sees no hang-up, and the end is noticed by reaping.
  Start(ChildSetup{dir, std::move(args), {}, slave_});
}

PtyRun::~PtyRun() {
  Kill();
  CloseIfOpen(slave_);
}

namespace {
bool SameModes(int fd, const termios& before) {
  termios after{};
  if (tcgetattr(fd, &after) != 0) return false;
  // Compares field by field, since a memcmp of whole structures would include any padding.
  return before.c_iflag == after.c_iflag && before.c_oflag == after.c_oflag && before.c_cflag == after.c_cflag &&
         before.c_lflag == after.c_lflag && std::memcmp(before.c_cc, after.c_cc, sizeof after.c_cc) == 0;
}
}  // namespace

bool PtyRun::TermiosUnchanged() { return SameModes(slave_, before_); }

bool StartOnStdio(ProgramRun& run, Transport transport, const std::string& dir, std::vector<std::string> args,
                  int* pty_slave) {
  int err[2];
  if (pipe(err) != 0) return false;
  run.SetStream(ProgramRun::kStderr, err[0]);
  if (transport == Transport::kPty) {
    int master = -1;
    int slave = -1;
    if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) return false;
    if (pty_slave != nullptr) *pty_slave = slave;
    run.SetStream(ProgramRun::kCaller, master);
    run.SetKeysFd(master);
    // The slave becomes 0, 1 and 2; errors then go to the caller's side too.
    run.Start(ChildSetup{dir, std::move(args), {}, slave});
    // With no copy left here, the master reports a hang-up once the door's side has closed.
    if (pty_slave == nullptr) close(slave);
  } else if (transport == Transport::kSocketPair) {
    int sv[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, sv) != 0) return false;
    run.SetStream(ProgramRun::kCaller, sv[0]);
    run.SetKeysFd(sv[0]);
    run.Start(ChildSetup{dir, std::move(args), {{0, sv[1]}, {1, sv[1]}, {2, err[1]}}, -1});
    close(sv[1]);
  } else {
    int to_door[2], from_door[2];
    if (pipe(to_door) != 0 || pipe(from_door) != 0) return false;
    run.SetStream(ProgramRun::kCaller, from_door[0]);
    run.SetKeysFd(to_door[1]);
    run.Start(ChildSetup{dir, std::move(args), {{0, to_door[0]}, {1, from_door[1]}, {2, err[1]}}, -1});
    close(to_door[0]);
    close(from_door[1]);
  }
  // While a writing end is open here, kStderr can never reach end of file; the same goes for the
  // child's ends closed above.
  close(err[1]);
  return run.started();
}

SysopConsole::SysopConsole() {
  winsize size{25, 80, 0, 0};
  if (openpty(&master_, &slave_, nullptr, nullptr, &size) != 0) return;
  tcgetattr(slave_, &before_);
  // ptsname returns a buffer that a later call may overwrite, so the name is copied. If the pty
  // could not be opened, device_ stays empty and ok() is false.
  if (const char* name = ptsname(master_)) device_ = name;
}

bool SysopConsole::TermiosUnchanged() const { return SameModes(slave_, before_); }

SysopConsole::~SysopConsole() {
  CloseIfOpen(master_);
  CloseIfOpen(slave_);
}

void SysopConsole::Attach(ProgramRun& run) {
  run.SetStream(ProgramRun::kConsole, master_);
  // The run now owns the master; without this both destructors would close it.
  master_ = -1;
}

PipeResult RunWithPipes(const std::string& dir, std::vector<std::string> args, int ms) {
  PipeResult result;
  int out_pipe[2], err_pipe[2];
  if (pipe(out_pipe) != 0) return result;
  if (pipe(err_pipe) != 0) {
    close(out_pipe[0]);
    close(out_pipe[1]);
    return result;
  }
  ProgramRun run;
  run.SetStream(ProgramRun::kStdout, out_pipe[0]);
  run.SetStream(ProgramRun::kStderr, err_pipe[0]);
  // Descriptor 0 is not in the list, so RunChild puts /dev/null there.
  run.Start(ChildSetup{dir, std::move(args), {{1, out_pipe[1]}, {2, err_pipe[1]}}, -1});
  close(out_pipe[1]);
  close(err_pipe[1]);
  if (!run.WaitForExit(ms)) {
    result.timed_out = true;
    run.Kill();
  }
  // This is the raw wait status, to be taken apart with WIFEXITED and its kin. After a timeout the
  // output holds only what was read before the kill.
  result.status = run.status();
  result.out = run.output(ProgramRun::kStdout);
  result.err = run.output(ProgramRun::kStderr);
  return result;
}

std::string ToolsDirectory(const std::string& dir) {
  // The longest program path a configuration row can hold.
  constexpr size_t kMaxProgramPath = 79;
  const std::string tools = std::string(MURANTIX_SOURCE_DIR) + "/scripts";
  // "/mx-protocol" has 12 characters, so a directory path of up to 67 fits into the 79.
  if ((tools + "/mx-protocol").size() <= kMaxProgramPath) return tools;
  const std::string link = dir + "/tools";
  if (symlink(tools.c_str(), link.c_str()) != 0) return tools;
  return link;
}

::testing::AssertionResult AfterBytes(ProgramRun& run, size_t offset, const std::string& bytes,
                                      const std::string& keys, int ms) {
  using door_test::Printable;
  if (!run.WaitForBytesFrom(offset, bytes, ms)) {
    return ::testing::AssertionFailure() << "no \"" << Printable(bytes) << "\" in "
                                         << Printable(run.output().substr(std::min(offset, run.output().size())))
                                         << "\nerrors: " << run.output(ProgramRun::kStderr);
  }
  if (!run.Send(keys)) return ::testing::AssertionFailure() << "the line would not take " << Printable(keys);
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult ReachMainMenu(ProgramRun& run) {
  using door_test::Printable;
  if (!run.started()) return ::testing::AssertionFailure() << "the door did not start";
  if (!run.WaitForTexts({"Rip  Ansi  Quit"}, kStepMs)) {
    return ::testing::AssertionFailure() << "no terminal question in " << Printable(run.output())
                                         << "\nerrors: " << run.output(ProgramRun::kStderr);
  }
  if (!run.Send("a")) return ::testing::AssertionFailure() << "the line took no key";
  if (!run.WaitForBytes(kMainMenuMark, kStepMs)) {
    return ::testing::AssertionFailure() << "no main menu in " << Printable(run.output());
  }
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult QuitFromMainMenu(ProgramRun& run, size_t offset) {
  // Take offset from the output size before the step that brings the menu back; an earlier showing
  // of the title would otherwise match at once, and the q would go out too soon.
  const ::testing::AssertionResult quit = AfterBytes(run, offset, kMainMenuMark, "q", kStepMs);
  if (!quit) return quit;
  if (!run.WaitForExit(kStepMs)) return ::testing::AssertionFailure() << "still running after the quit";
  if (!WIFEXITED(run.status())) return ::testing::AssertionFailure() << "ended by signal " << WTERMSIG(run.status());
  if (WEXITSTATUS(run.status()) != 0) {
    return ::testing::AssertionFailure() << "ended with " << WEXITSTATUS(run.status())
                                         << "; errors: " << run.output(ProgramRun::kStderr);
  }
  return ::testing::AssertionSuccess();
}

door_test::CallerScreen ScreenOf(const std::string& bytes) {
  door_test::CallerScreen screen;
  screen.Apply(bytes, false);
  return screen;
}

door_test::CallerScreen MirrorOf(const std::string& bytes, const std::string& up_to) {
  static const std::string kHandBack = "\x1b[0m\x1b[?25h\x1b[?7h";
  door_test::CallerScreen screen;
  screen.utf8 = true;
  // Before the hand-back has come this is npos, and substr then takes the whole stream, so a
  // running mirror can be looked at too.
  size_t end = bytes.find(kHandBack);
  if (!up_to.empty()) end = std::min(end, bytes.find(up_to) + up_to.size());
  screen.Apply(bytes.substr(0, end), false);
  return screen;
}

std::string Dump(const door_test::CallerScreen& screen) {
  std::string out;
  for (int r = 1; r <= 25; ++r) {
    char label[8];
    std::snprintf(label, sizeof label, "%2d|", r);
    out += label + door_test::Printable(screen.Row(r)) + "|\n";
  }
  return out;
}

door_test::CallerScreen Caller::Console() const { return MirrorOf(run_.output(ProgramRun::kConsole)); }

bool Caller::WaitScreen(const std::function<bool(const door_test::CallerScreen&)>& shows, int ms) {
  // Each check replays the whole stream into a new screen. A picture that is drawn and overwritten
  // between two checks is never seen.
  return run_.WaitUntil([&] { return shows(Screen()); }, ms);
}

bool Caller::WaitConsole(const std::function<bool(const door_test::CallerScreen&)>& shows, int ms) {
  return run_.WaitUntil([&] { return shows(Console()); }, ms);
}

bool Caller::WaitTextSince(size_t offset, const std::string& text, int ms) {
  // offset must not exceed the present output size, or substr throws. It should also not fall
  // inside a control sequence, whose remainder would then count as text.
  return run_.WaitUntil([&] { return TextSince(offset).find(text) != std::string::npos; }, ms);
}

}  // namespace program_test
