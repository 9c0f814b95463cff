// Reads Murantix.cfg from the start directory and makes the art directory
// current. Malformed lines never raise a message: they are passed over.
#include "app/mx_config.h"

#include <limits.h>
#include <strings.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <memory>

#include "app/murantix.h"
#include "app/mx_advice.h"
#include "door/drivers/file_system.h"
#include "door/record/od_control.h"

int16_t nSysop;
int32_t lMaxZipSize;
int32_t lMaxUploadSize = kDefaultMaxUploadSize;
char szAnsiDir[kConfigTextSize];
char szAnsiBaseDir[kConfigTextSize];
char szAnsiDatFile[kConfigTextSize];
char szArchiveID[kMaxTableRows][kTableIdSize];
char szArchivePath[kMaxTableRows][kTablePathSize];
int16_t nNumberArchivers;
char szProtocolID[kMaxTableRows][kTableIdSize];
char szProtocolPath[kMaxTableRows][kTablePathSize];
int16_t nNumberProtocols;

namespace {

constexpr char kConfigFileName[] = "Murantix.cfg";
constexpr char kNoConfigMessage[] = "Sorry - cannot find configuration file.  Murantix quits in disgust!";
constexpr char kBadDirectoryMessage[] = "  Cannot change to correct directory ";
constexpr char kLongHomeMessage[] = "  Home directory path is too long.  Murantix quits in confusion!  ";

enum class ConfigSection { kKeys, kArchives, kProtocols };

struct FileCloser {
  void operator()(FILE* f) const { std::fclose(f); }
};
using ConfigFile = std::unique_ptr<FILE, FileCloser>;

// Reads the next piece of a line: up to kConfigPieceLength characters, ending
// after the first line feed. CR LF counts as one line feed, as in DOS text
// mode. Returns false at the end of the file.
bool ReadConfigPiece(FILE* file, char (&piece)[kConfigPieceLength + 1]) {
  int length = 0;
  while (length < kConfigPieceLength) {
    int c = std::getc(file);
    if (c == EOF) break;
    if (c == '\r') {
      int next = std::getc(file);
      if (next == '\n') {
        c = '\n';
      } else if (next != EOF) {
        std::ungetc(next, file);
      }
    }
    piece[length++] = static_cast<char>(c);
    if (c == '\n') break;
  }
  piece[length] = '\0';
  return length > 0;
}

// Cuts the next blank-separated word out of *cursor; null when none is left.
char* TakeWord(char** cursor) {
  char* p = *cursor;
  while (*p == ' ') ++p;
  if (*p == '\0') {
    *cursor = p;
    return nullptr;
  }
  char* word = p;
  while (*p != '\0' && *p != ' ') ++p;
  if (*p != '\0') *p++ = '\0';
  *cursor = p;
  return word;
}

// The next word with its line-end and tab characters stripped, or null when
// there is none or nothing is left of it.
char* TakeValue(char** cursor) {
  char* word = TakeWord(cursor);
  if (word == nullptr) return nullptr;
  StripControlCharacters(word);
  return *word != '\0' ? word : nullptr;
}

// Leading decimal digits, the low 16 bits kept; no digits give 0.
uint16_t DecimalLow16(const char* text) {
  uint32_t value = 0;
  for (; *text >= '0' && *text <= '9'; ++text) value = value * 10u + static_cast<uint32_t>(*text - '0');
  return static_cast<uint16_t>(value & 0xFFFFu);
}

// Leading decimal digits, held at the largest 32-bit value; no digits give 0.
int32_t DecimalClamped(const char* text) {
  int64_t value = 0;
  for (; *text >= '0' && *text <= '9'; ++text) {
    value = value * 10 + (*text - '0');
    if (value > INT32_MAX) return INT32_MAX;
  }
  return static_cast<int32_t>(value);
}

void CopyText(char* target, size_t size, const char* text) { std::snprintf(target, size, "%s", text); }

// A switch's value: 1, yes, on or true, in any case. Anything else leaves
// the switch as it is.
bool SwitchedOn(const char* value) {
  for (const char* on : {"1", "yes", "on", "true"}) {
    if (strcasecmp(value, on) == 0) return true;
  }
  return false;
}

void ApplySysopLevel(const char* value) {
  const uint16_t level = DecimalLow16(value);
  if (od_control.caller_security >= level || od_control.local_login != 0) nSysop = 1;
}

// Stores one archiver or protocol row. Rows beyond the tenth, rows without a
// path and rows whose path does not fit are passed over (a cut path would
// name another program); an overlong identifier is cut to fit.
void AddTableRow(char (*ids)[kTableIdSize], char (*paths)[kTablePathSize], int16_t* count, const char* id,
                 const char* path) {
  if (*count >= kMaxTableRows || path == nullptr) return;
  if (std::strlen(path) >= static_cast<size_t>(kTablePathSize)) return;
  CopyText(ids[*count], kTableIdSize, id);
  CopyText(paths[*count], kTablePathSize, path);
  ++*count;
}

// Handles one line outside the sections; returns the section it opens.
ConfigSection ApplyKeyLine(const char* key, const char* value) {
  if (strcasecmp(key, "[ARCHIVES]") == 0) return ConfigSection::kArchives;
  if (value == nullptr) return ConfigSection::kKeys;
  if (strcasecmp(key, "SysopAccessLevel") == 0) {
    ApplySysopLevel(value);
  } else if (strcasecmp(key, "MaximumDownloadSize") == 0) {
    lMaxZipSize = DecimalClamped(value);
  } else if (strcasecmp(key, "MaximumUploadSize") == 0) {
    lMaxUploadSize = DecimalClamped(value);
  } else if (strcasecmp(key, "AnsiFileDirectory") == 0) {
    CopyText(szAnsiDir, sizeof szAnsiDir, value);
  } else if (strcasecmp(key, "MurantixHomeDirectory") == 0) {
    std::snprintf(szAnsiBaseDir, sizeof szAnsiBaseDir, "%s/", value);
  } else if (strcasecmp(key, "Utf8") == 0) {
    if (SwitchedOn(value)) od_control.caller_utf8 = 1;
  }
  return ConfigSection::kKeys;
}

ConfigSection ApplyConfigLine(ConfigSection section, char* line) {
  char* cursor = line;
  char* first = TakeValue(&cursor);
  char* second = TakeValue(&cursor);
  if (first == nullptr) return section;
  switch (section) {
    case ConfigSection::kKeys:
      return ApplyKeyLine(first, second);
    case ConfigSection::kArchives:
      if (strcasecmp(first, "[PROTOCOLS]") == 0) return ConfigSection::kProtocols;
      AddTableRow(szArchiveID, szArchivePath, &nNumberArchivers, first, second);
      return section;
    case ConfigSection::kProtocols:
      AddTableRow(szProtocolID, szProtocolPath, &nNumberProtocols, first, second);
      return section;
  }
  return section;
}

void ReadConfigFile() {
  const char* szReason = "";
  ConfigFile file(OpenConfigFile(kConfigFileName, &szReason));
  if (!file) {
    char szDir[4096];
    AdviseOnStderr("cannot read %s/%s (%s); start the door in its gallery directory (the gallery's start script "
                   "door does) or make a gallery with murantix-setup",
                   getcwd(szDir, sizeof szDir) != nullptr ? szDir : ".", kConfigFileName, szReason);
    ExitOnError(kNoConfigMessage);
  }
  ParseConfiguration(file.get());
}

// There are no drives: a configured art directory is simply made current.
void ChangeToArtDirectory() {
  if (szAnsiDir[0] == '\0') return;
  if (chdir(szAnsiDir) != 0) {
    AdviseOnStderr("cannot enter the art directory %s (%s); check AnsiFileDirectory in %s", szAnsiDir,
                   std::strerror(errno), kConfigFileName);
    ExitOnError(kBadDirectoryMessage);
  }
}

bool Fits(int length, size_t size) { return length >= 0 && static_cast<size_t>(length) < size; }

// The home directory as a full path into path. An absolute one is kept as
// written. A relative one, or none ("."), is taken from the current directory
// with its links, "." and ".." resolved, so the screen files' names hold no
// full stop that would stop their variants being found; one that does not
// exist is joined to the current directory as written (opening it fails
// later with the usual message).
bool FullHomePath(char (&path)[PATH_MAX]) {
  const char* given = szAnsiBaseDir[0] != '\0' ? szAnsiBaseDir : ".";
  if (given[0] == '/') return Fits(std::snprintf(path, sizeof path, "%s", given), sizeof path);
  if (realpath(given, path) != nullptr) return true;
  char cwd[PATH_MAX];
  if (getcwd(cwd, sizeof cwd) == nullptr) return false;
  return Fits(std::snprintf(path, sizeof path, "%s/%s", cwd, given), sizeof path);
}

}  // namespace

