// Test doubles for every driver of the door kit, installed before each test:
// a loopback line, the screen model, a scripted keyboard, a hand-driven clock
// and a process whose exit throws, so a test sees the exit code.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "door/drivers/drivers.h"
#include "door/drivers/loopback_line.h"
#include "door/session/kernel.h"
#include "door/session/od_control.h"
#include "door/session/od_session.h"
#include "door/terminal/od_terminal.h"

namespace door_test {

// Thrown by TestProcess::Exit.
struct ExitCalled {
  int code;
};

class TestProcess final : public door::Process {
 public:
  [[noreturn]] void Exit(int code) override { throw ExitCalled{code}; }
  void AtExit(void (*fn)()) override {
    at_exit = fn;
    ++at_exit_registrations;
  }
  // An end signal as the test plays it: the number noted and the descriptor
  // that wakes a wait.
  int EndSignal() const override { return end_signal; }
  int EndSignalFd() const override { return end_signal_fd; }
  void ClearEndSignalFd() override { ++end_signal_clears; }
  void (*at_exit)() = nullptr;
  int at_exit_registrations = 0;
  int end_signal = 0;
  int end_signal_fd = -1;
  int end_signal_clears = 0;
};

class DoorTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Starts a local session (od_init with local_login set), then makes it look
  // like a remote caller at bps (0 stays local) with the given terminal.
  void StartSession(uint32_t bps = 38400, bool ansi = true, bool avatar = false, bool rip = false);
  // Bytes the door has sent since the last call (the line is pumped first).
  std::string Sent();
  // Text of one row of the local screen (absolute row), trailing blanks kept.
  std::string ScreenRow(int row) const;
  // Runs f and returns the exit code it ended the program with, or -1.
  template <typename F>
  int ExitCode(F&& f) {
    try {
      f();
    } catch (const ExitCalled& e) {
      return e.code;
    }
    return -1;
  }

  door::LoopbackLine line;
  door::LocalScreen screen;
  door::ScriptedKeyboard keyboard;
  door::TestClock clock;
  TestProcess process;
};

// Makes a fresh temporary directory and removes it (with its contents) when
// the object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }
  // Writes a file below the directory.
  void Write(const std::string& name, const std::string& content) const;
  std::string Read(const std::string& name) const;

 private:
  std::string path_;
  bool made_ = false;
};

// Saves an environment variable and puts it back when it goes.
class SavedVariable {
 public:
  explicit SavedVariable(const char* name);
  ~SavedVariable();
  SavedVariable(const SavedVariable&) = delete;
  SavedVariable& operator=(const SavedVariable&) = delete;

 private:
  const char* name_;
  bool had_value_ = false;
  std::string value_;
};

// Escapes bytes for readable test failures: ESC as \e, other control bytes as \xNN.
std::string Printable(const std::string& bytes);

// The names in a directory, without "." and "..", sorted; empty when it cannot be read.
std::vector<std::string> DirectoryEntries(const std::string& path);

}  // namespace door_test
