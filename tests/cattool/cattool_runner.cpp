/*
 * Runs a program as a child process with its standard streams on pipes and returns its exit code
 * and output. Start() forks and writes the whole input; Finish() then gathers both outputs until
 * they end or the time is up, and must follow a Start() that returned true. Between the two calls
 * a test can act while the child runs, for instance wait until it blocks on a lock.
 */
#include "cattool/cattool_runner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <sstream>

namespace cattool_test {
namespace {

using Clock = std::chrono::steady_clock;

void CloseIfOpen(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

// Never negative, because poll() takes a negative timeout as waiting forever.
int MillisLeft(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

// Leaves through _exit, so a child that fails to start does not run the parent's exit handlers or
// flush its buffers a second time.
[[noreturn]] void RunChild(const std::string& dir, const std::vector<std::string>& args, int in, int out, int err,
                           const std::string& program) {
  if (chdir(dir.c_str()) != 0) _exit(127);
  // The copies made by dup2 lack the close-on-exec flag, so the program keeps just these three
  // ends of the pipes.
  dup2(in, 0);
  dup2(out, 1);
  dup2(err, 2);
  std::vector<std::string> words = args;
  const bool tool = program.empty();
  if (tool) words.insert(words.begin(), MURANTIX_CATALOGUE_BINARY);
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  if (tool) {
    execv(argv[0], argv.data());
  } else {
    execvp(argv[0], argv.data());
  }
  _exit(127);
}

}  // namespace

ToolProcess::~ToolProcess() {
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  CloseIfOpen(out_);
  CloseIfOpen(err_);
}

bool ToolProcess::Start(const std::string& dir, const std::vector<std::string>& args, const std::string& input,
                        const std::string& program) {
  signal(SIGPIPE, SIG_IGN);
  int in[2], out[2], err[2];
  if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) return false;
  pid_ = fork();
  if (pid_ == 0) RunChild(dir, args, in[0], out[1], err[1], program);
  // The parent must give up the child's ends, or its reads would never see the end of the output.
  close(in[0]);
  close(out[1]);
  close(err[1]);
  out_ = out[0];
  err_ = err[0];
  // The inputs are small: the pipe takes them whole.
  size_t done = 0;
  while (done < input.size()) {
    const ssize_t put = write(in[1], input.data() + done, input.size() - done);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) break;
    done += static_cast<size_t>(put);
  }
  // Tells the child that its input is complete.
  close(in[1]);
  return pid_ > 0;
}

ToolResult ToolProcess::Finish(int ms) {
  ToolResult result;
  const auto deadline = Clock::now() + std::chrono::milliseconds(ms);
  while ((out_ >= 0 || err_ >= 0) && MillisLeft(deadline) > 0) {
    // poll() skips a descriptor of -1, so a stream that has ended needs no special case.
    pollfd fds[2] = {{out_, POLLIN, 0}, {err_, POLLIN, 0}};
    if (poll(fds, 2, MillisLeft(deadline)) <= 0) continue;
    int* streams[2] = {&out_, &err_};
    std::string* texts[2] = {&result.out, &result.err};
    for (int i = 0; i < 2; ++i) {
      if (fds[i].revents == 0) continue;
      char chunk[4096];
      const ssize_t got = read(*streams[i], chunk, sizeof chunk);
      if (got > 0) {
        texts[i]->append(chunk, static_cast<size_t>(got));
      } else if (got == 0 || errno != EINTR) {
        CloseIfOpen(*streams[i]);
      }
    }
  }
  if (out_ >= 0 || err_ >= 0) kill(pid_, SIGKILL);
  int status = 0;
  // The code is set only for a normal exit with both streams read to the end; after a timeout or a
  // signal it keeps its initial value.
  if (waitpid(pid_, &status, 0) == pid_ && WIFEXITED(status) && out_ < 0 && err_ < 0) {
    result.code = WEXITSTATUS(status);
  }
  // The child is reaped, so the destructor must not signal this number again.
  pid_ = -1;
  CloseIfOpen(out_);
  CloseIfOpen(err_);
  return result;
}

ToolResult RunCatalogueTool(const std::string& dir, const std::vector<std::string>& args, const std::string& input,
                            int ms) {
  ToolProcess process;
  if (!process.Start(dir, args, input)) return {};
  return process.Finish(ms);
}

int RunProgram(const std::string& dir, const std::vector<std::string>& argv, int ms) {
  ToolProcess process;
  if (argv.empty() || !process.Start(dir, argv, "", argv[0])) return -1;
  return process.Finish(ms).code;
}

bool WaitForLockWaiter(const std::string& path, int ms) {
  struct stat status {};
  if (stat(path.c_str(), &status) != 0) return false;
  // The kernel lists a lock's file as major:minor:inode. With the colon and blank around it, 471
  // does not match 4711 or 1471. A waiting process is marked by "->".
  const std::string inode = ":" + std::to_string(status.st_ino) + " ";
  const auto deadline = Clock::now() + std::chrono::milliseconds(ms);
  do {
    std::ifstream locks("/proc/locks");
    for (std::string line; std::getline(locks, line);) {
      if (line.find("->") != std::string::npos && line.find(inode) != std::string::npos) return true;
    }
    poll(nullptr, 0, 5);  // another process's progress, not time, is awaited
  } while (MillisLeft(deadline) > 0);
  return false;
}

}  // namespace cattool_test