bool ResolveHomeDirectory() {
  char home[PATH_MAX];
  if (!FullHomePath(home)) return false;
  size_t length = std::strlen(home);
  while (length > 1 && home[length - 1] == '/') home[--length] = '\0';
  char base[kConfigTextSize];
  char catalogue[kConfigTextSize];
  const char* separator = home[length - 1] == '/' ? "" : "/";  // the root keeps its one "/"
  if (!Fits(std::snprintf(base, sizeof base, "%s%s", home, separator), sizeof base) ||
      !Fits(std::snprintf(catalogue, sizeof catalogue, "%sMurantix.dat", base), sizeof catalogue)) {
    return false;
  }
  CopyText(szAnsiBaseDir, sizeof szAnsiBaseDir, base);
  CopyText(szAnsiDatFile, sizeof szAnsiDatFile, catalogue);
  return true;
}

FILE* OpenConfigFile(const char* name, const char** reason) {
  mode_t kind = 0;
  // Read once at the start and never written: not one of the driver's files.
  const int fd = door::OpenPlainFile(door::SystemFiles(), name, 0, &kind);
  if (fd < 0) {
    *reason = door::WhyNotOpened(kind, errno);
    return nullptr;
  }
  FILE* file = fdopen(fd, "rb");
  if (file == nullptr) {
    *reason = std::strerror(errno);
    close(fd);
  }
  return file;
}

