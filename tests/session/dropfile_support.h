// Shared by the drop-file tests: a fixture that saves and restores the
// environment variables and the current directory and works in a temporary
// current directory, plus the sample files of every format.
#pragma once

#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "door/record/od_control.h"
#include "door/session/dropfile.h"
#include "support/door_fixture.h"

namespace dropfile_test {

using Lines = std::vector<std::string>;

enum class Ending { kCrLf, kLf, kNoFinal, kCr, kMixed };

inline constexpr Ending kEveryEnding[] = {Ending::kCrLf, Ending::kLf, Ending::kNoFinal, Ending::kCr, Ending::kMixed};

inline const char* EndingName(Ending e) {
  switch (e) {
    case Ending::kCrLf: return "CR LF";
    case Ending::kLf: return "LF";
    case Ending::kNoFinal: return "CR LF, no final line end";
    case Ending::kCr: return "CR";
    case Ending::kMixed: return "CR LF, LF, CR and CR CR LF mixed";
  }
  return "";
}

// The line end after line i (counted from 0).
inline std::string EndOfLine(Ending ending, size_t i) {
  static const char* const kMixedEnds[] = {"\r\n", "\n", "\r", "\r\r\n"};
  switch (ending) {
    case Ending::kLf: return "\n";
    case Ending::kCr: return "\r";
    case Ending::kMixed: return kMixedEnds[i % 4];
    default: return "\r\n";
  }
}

inline std::string Join(const Lines& lines, Ending ending = Ending::kCrLf) {
  std::string text;
  for (size_t i = 0; i < lines.size(); ++i) {
    text += lines[i];
    if (i + 1 < lines.size() || ending != Ending::kNoFinal) text += EndOfLine(ending, i);
  }
  return text;
}

// The text split into lines, each with its line end: CR LF, CR CR LF, LF or
// a CR alone.
inline Lines SplitKeepingEnds(const std::string& text) {
  Lines lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find_first_of("\r\n", start);
    if (end == std::string::npos) {
      end = text.size();
    } else if (text.compare(end, 3, "\r\r\n") == 0) {
      end += 3;
    } else if (text.compare(end, 2, "\r\n") == 0) {
      end += 2;
    } else {
      end += 1;
    }
    lines.push_back(text.substr(start, end - start));
    start = end;
  }
  return lines;
}

inline Lines Replaced(Lines lines, size_t line_number, const std::string& text) {
  lines.at(line_number - 1) = text;
  return lines;
}

inline Lines FirstLines(const Lines& lines, size_t n) { return Lines(lines.begin(), lines.begin() + static_cast<long>(n)); }

inline const Lines kDorinfo = {"HARBOR LIGHT BBS", "DANA", "REYES", "COM1", "38400 BAUD-R,N,8,1", "0", "ADA",
                               "WEXLER", "TACOMA, WA", "1", "50", "45", "-1"};

inline const Lines kChainTxt = {"7",          "PIXEL",          "Ada Wexler",       "",          "34",
                                "F",          "120.00",         "03/01/24",         "80",        "25",
                                "50",         "0",              "0",                "1",         "1",
                                "2700.00",    "C:\\WWIV\\GFILES\\", "C:\\WWIV\\DATA\\", "240302.LOG", "38400",
                                "1",          "Harbor Light BBS", "Dana Reyes",     "52200",     "310",
                                "1024",       "12",             "4096",             "40",        "8N1",
                                "38400",      "0"};

inline const Lines kSfdoors = {"7",     "Ada Wexler", "SECRET", "Ada",     "38400", "1",     "45",      "52510",
                               "C:\\SF\\", "TRUE",   "50",     "12",      "40",    "60",    "52200",   "0",
                               "FALSE", "FALSE",      "FALSE",  "38400",   "TRUE",  "1",     "1",       "2",
                               "20",    "0",          "1000000", "0",      "1024",  "4096",  "253-555-0147",
                               "Tacoma, WA"};

inline const Lines kDoorSys = {"COM1:",        "38400",      "8",           "2",          "38400",
                               "Y",            "N",          "Y",           "Y",          "Ada Wexler",
                               "Tacoma, WA",   "253-555-0147", "253-555-0147", "",         "50",
                               "212",          "03/01/24",   "2700",        "45",         "GR",
                               "24",           "N",          "1,2,3",       "1",          "12/31/99",
                               "7",            "Z",          "12",          "40",         "0",
                               "999999",       "06/14/89",   "C:\\GAP\\MAIN", "C:\\GAP\\GEN", "Dana Reyes",
                               "Pixel",        "04:00",      "Y",           "N",          "Y",
                               "7",            "0",          "02/27/24",    "14:30",      "21:05",
                               "999",          "0",          "1024",        "4096",       "Likes RIP art",
                               "3",            "19"};

inline const Lines kDoorSysShort = {"Ada Wexler", "1", "38400", "45", "G", "S"};

inline const Lines kCallinfo = {"Ada Wexler", "4",       "Tacoma, WA", "50",       "45",
                                "COLOR",      "SECRET",  "7",          "0",        "14:30",
                                "14:30 03/02/24", "ABCD", "0",         "20",       "0",
                                "1024",       "253-555-0147", "03/02/24 14:30", "NOVICE", "All",
                                "02/27/24",   "212",     "24",         "808",      "12",
                                "40",         "8",       "REMOTE",     "COM1",     "06/14/89",
                                "38400",      "FALSE",   "Normal Connection", "03/02/24 14:30", "2",
                                "0"};

