// A door test for the file transfers: the home directory in the test's
// directory, an art directory "art" below it made current, the activity log
// open, the transfer state reset, and a child-program driver that plays the
// protocol program.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app/mx_comm.h"
#include "support/gallery_fixture.h"

namespace door_test {

// The current directory's full path.
std::string CurrentDirectory();

// Plays a child program: notes its command line (the interpreter's third
// argument) and the directory it ran in, runs the test's action, returns the
// status the test chose.
class FakeChild final : public door::Spawner {
 public:
  int Run(const char* path, char* const argv[], char* const envp[], const door::ChildStdio& stdio) override;
  std::vector<std::string> commands;
  std::vector<std::string> directories;
  std::function<void()> during;
  int status = 0;
};

class TransferTest : public GalleryTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The log so far, as stored (CR LF line ends), from after the session header.
  std::string LogSinceStart() const;
  // Names in the art directory starting with "TMP".
  std::vector<std::string> TransferDirectoriesLeft() const;
  // Sets the archiver or protocol table.
  static void SetArchivers(const std::vector<std::pair<std::string, std::string>>& rows);
  static void SetProtocols(const std::vector<std::pair<std::string, std::string>>& rows);

  std::string art;  // full path of the art directory
  FakeChild child;
  size_t logStart = 0;
};

}  // namespace door_test
