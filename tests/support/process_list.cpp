#include "support/process_list.h"

#include <dirent.h>
#include <poll.h>
#include <sys/syscall.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

namespace door_test {

namespace {

struct ProcessStatus {
  pid_t pid = 0;
  char state = 0;
  pid_t ppid = 0;
  pid_t pgid = 0;
};

// /proc/PID/stat, or empty when it cannot be read (the process is gone).
std::string ReadStat(const char* pid) {
  const std::string path = std::string("/proc/") + pid + "/stat";
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return "";
  char buffer[1024];
  const ssize_t got = read(fd, buffer, sizeof buffer);
  close(fd);
  return got > 0 ? std::string(buffer, static_cast<size_t>(got)) : "";
}

// Every process in /proc, as far as its status could be read.
std::vector<ProcessStatus> Processes() {
  std::vector<ProcessStatus> found;
  DIR* proc = opendir("/proc");
  if (proc == nullptr) return found;
  constexpr int kMaxEntries = 1 << 20;
  for (int seen = 0; seen < kMaxEntries; ++seen) {
    const dirent* entry = readdir(proc);
    if (entry == nullptr) break;
    char* end = nullptr;
    const long pid = std::strtol(entry->d_name, &end, 10);
    if (pid <= 0 || *end != '\0') continue;
    // Read with plain calls: a process that ends meanwhile makes the read
    // fail (ESRCH), which a stream would throw for.
    const std::string text = ReadStat(entry->d_name);
    // pid (comm) state ppid pgrp ...: the name may hold blanks and brackets.
    const size_t close_bracket = text.rfind(')');
    if (close_bracket == std::string::npos) continue;
    std::istringstream fields(text.substr(close_bracket + 1));
    ProcessStatus status;
    status.pid = static_cast<pid_t>(pid);
    long ppid = 0, pgid = 0;
    if (!(fields >> status.state >> ppid >> pgid)) continue;
    status.ppid = static_cast<pid_t>(ppid);
    status.pgid = static_cast<pid_t>(pgid);
    found.push_back(status);
  }
  closedir(proc);
  return found;
}

bool Alive(const ProcessStatus& status) { return status.state != 'Z' && status.state != 'X'; }

}  // namespace

std::vector<pid_t> LiveProcessesOfGroup(pid_t pgid) {
  std::vector<pid_t> live;
  for (const ProcessStatus& status : Processes()) {
    if (status.pgid == pgid && Alive(status)) live.push_back(status.pid);
  }
  return live;
}

std::vector<pid_t> ProcessesOfGroupLeftAfter(pid_t pgid, int ms) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  for (const pid_t pid : LiveProcessesOfGroup(pgid)) {
    // A pidfd becomes readable when its process ends, whoever its parent is.
    const int fd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    if (fd < 0) continue;  // gone already
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    pollfd end{fd, POLLIN, 0};
    poll(&end, 1, static_cast<int>(std::max<int64_t>(0, left.count())));
    close(fd);
  }
  return LiveProcessesOfGroup(pgid);
}

pid_t ChildGroupOf(pid_t parent) {
  for (const ProcessStatus& status : Processes()) {
    if (status.ppid == parent && Alive(status)) return status.pgid;
  }
  return -1;
}

}  // namespace door_test