char* ParseConfigString(char* line) {
  const char first = line[0];
  if (first == ' ' || first == ';' || first == '\n' || first == '\r' || first == '\0') return nullptr;
  char* comment = std::strchr(line, ';');
  if (comment != nullptr) *comment = '\0';
  return line;
}

char* StripControlCharacters(char* word) {
  size_t length = std::strlen(word);
  while (length > 0 && (word[length - 1] == '\n' || word[length - 1] == '\r' || word[length - 1] == '\t')) {
    word[--length] = '\0';
  }
  return word;
}

void ParseConfiguration(FILE* file) {
  char piece[kConfigPieceLength + 1];
  ConfigSection section = ConfigSection::kKeys;
  while (ReadConfigPiece(file, piece)) {
    char* line = ParseConfigString(piece);
    if (line != nullptr) section = ApplyConfigLine(section, line);
  }
  // The home directory always fits: a line piece leaves it at most 103 characters.
  constexpr int kHomeRoom = kConfigTextSize - static_cast<int>(sizeof "Murantix.dat");
  std::snprintf(szAnsiDatFile, sizeof szAnsiDatFile, "%.*sMurantix.dat", kHomeRoom, szAnsiBaseDir);
}

void ReadConfiguration() {
  ReadConfigFile();
  ChangeToArtDirectory();
  if (!ResolveHomeDirectory()) ExitOnError(kLongHomeMessage);
}

