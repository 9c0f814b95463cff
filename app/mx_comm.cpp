// The archivers and protocol programs: the window the caller picks one in,
// and the commands each is run with.
#include "app/mx_comm.h"

#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "app/murantix.h"
#include "door/session/od_session.h"
#include "door/terminal/od_terminal.h"
#include "door/terminal/whole_keys.h"

char szArchiveFile[kArchiveFileSize];

int (*RunArchiver)(const char* program, const char* arguments, const door::ExecWatch* watch) =
    RunArchiverWithLauncher;
bool (*ArchiverProgramInstalled)(const char* program) = IsRunnableFile;

namespace {

constexpr int kWindowLeft = 30;
constexpr int kWindowTop = 5;
constexpr int kWindowRight = 47;
constexpr int kFirstEntryRow = 6;
constexpr int kEntryColumn = 32;
constexpr int kLauncherMethods = 0x17;  // extended memory first, then expanded, then disk
constexpr unsigned kLauncherNeeded = 0xFFFF;  // always swap

struct KnownArchiver {
  const char* szID;
  const char* szExtension;
  const char* szUnpackProgram;  // in the archiver's directory
  const char* szUnpackOptions;  // before the archive's name
};

constexpr KnownArchiver kKnownArchivers[] = {
    {"pkzip", ".zip", "pkunzip ", " "},
    {"arj", ".arj", "arj", " e "},
    {"lha", ".lzh", "lha", " e "},
    {"zoo", ".zoo", "zoo", " -extract "},
};

// Pack options go by the archiver's place in the configuration.
constexpr char kPackOptions[kMaxTableRows][15] = {" -a -ex ", " a ", " a ", " -add "};

const KnownArchiver* FindKnownArchiver(const char* id) {
  for (const KnownArchiver& known : kKnownArchivers) {
    if (strcasecmp(known.szID, id) == 0) return &known;
  }
  return nullptr;
}

void ShowChoiceEntries(const char (*table)[kTableIdSize], int count) {
  for (int i = 0; i < count; ++i) {
    char szNumber[16];
    std::snprintf(szNumber, sizeof szNumber, "%d ", i + 1);
    od_set_cursor(kFirstEntryRow + i, kEntryColumn);
    od_disp_str(szNumber);
    od_disp_str(table[i]);  // as configured: no colour codes taken from it
  }
}

int WaitForChoice(int count) {
  for (;;) {
    const door::Key pressed = door::GetKey();
    const int key = pressed.character;
    if (key == '0') return 0;
    const int number = key - '0';
    if (number >= 1 && number <= count) return number - 1;
  }
}

// The external program starts on a clean local screen.
void ResetLocalScreen() { od_clear_local_screen(); }

// Shows a failure of the choice and waits for a key.
int ChoiceFailed(int result, const char* szEmptyMessage) {
  BottomLineMessage(0x47, result == kChoiceEmpty ? szEmptyMessage : "  Error creating Window.  Hit any key  ");
  door::GetKey();
  return -1;
}

// Characters a POSIX shell takes as they are in a word.
bool ShellSafe(const char* text) {
  for (const char* c = text; *c != '\0'; ++c) {
    const bool plain = (*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z') || (*c >= '0' && *c <= '9') ||
                       *c == '.' || *c == '_' || *c == '-' || *c == '@';
    if (!plain) return false;
  }
  return true;
}

// The name as one shell word: in single quotes when it needs them, each
// quote inside written as '\''.
void QuoteForShell(const char* text, char* out, size_t size) {
  if (ShellSafe(text)) {
    std::snprintf(out, size, "%s", text);
    return;
  }
  size_t at = 0;
  auto put = [&](char c) {
    if (at + 1 < size) out[at++] = c;
  };
  put('\'');
  for (const char* c = text; *c != '\0'; ++c) {
    if (*c == '\'') {
      for (const char* piece = "'\\''"; *piece != '\0'; ++piece) put(*piece);
    } else {
      put(*c);
    }
  }
  put('\'');
  out[at] = '\0';
}

// The archiver's program for the use is installed: its directory and
// identifier to pack, its unpack program to unpack (an identifier the door
// cannot unpack with is offered as for packing, and refused when chosen). A
// row whose program is not there is not offered.
bool ArchiverInstalled(int index, ArchiverUse use) {
  const char* szName = szArchiveID[index];
  const KnownArchiver* known = FindKnownArchiver(szArchiveID[index]);
  if (use == ArchiverUse::kUnpack && known != nullptr) szName = known->szUnpackProgram;
  char szProgram[kArchiverTextSize];
  const int n = std::snprintf(szProgram, sizeof szProgram, "%s/%s", szArchivePath[index], szName);
  if (n < 0 || static_cast<size_t>(n) >= sizeof szProgram) return false;
  // The trailing blank of an unpack program text is not part of its name.
  if (n > 0 && szProgram[n - 1] == ' ') szProgram[n - 1] = '\0';
  return ArchiverProgramInstalled(szProgram);
}

}  // namespace

int ChooseFromTable(const char* title, int bottom, const char (*table)[kTableIdSize], int count) {
  if (count <= 0) return kChoiceEmpty;
  if (count > kMaxTableRows) count = kMaxTableRows;
  void* window = od_window_create(kWindowLeft, kWindowTop, kWindowRight, bottom, title, 0x1F, 0x1F, 0x1B, 0);
  if (window == nullptr) return kChoiceNoWindow;
  ShowChoiceEntries(table, count);
  const int choice = WaitForChoice(count);
  od_window_remove(window);
  ResetLocalScreen();
  return choice;
}

int ChooseArchiver(ArchiverUse use) {
  // The window numbers the installed rows 1 up; the choice is mapped back to
  // the row, whose place in the configuration gives the pack options.
  char szOffered[kMaxTableRows][kTableIdSize];
  int nRow[kMaxTableRows];
  int nOffered = 0;
  for (int i = 0; i < nNumberArchivers && i < kMaxTableRows; ++i) {
    if (!ArchiverInstalled(i, use)) continue;
    std::memcpy(szOffered[nOffered], szArchiveID[i], kTableIdSize);
    nRow[nOffered++] = i;
  }
  const int choice = ChooseFromTable("Archivers", kArchiversWindowBottom, szOffered, nOffered);
  if (choice >= 0) return nRow[choice];
  return ChoiceFailed(choice, nNumberArchivers > 0 ? "  No archivers installed.  Hit any key  "
                                                    : "  No archivers configured.  Hit any key  ");
}

int ChooseProtocol() {
  const int choice = ChooseFromTable("Protocols", kProtocolsWindowBottom, szProtocolID, nNumberProtocols);
  return choice >= 0 ? choice : ChoiceFailed(choice, "  No protocols configured.  Hit any key  ");
}

const char* ArchiveExtension(const char* id) {
  const KnownArchiver* known = FindKnownArchiver(id);
  return known != nullptr ? known->szExtension : nullptr;
}

void BuildPackCommand(int index, char* program, size_t programSize, char* arguments, size_t argumentsSize) {
  std::snprintf(program, programSize, "%s/%s", szArchivePath[index], szArchiveID[index]);
  std::snprintf(arguments, argumentsSize, "%s%s *.*", kPackOptions[index], szArchiveFile);
}

bool BuildUnpackCommand(int index, char* program, size_t programSize, char* arguments, size_t argumentsSize) {
  const KnownArchiver* known = FindKnownArchiver(szArchiveID[index]);
  if (known == nullptr) return false;
  std::snprintf(program, programSize, "%s/%s", szArchivePath[index], known->szUnpackProgram);
  std::snprintf(arguments, argumentsSize, "%s%s", known->szUnpackOptions, szArchiveFile);
  return true;
}

void BuildProtocolCommand(int index, const char* direction, char* line, size_t size) {
  char szName[kArchiveFileSize * 4 + 3];
  QuoteForShell(szArchiveFile, szName, sizeof szName);
  const auto port = static_cast<unsigned>(od_control.serial_port + 1);
  const auto bps = static_cast<unsigned long>(od_control.caller_bps);
  std::snprintf(line, size, "%s %u %lu %s %s", szProtocolPath[index], port, bps, direction, szName);
}

bool IsRunnableFile(const char* program) {
  struct stat status {};
  return stat(program, &status) == 0 && S_ISREG(status.st_mode) && access(program, X_OK) == 0;
}

int RunArchiverWithLauncher(const char* program, const char* arguments, const door::ExecWatch* watch) {
  // The trailing blank of an unpack program text is not part of its name.
  char szProgram[kArchiverTextSize];
  std::snprintf(szProgram, sizeof szProgram, "%s", program);
  size_t length = std::strlen(szProgram);
  while (length > 0 && szProgram[length - 1] == ' ') szProgram[--length] = '\0';
  if (watch != nullptr) return do_exec_watched(szProgram, arguments, nullptr, *watch);
  return do_exec(szProgram, arguments, kLauncherMethods, kLauncherNeeded, nullptr);
}

void UnknownArchiverMessage(int archiver) {
  char szMessage[80];
  std::snprintf(szMessage, sizeof szMessage, "  Unknown archiver %s.  Hit any key  ", szArchiveID[archiver]);
  FailureMessage(szMessage);
}
