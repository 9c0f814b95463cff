// Runs build/murantix as a BBS or a sysop would, in a temporary directory.
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <utmp.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "support/door_fixture.h"

namespace {

using door_test::TempDir;
using Clock = std::chrono::steady_clock;

std::vector<char*> Argv(std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  return argv;
}

// Output with terminal control sequences removed, for looking for texts.
std::string PlainText(const std::string& raw) {
  std::string out;
  for (size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] != '\x1b') {
      out += raw[i];
      continue;
    }
    if (i + 1 < raw.size() && raw[i + 1] == '[') {
      i += 2;
      while (i < raw.size() && !(raw[i] >= '@' && raw[i] <= '~')) ++i;
    } else {
      ++i;
    }
  }
  return out;
}

std::vector<std::string> DirectoryEntries(const std::string& path) {
  std::vector<std::string> names;
  if (DIR* dir = opendir(path.c_str())) {
    while (dirent* e = readdir(dir)) {
      if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names.push_back(e->d_name);
    }
    closedir(dir);
  }
  return names;
}

// The program on a pseudo terminal, as a sysop starts it for a local session.
class PtyRun {
 public:
  PtyRun(const std::string& dir, std::vector<std::string> args) {
    winsize size{25, 80, 0, 0};
    if (openpty(&master_, &slave_, nullptr, nullptr, &size) != 0) return;
    tcgetattr(slave_, &before_);
    args.insert(args.begin(), MURANTIX_BINARY);
    std::vector<char*> argv = Argv(args);
    pid_ = fork();
    if (pid_ == 0) {
      close(master_);
      if (login_tty(slave_) != 0 || chdir(dir.c_str()) != 0) _exit(126);
      execv(argv[0], argv.data());
      _exit(127);
    }
  }
  ~PtyRun() {
    if (pid_ > 0 && !exited_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) close(master_);
    if (slave_ >= 0) close(slave_);
  }

  bool started() const { return pid_ > 0; }
  bool exited() const { return exited_; }
  int status() const { return status_; }
  std::string text() const { return PlainText(output_); }

  void Send(const std::string& keys) {
    if (write(master_, keys.data(), keys.size()) < 0) ADD_FAILURE() << "write to the pty failed";
  }
  // Reads output until every text is seen, the program ends, or ms pass.
  bool WaitForTexts(const std::vector<std::string>& texts, int ms) {
    return Pump(ms, [&] {
      std::string plain = text();
      for (const std::string& t : texts) {
        if (plain.find(t) == std::string::npos) return false;
      }
      return true;
    });
  }
  // True when the program ended within ms.
  bool WaitForExit(int ms) {
    Pump(ms, [] { return false; });
    return exited_;
  }
  bool TermiosUnchanged() {
    termios after{};
    tcgetattr(slave_, &after);
    return before_.c_iflag == after.c_iflag && before_.c_oflag == after.c_oflag &&
           before_.c_cflag == after.c_cflag && before_.c_lflag == after.c_lflag &&
           std::memcmp(before_.c_cc, after.c_cc, sizeof after.c_cc) == 0;
  }

 private:
  template <typename Done>
  bool Pump(int ms, Done done) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
      if (done()) return true;
      if (!exited_ && waitpid(pid_, &status_, WNOHANG) == pid_) exited_ = true;
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (left <= 0) return done();
      pollfd p{master_, POLLIN, 0};
      if (poll(&p, 1, static_cast<int>(left < 50 ? left : 50)) > 0 && (p.revents & POLLIN) != 0) {
        char buffer[4096];
        ssize_t n = read(master_, buffer, sizeof buffer);
        if (n > 0) output_.append(buffer, static_cast<size_t>(n));
      } else if (exited_) {
        return done();
      }
    }
  }

  int master_ = -1, slave_ = -1;
  pid_t pid_ = -1;
  bool exited_ = false;
  int status_ = 0;
  termios before_{};
  std::string output_;
};

struct PipeResult {
  bool timed_out = false;
  int status = 0;
  std::string out, err;
};

