/*
 * Gives tests a door session on test drivers, along with helpers for files, environment variables
 * and readable output. Drivers are installed before each test and removed after it. The temporary
 * directory and the saved variable undo their changes in their destructors, so they clean up when
 * a test leaves early.
 */
#include "support/door_fixture.h"

#include <dirent.h>
#include <ftw.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace door_test {

void DoorTest::SetUp() { Install(); }

void DoorTest::TearDown() { door::RemoveSessionDrivers(); }

void DoorTest::StartSession(uint32_t bps, bool ansi, bool avatar, bool rip) {
  door::StartSessionOnDrivers(bps, ansi, avatar, rip);
  // Discards what the start of the session sent, so a test's first Sent() holds its own output.
  Sent();
}

std::string DoorTest::Sent() {
  // Pump until the queue is empty or the line takes nothing more.
  size_t before = line.Pending() + 1;
  while (line.Pending() > 0 && line.Pending() < before) {
    before = line.Pending();
    line.Pump();
  }
  line.Pump();
  return line.TakeSent();
}

std::string DoorTest::ScreenRow(int row) const {
  std::string s;
  for (int col = 1; col <= door::LocalScreen::kColumns; ++col) s += static_cast<char>(screen.At(row, col).ch);
  return s;
}

// Under TMPDIR when it is set, as other programs make their temporary files.
TempDir::TempDir() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/murantix-test-XXXXXX";
  // mkdtemp writes the finished name over the X characters in pattern, which is why it is copied
  // to path_ afterwards.
  if (mkdtemp(pattern.data()) != nullptr) {
    path_ = pattern;
    made_ = true;
  } else {
    path_ = "/tmp";
  }
}

static int RemoveEntry(const char* path, const struct stat*, int, FTW*) { return ::remove(path); }

TempDir::~TempDir() {
  // The fallback /tmp is not removed, because made_ is set just when mkdtemp succeeds. FTW_DEPTH
  // visits contents before their directory, which must be empty to be removed, and FTW_PHYS does
  // not follow symbolic links.
  if (made_) nftw(path_.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
}

void TempDir::Write(const std::string& name, const std::string& content) const {
  std::ofstream out(*this / name, std::ios::binary);
  out << content;
}

// A file that cannot be opened reads as an empty string, the same as an empty file.
std::string TempDir::Read(const std::string& name) const {
  std::ifstream in(*this / name, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

SavedVariable::SavedVariable(const char* name) : name_(name) {
  const char* value = std::getenv(name);
  // Tells an unset variable from an empty one, so the destructor can unset it again and not leave
  // it empty.
  had_value_ = value != nullptr;
  if (had_value_) value_ = value;
}

SavedVariable::~SavedVariable() {
  if (had_value_) {
    setenv(name_, value_.c_str(), 1);
  } else {
    unsetenv(name_);
  }
}

std::string Printable(const std::string& bytes) {
  std::string out;
  // Unsigned, so bytes from 128 up print as two hex digits. The pair LF CR becomes \x0A\x0D.
  for (unsigned char c : bytes) {
    if (c == 27) {
      out += "\\e";
    } else if (c < 32 || c >= 127) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02X", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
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
  // readdir gives no fixed order, so the names are sorted for comparison. A directory that cannot
  // be opened gives an empty list.
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace door_test
