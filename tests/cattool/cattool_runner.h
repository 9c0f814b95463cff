// Runs build/murantix-catalogue as a child in a directory, with standard
// input fed from a string and its output and errors collected. Every wait
// has a deadline; a child still running then is killed.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace cattool_test {

struct ToolResult {
  int code = -1;  // exit status; -1 when it was killed or did not end in time
  std::string out, err;
};

class ToolProcess {
 public:
  ToolProcess() = default;
  ToolProcess(const ToolProcess&) = delete;
  ToolProcess& operator=(const ToolProcess&) = delete;
  ~ToolProcess();

  // Starts the tool (or argv[0] itself when program is given) in dir.
  bool Start(const std::string& dir, const std::vector<std::string>& args, const std::string& input = "",
             const std::string& program = "");
  // Collects the output until the child ends or ms pass.
  ToolResult Finish(int ms);
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  int out_ = -1, err_ = -1;
};

ToolResult RunCatalogueTool(const std::string& dir, const std::vector<std::string>& args,
                            const std::string& input = "", int ms = 20000);
// Runs a program found in PATH; its exit status, or -1.
int RunProgram(const std::string& dir, const std::vector<std::string>& argv, int ms);

// Waits until /proc/locks shows a request blocked on the file at path
// (another process waiting for the lock this one holds); false after ms.
bool WaitForLockWaiter(const std::string& path, int ms);

}  // namespace cattool_test