// The program without a terminal: standard input from /dev/null, output and
// errors into pipes. Killed when it outlives ms.
PipeResult RunWithPipes(const std::string& dir, std::vector<std::string> args, int ms) {
  PipeResult result;
  int out_pipe[2], err_pipe[2];
  if (pipe(out_pipe) != 0 || pipe(err_pipe) != 0) return result;
  args.insert(args.begin(), MURANTIX_BINARY);
  std::vector<char*> argv = Argv(args);
  pid_t pid = fork();
  if (pid == 0) {
    int null_fd = open("/dev/null", O_RDONLY);
    dup2(null_fd, 0);
    dup2(out_pipe[1], 1);
    dup2(err_pipe[1], 2);
    close(out_pipe[0]);
    close(err_pipe[0]);
    setsid();  // no controlling terminal
    if (chdir(dir.c_str()) != 0) _exit(126);
    execv(argv[0], argv.data());
    _exit(127);
  }
  close(out_pipe[1]);
  close(err_pipe[1]);
  const auto deadline = Clock::now() + std::chrono::milliseconds(ms);
  pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
  std::string* sinks[2] = {&result.out, &result.err};
  int open_pipes = 2;
  while (open_pipes > 0) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) {
      result.timed_out = true;
      kill(pid, SIGKILL);
      break;
    }
    if (poll(fds, 2, static_cast<int>(left)) <= 0) continue;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buffer[4096];
      ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        sinks[i]->append(buffer, static_cast<size_t>(n));
      } else {
        close(fds[i].fd);
        fds[i].fd = -1;
        --open_pipes;
      }
    }
  }
  for (pollfd& p : fds) {
    if (p.fd >= 0) close(p.fd);
  }
  waitpid(pid, &result.status, 0);
  return result;
}

const std::vector<std::string> kBanner = {"Murantix version 1.02",
                                          "You must have either Rip or Ansi enabled to use this program"};

TEST(Program, QuitAtTheTerminalQuestionEndsWithLevelOne) {
  for (const char* quit : {"Q", "q"}) {
    SCOPED_TRACE(quit);
    TempDir dir;
    PtyRun run(dir.path(), {});
    ASSERT_TRUE(run.started());
    if (!run.WaitForTexts(kBanner, 10000)) {
      FAIL() << "no banner:\n" << door_test::Printable(run.text());
    }
    run.Send("x1");
    EXPECT_FALSE(run.WaitForExit(500)) << "a key other than R, A or Q ended the program";
    run.Send(quit);
    ASSERT_TRUE(run.WaitForExit(5000));
    ASSERT_TRUE(WIFEXITED(run.status()));
    EXPECT_EQ(WEXITSTATUS(run.status()), 1);
    EXPECT_TRUE(DirectoryEntries(dir.path()).empty());
    EXPECT_TRUE(run.TermiosUnchanged());
  }
}

TEST(Program, HelpVersionAndBadOptions) {
  struct Case {
    std::vector<std::string> args;
    int code;
    const char* out;
    const char* err;
  } cases[] = {
      {{"--help"}, 0, "Usage: murantix", ""},
      {{"somewhere", "--version"}, 0, "Murantix version 1.02\n", ""},
      {{"--socket=abc"}, 1, "", "murantix: socket must be a descriptor number: --socket=abc"},
      {{"--connect=nohost"}, 1, "", "--connect=nohost"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.back());
    TempDir dir;
    PipeResult r = RunWithPipes(dir.path(), c.args, 10000);
    ASSERT_FALSE(r.timed_out);
    ASSERT_TRUE(WIFEXITED(r.status));
    EXPECT_EQ(WEXITSTATUS(r.status), c.code);
    EXPECT_NE(r.out.find(c.out), std::string::npos) << r.out;
    EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
    EXPECT_TRUE(DirectoryEntries(dir.path()).empty());
  }
}

// Without a terminal nobody can answer a local session: a clear message and
// the door layer's start-up error level instead of a wait for keys.
TEST(Program, LocalSessionWithoutTerminalSaysSo) {
  TempDir dir;
  PipeResult r = RunWithPipes(dir.path(), {}, 10000);
  ASSERT_FALSE(r.timed_out);
  ASSERT_TRUE(WIFEXITED(r.status)) << "ended by signal " << WTERMSIG(r.status);
  EXPECT_EQ(WEXITSTATUS(r.status), 0);
  EXPECT_EQ(r.out, "Critical Error [Door Kit]: No terminal for a local session.\n");
}

// A remote session needs a door information file.
TEST(Program, SocketThatIsNotOpenIsNoUart) {
  TempDir dir;
  dir.Write("DORINFO1.DEF",
            "Gallery BBS\r\nJo\r\nSysop\r\nCOM1\r\n38400 BAUD,N,8,1\r\n0\r\nAnn\r\nCaller\r\n"
            "Springfield\r\n1\r\n10\r\n60\r\n-1\r\n");
  PipeResult r = RunWithPipes(dir.path(), {"--socket=99", dir.path()}, 10000);
  ASSERT_FALSE(r.timed_out);
  ASSERT_TRUE(WIFEXITED(r.status));
  EXPECT_EQ(WEXITSTATUS(r.status), 0);
  EXPECT_EQ(r.out, "Critical Error [Door Kit]: No UART at specified port address.\n");
}

}  // namespace
