// The door tests' fixture: the doubles of door/testing installed before each
// test, and small helpers for temporary directories and environment variables.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "door/drivers/drivers.h"
#include "door/record/od_control.h"
#include "door/session/kernel.h"
#include "door/session/od_session.h"
#include "door/terminal/od_terminal.h"
#include "door/testing/door_doubles.h"

namespace door_test {

using door::ExitCalled;
using door::TestProcess;

// Every driver replaced by its double before each test, the kit reset
// before and after.
class DoorTest : public ::testing::Test, protected door::DoorDoubles {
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