inline const Lines kDoor32 = {"2", "5", "38400", "ExampleBBS 1.0", "7", "Ada Wexler", "Pixel", "50", "45", "1", "2"};

// The caller fields the tables check.
struct Expected {
  std::string caller_name;
  uint32_t caller_bps;
  int serial_port;
  unsigned caller_security;
  int caller_ansi;
  int caller_rip;
  int time_left;
  int drop_file_kind;
  unsigned bbs_node;
};

inline void ExpectFields(const Expected& e) {
  EXPECT_EQ(od_control.caller_name, e.caller_name);
  EXPECT_EQ(od_control.caller_bps, e.caller_bps);
  EXPECT_EQ(od_control.serial_port, e.serial_port);
  EXPECT_EQ(od_control.caller_security, e.caller_security);
  EXPECT_EQ(od_control.caller_ansi, e.caller_ansi);
  EXPECT_EQ(od_control.caller_rip, e.caller_rip);
  EXPECT_EQ(od_control.time_left, e.time_left);
  EXPECT_EQ(od_control.drop_file_kind, e.drop_file_kind);
  EXPECT_EQ(od_control.bbs_node, e.bbs_node);
}

// Runs the rest of a scope as the unprivileged user nobody when the tests run
// as root, as CI does: root reads and writes whatever a mode says, so a test
// of an unreadable file would prove nothing. The directories given are handed
// to nobody first, so the test can write and chmod inside them. The saved
// user id stays root, which lets the scope take root back when it ends.
class UnprivilegedScope {
 public:
  static constexpr uid_t kNobody = 65534;

  explicit UnprivilegedScope(std::initializer_list<std::string> dirs) {
    if (::geteuid() != 0) {
      why_not_ = "";  // unprivileged already
      return;
    }
    for (const std::string& d : dirs) {
      if (::chown(d.c_str(), kNobody, kNobody) != 0) return;
    }
    const int count = ::getgroups(0, nullptr);
    groups_.resize(count > 0 ? static_cast<size_t>(count) : 0);
    if (count > 0 && ::getgroups(count, groups_.data()) != count) return;
    if (::setgroups(0, nullptr) != 0) return;
    dropped_ = true;
    if (::setresgid(kNobody, kNobody, 0) != 0 || ::setresuid(kNobody, kNobody, 0) != 0) return;
    for (const std::string& d : dirs) {
      if (::access(d.c_str(), R_OK | W_OK | X_OK) != 0) {
        why_not_ = "nobody cannot use " + d + ": set TMPDIR to a directory every user can enter";
        return;
      }
    }
    why_not_ = "";
  }
  ~UnprivilegedScope() {
    if (!dropped_) return;
    // Back to root: the user first (it brings the rights to set the rest).
    EXPECT_EQ(::setresuid(0, 0, 0), 0);
    EXPECT_EQ(::setresgid(0, 0, 0), 0);
    EXPECT_EQ(::setgroups(groups_.size(), groups_.data()), 0);
  }
  UnprivilegedScope(const UnprivilegedScope&) = delete;
  UnprivilegedScope& operator=(const UnprivilegedScope&) = delete;

  // Empty once the scope runs unprivileged; otherwise why it could not.
  const std::string& why_not() const { return why_not_; }

 private:
  std::string why_not_ = "root could not become nobody (no setuid rights here?)";
  std::vector<gid_t> groups_;
  bool dropped_ = false;
};

class DropFileTest : public ::testing::Test {
 protected:
  static constexpr std::array<const char*, 5> kVariables = {"TASK", "RA", "QUICK", "PCB", "BBS"};

  void SetUp() override {
    for (size_t i = 0; i < kVariables.size(); ++i) {
      const char* value = std::getenv(kVariables[i]);
      saved_env_[i] = value != nullptr ? std::optional<std::string>(value) : std::nullopt;
      ::unsetenv(kVariables[i]);
    }
    char cwd[4096];
    ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
    saved_cwd_ = cwd;
    ASSERT_EQ(::chdir(cwd_dir.path().c_str()), 0);
    ResetRecord();
  }

  void TearDown() override {
    EXPECT_EQ(::chdir(saved_cwd_.c_str()), 0);
    for (size_t i = 0; i < kVariables.size(); ++i) {
      if (saved_env_[i]) {
        ::setenv(kVariables[i], saved_env_[i]->c_str(), 1);
      } else {
        ::unsetenv(kVariables[i]);
      }
    }
    od_control = OdControl{};
  }

  // The record as the session start leaves it before the file is read.
  static void ResetRecord(uint16_t node = 1) {
    od_control = OdControl{};
    od_control.bbs_node = node;
    od_control.user_flags = 6;
    od_control.page_pausing = 1;
  }

  static void SetDropFilePath(const std::string& path) {
    std::snprintf(od_control.drop_file_path, sizeof od_control.drop_file_path, "%s", path.c_str());
  }

  // Sets a file's modification time (seconds since the epoch).
  static void Stamp(const std::string& path, time_t when) {
    struct timeval times[2] = {{when, 0}, {when, 0}};
    ASSERT_EQ(::utimes(path.c_str(), times), 0) << path;
  }

  static bool Read() { return door::ReadDoorInfoFile(); }

  door_test::TempDir cwd_dir;  // the current directory during the test
  door_test::TempDir dir;      // a directory named by drop_file_path or the environment

 private:
  std::array<std::optional<std::string>, 5> saved_env_;
  std::string saved_cwd_;
};

}  // namespace dropfile_test
