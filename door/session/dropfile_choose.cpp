// Choosing the door information file: a file named directly, else the first
// directory that holds a candidate (the one given, the current one, then the
// BBS directories from the environment), the newest candidate winning there.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "door/drivers/file_system.h"
#include "door/session/dropfile_internal.h"

namespace door::dropfile {

namespace {

struct Candidate {
  std::string name;
  Format format;
};

struct NamedFormat {
  std::string_view ending;
  Format format;
};

constexpr std::array<NamedFormat, 5> kNamedFormats = {{
    {"CHAIN.TXT", Format::kChainTxt},
    {"SFDOORS.DAT", Format::kSfdoors},
    {"DOOR.SYS", Format::kDoorSys},
    {"CALLINFO.BBS", Format::kCallinfo},
    {"DOOR32.SYS", Format::kDoor32},
}};

constexpr std::array<const char*, 4> kBbsDirectoryVariables = {"RA", "QUICK", "PCB", "BBS"};

// The search table: the node's own DORINFO name first, DOOR32.SYS after the
// six classic names so their order and ties are not disturbed.
std::array<Candidate, 7> SearchTable(uint16_t node) {
  return {{
      {NodeDorinfoName(node), Format::kDorinfo},
      {"DORINFO1.DEF", Format::kDorinfo},
      {"CHAIN.TXT", Format::kChainTxt},
      {"SFDOORS.DAT", Format::kSfdoors},
      {"DOOR.SYS", Format::kDoorSys},
      {"CALLINFO.BBS", Format::kCallinfo},
      {"DOOR32.SYS", Format::kDoor32},
  }};
}

// The path of name in dir as the table spells it, else in lower case (as
// Linux BBS packages write it); nothing when neither is a readable file.
std::optional<std::string> FindName(const std::string& dir, const std::string& name, uint32_t& stamp) {
  for (const std::string& spelling : {name, LowerCase(name)}) {
    const std::string path = JoinPath(dir, spelling);
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    if (!IsReadableFile(path)) continue;
    stamp = DosTimeStamp(static_cast<int64_t>(st.st_mtime));
    return path;
  }
  return std::nullopt;
}

std::optional<Choice> NamedFile(std::string_view path) {
  const std::string file(path);
  if (file.empty() || !IsReadableFile(file)) return std::nullopt;
  const auto format = FormatOfNamedFile(file);
  if (!format) return std::nullopt;
  return Choice{file, *format, ""};
}

std::string DropFilePath() {
  return std::string(od_control.drop_file_path, strnlen(od_control.drop_file_path, sizeof od_control.drop_file_path));
}

}  // namespace

std::string NodeDorinfoName(uint16_t node) {
  char name[16];
  if (node <= 9) {
    std::snprintf(name, sizeof name, "DORINFO%d.DEF", node);
  } else if (node <= 35) {
    std::snprintf(name, sizeof name, "DORINFO%c.DEF", static_cast<char>(node + 55));
  } else {
    std::snprintf(name, sizeof name, "DORINFO1.DEF");
  }
  return name;
}

std::optional<Format> FormatOfNamedFile(std::string_view path) {
  // DORINFO?.DEF at the end of the path, whatever the node character.
  if (path.size() >= 12 && EndsWithNoCase(path, ".DEF") &&
      EqualsNoCase(path.substr(path.size() - 12, 7), "DORINFO")) {
    return Format::kDorinfo;
  }
  for (const NamedFormat& named : kNamedFormats) {
    if (EndsWithNoCase(path, named.ending)) return named.format;
  }
  return std::nullopt;
}

uint32_t DosTimeStamp(int64_t seconds_since_epoch) {
  const auto when = static_cast<time_t>(seconds_since_epoch);
  struct tm local {};
  if (localtime_r(&when, &local) == nullptr) return 0;
  const int year = local.tm_year + 1900;
  if (year < 1980) return (1u << 21) | (1u << 16);  // DOS cannot go before 1 January 1980
  if (year > 2107) return 0xFFFFFFFFu;
  return static_cast<uint32_t>(year - 1980) << 25 | static_cast<uint32_t>(local.tm_mon + 1) << 21 |
         static_cast<uint32_t>(local.tm_mday) << 16 | static_cast<uint32_t>(local.tm_hour) << 11 |
         static_cast<uint32_t>(local.tm_min) << 5 | static_cast<uint32_t>(local.tm_sec / 2);
}

std::string JoinPath(std::string_view dir, std::string_view name) {
  std::string path(dir);
  if (!path.empty() && path.back() != '/') path += '/';
  path += name;
  return path;
}

bool IsReadableFile(const std::string& path) {
  const int fd = door::OpenPlainFile(door::SystemFiles(), path.c_str());
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

std::optional<Choice> SearchDirectory(const std::string& dir, uint16_t node) {
  std::optional<Choice> best;
  uint32_t best_stamp = 0;
  bool own_dorinfo_found = false;
  const auto table = SearchTable(node);
  for (size_t i = 0; i < table.size(); ++i) {
    if (i == 1 && own_dorinfo_found) continue;  // the node's own DORINFO file wins over DORINFO1.DEF
    uint32_t stamp = 0;
    const auto path = FindName(dir, table[i].name, stamp);
    if (!path) continue;
    if (i == 0) own_dorinfo_found = true;
    // Later names of the table win only with a newer stamp.
    if (!best || stamp > best_stamp) {
      best = Choice{*path, table[i].format, dir};
      best_stamp = stamp;
    }
  }
  return best;
}

std::optional<Choice> ChooseDoorInfoFile() {
  const std::string given = DropFilePath();
  if (auto named = NamedFile(given)) return named;

  std::vector<std::string> dirs;
  if (!given.empty()) dirs.push_back(given);
  dirs.emplace_back("");  // the current directory
  for (const char* variable : kBbsDirectoryVariables) {
    const char* value = std::getenv(variable);
    if (value != nullptr && value[0] != '\0') dirs.emplace_back(value);
  }
  for (const std::string& dir : dirs) {
    if (auto choice = SearchDirectory(dir, od_control.bbs_node)) return choice;
  }
  return std::nullopt;
}

}  // namespace door::dropfile
