// Reading the program's command line: the drop-file place, the line and console options.
#include "app/command_line.h"

#include <cstdio>
#include <cstring>

#include "door/record/od_control.h"

namespace {

// The value of "--name=value" when arg has that form, else nullptr.
const char* OptionValue(const char* arg, const char* name) {
  size_t n = std::strlen(name);
  // The strncmp test comes first because a match proves arg has at least n characters, so arg[n]
  // is readable. Demanding '=' right there turns away both a bare "--tty" and a longer name such
  // as "--ttyS=x".
  if (std::strncmp(arg, name, n) != 0 || arg[n] != '=') return nullptr;
  // Points into arg itself, so nothing is copied. "--tty=" gives an empty string rather than
  // nullptr, and the caller has to refuse it.
  return arg + n + 1;
}

// A whole non-negative decimal number that fits an int.
bool ParseDescriptor(const char* text, int* value) {
  // Without this test "--socket=" would leave n at 0 and silently choose descriptor 0.
  if (*text == '\0') return false;
  long n = 0;
  for (const char* p = text; *p != '\0'; ++p) {
    if (*p < '0' || *p > '9') return false;
    n = n * 10 + (*p - '0');
    // Tested after every digit so that, with a 64-bit long, a long run of digits cannot overflow
    // n: 2147483647 passes, 2147483648 is refused at its tenth digit.
    if (n > 0x7FFFFFFF) return false;
  }
  *value = static_cast<int>(n);
  return true;
}

// HOST:PORT with a host and a port from 1 to 65535.
bool ValidHostPort(const char* text) {
  // The last colon divides host from port, so a host may hold colons itself: "::1:23" splits into
  // "::1" and 23.
  const char* colon = std::strrchr(text, ':');
  if (colon == nullptr || colon == text || colon[1] == '\0') return false;
  long port = 0;
  for (const char* p = colon + 1; *p != '\0'; ++p) {
    if (*p < '0' || *p > '9') return false;
    port = port * 10 + (*p - '0');
    if (port > 65535) return false;
  }
  // The loop has already enforced the upper limit; this refuses "host:0". Leading zeros do no
  // harm, as "00080" gives 80.
  return port >= 1;
}

// Copies a device name into its field; false when empty or too long.
template <size_t N>
bool CopyDevice(char (&field)[N], const char* value) {
  size_t length = std::strlen(value);
  // N counts the terminator, so the longest name taken has N - 1 characters. A longer one is
  // refused, not cut, since a cut name would mean another device.
  if (length == 0 || length >= N) return false;
  std::memcpy(field, value, length + 1);
  return true;
}

int Fail(char* szMessage, size_t nMessageSize, const char* what, const char* arg) {
  std::snprintf(szMessage, nMessageSize, "murantix: %s: %.300s\nTry 'murantix --help'.\n", what, arg);
  return kCommandLineError;
}

// The options that choose the caller's line: only one may be given.
bool IsLineOption(const char* arg) {
  return std::strcmp(arg, "--stdio") == 0 || OptionValue(arg, "--socket") != nullptr ||
         OptionValue(arg, "--connect") != nullptr || OptionValue(arg, "--tty") != nullptr;
}

// One option; kCommandLineRun when it was taken. szLineOption holds the line
// option taken before, if any.
int ParseOption(const char* arg, const char** szLineOption, char* szMessage, size_t nMessageSize) {
  const char* value = nullptr;
  if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0) return kCommandLineHelp;
  if (std::strcmp(arg, "--version") == 0 || std::strcmp(arg, "-V") == 0) return kCommandLineVersion;
  if (IsLineOption(arg)) {
    // Tested before any line field is written, so the first choice stays intact. Repeating the
    // same option, as in "--stdio --stdio", is refused too.
    if (*szLineOption != nullptr) {
      char szBoth[400];
      std::snprintf(szBoth, sizeof szBoth, "%.150s and %.150s", *szLineOption, arg);
      return Fail(szMessage, nMessageSize,
                  "give one line option (--stdio, --socket, --connect or --tty), not two", szBoth);
    }
    *szLineOption = arg;
  }
  if (std::strcmp(arg, "--stdio") == 0) {
    od_control.line_kind = OdLineKind::kStdio;
  } else if ((value = OptionValue(arg, "--socket")) != nullptr) {
    // Parsed into a local first, so a bad number leaves line_kind and line_handle as they were.
    int fd = 0;
    if (!ParseDescriptor(value, &fd)) return Fail(szMessage, nMessageSize, "socket must be a descriptor number", arg);
    od_control.line_kind = OdLineKind::kSocket;
    od_control.line_handle = fd;
  } else if ((value = OptionValue(arg, "--connect")) != nullptr) {
    // The form is checked before the copy, so a malformed value never reaches line_device. A
    // well-formed one too long for the field ends in the same message.
    if (!ValidHostPort(value) || !CopyDevice(od_control.line_device, value)) {
      return Fail(szMessage, nMessageSize, "connect needs HOST:PORT", arg);
    }
    od_control.line_kind = OdLineKind::kTcp;
  } else if ((value = OptionValue(arg, "--tty")) != nullptr) {
    if (!CopyDevice(od_control.line_device, value)) return Fail(szMessage, nMessageSize, "bad tty device", arg);
    od_control.line_kind = OdLineKind::kTty;
  } else if (std::strcmp(arg, "--utf8") == 0) {
    // Not a line option, so it combines with any of them. The configuration's Utf8 key can also
    // set this flag but does not clear it.
    od_control.caller_utf8 = 1;
  } else if ((value = OptionValue(arg, "--console")) != nullptr) {
    if (!CopyDevice(od_control.console_device, value)) {
      return Fail(szMessage, nMessageSize, "bad console device", arg);
    }
  } else {
    // Options that need a value but came without "=", such as a bare "--socket", end up here as
    // well.
    return Fail(szMessage, nMessageSize, "unknown option", arg);
  }
  return kCommandLineRun;
}

}  // namespace

