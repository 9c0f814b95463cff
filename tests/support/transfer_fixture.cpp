/*
 * Sets up the place a transfer test runs in and plays the child program it starts. SetUp builds on
 * the gallery fixture, enters the art directory, points the spawner driver at the fake child and
 * opens the log, noting its length so that LogSinceStart can leave out what came before.
 * Afterwards a test can look at the recorded commands and directories, the new part of the log and
 * the TMP names left behind.
 */
#include "support/transfer_fixture.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>

namespace door_test {

// A missing argument is noted as an empty command, so commands and directories stay in step, one
// entry of each per call. Status is read after the action has run, so the action may still choose
// it.
int FakeChild::Run(const char*, char* const argv[], char* const[], const door::ChildStdio&) {
  std::string command;
  if (argv[0] != nullptr && argv[1] != nullptr && argv[2] != nullptr) command = argv[2];
  commands.push_back(command);
  directories.push_back(CurrentDirectory());
  if (during) during();
  return status;
}

void TransferTest::SetUp() {
  GalleryTest::SetUp();
  unsetenv("COMSPEC");
  art = dir / "art";
  ASSERT_TRUE(mkdir(art.c_str(), 0755) == 0 || errno == EEXIST);
  ASSERT_EQ(chdir(art.c_str()), 0);
  std::snprintf(szAnsiDir, sizeof szAnsiDir, "%s", art.c_str());
  // The tables name programs in made-up places; they count as installed.
  ArchiverProgramInstalled = [](const char*) { return true; };
  door::drivers().spawner = &child;
  OpenLog();
  logStart = dir.Read("murantix.log").size();
}

void TransferTest::TearDown() {
  GalleryTest::TearDown();
}

std::string TransferTest::LogSinceStart() const { return dir.Read("murantix.log").substr(logStart); }

std::vector<std::string> TransferTest::TransferDirectoriesLeft() const {
  std::vector<std::string> names;
  DIR* d = opendir(art.c_str());
  if (d == nullptr) return names;
  while (const dirent* e = readdir(d)) {
    if (std::string(e->d_name).rfind("TMP", 0) == 0) names.emplace_back(e->d_name);
  }
  closedir(d);
  // readdir gives names in no set order; sorting lets a test compare the list as it stands.
  std::sort(names.begin(), names.end());
  return names;
}

std::string CurrentDirectory() {
  char buffer[PATH_MAX];
  return getcwd(buffer, sizeof buffer) != nullptr ? buffer : "";
}

void TransferTest::SetArchivers(const std::vector<std::pair<std::string, std::string>>& rows) {
  nNumberArchivers = static_cast<int16_t>(rows.size());
  for (size_t i = 0; i < rows.size(); ++i) {
    std::snprintf(szArchiveID[i], sizeof szArchiveID[i], "%s", rows[i].first.c_str());
    std::snprintf(szArchivePath[i], sizeof szArchivePath[i], "%s", rows[i].second.c_str());
  }
}

void TransferTest::SetProtocols(const std::vector<std::pair<std::string, std::string>>& rows) {
  nNumberProtocols = static_cast<int16_t>(rows.size());
  for (size_t i = 0; i < rows.size(); ++i) {
    std::snprintf(szProtocolID[i], sizeof szProtocolID[i], "%s", rows[i].first.c_str());
    std::snprintf(szProtocolPath[i], sizeof szProtocolPath[i], "%s", rows[i].second.c_str());
  }
}

}  // namespace door_test