// Walks argv once and hands each option to ParseOption, carrying the line option seen so far
// between calls. Settings go straight into od_control, so those taken before a help, version or
// error result remain there.
int ParseCommandLine(int argc, char** argv, char* szMessage, size_t nMessageSize) {
  if (nMessageSize > 0) szMessage[0] = '\0';
  bool bOptionsEnded = false;
  bool bHavePath = false;
  const char* szLineOption = nullptr;
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    if (arg == nullptr) break;
    // Only the first "--" is swallowed. After it everything counts as a place, so "-- --art" makes
    // "--art" the drop-file path.
    if (!bOptionsEnded && std::strcmp(arg, "--") == 0) {
      bOptionsEnded = true;
      continue;
    }
    const bool bShortOption = std::strcmp(arg, "-h") == 0 || std::strcmp(arg, "-V") == 0;
    // Apart from -h and -V, an argument with a single dash is not an option: "-x" is taken as the
    // drop-file place.
    if (!bOptionsEnded && (std::strncmp(arg, "--", 2) == 0 || bShortOption)) {
      int nResult = ParseOption(arg, &szLineOption, szMessage, nMessageSize);
      // The first result other than kCommandLineRun ends the reading: "--help --bogus" shows the
      // help, while "--bogus --help" reports the error.
      if (nResult != kCommandLineRun) return nResult;
      continue;
    }
    if (!bHavePath) {
      // At most 59 characters; the field's last byte stays the terminator.
      std::snprintf(od_control.drop_file_path, sizeof od_control.drop_file_path, "%.59s", arg);
      bHavePath = true;
    }
  }
  return kCommandLineRun;
}

void PrintUsage() {
  std::fputs(
      "Usage: murantix [options] [DROPFILE-OR-DIRECTORY]\n"
      "\n"
      "An ANSI/RIP art gallery door. Without a door information file the door\n"
      "runs as a local session on this terminal.\n"
      "\n"
      "Options (anywhere on the command line):\n"
      "  --stdio            the caller is on standard input and output\n"
      "  --socket=FD        the caller is on the inherited telnet socket FD\n"
      "  --connect=HOST:PORT  connect to a raw stream the BBS opened for the door\n"
      "  --tty=DEVICE       the caller is on the serial device DEVICE\n"
      "  --console=TTY      show the sysop's screen on TTY and read its keys\n"
      "  --utf8             the caller's terminal takes UTF-8: code page 437\n"
      "                     characters are sent as Unicode and read back\n"
      "  -h, --help         show this text\n"
      "  -V, --version      show the version\n",
      stdout);
}

void PrintVersion() { std::fputs("Murantix version 1.02\n", stdout); }
