// The catalogue tool's command line.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace cattool {

inline constexpr int kExitOk = 0;
inline constexpr int kExitProblems = 1;  // check found problems, or the command line is wrong
inline constexpr int kExitError = 2;     // something could not be done; nothing was changed unless said

inline constexpr int64_t kMostJobs = 64;  // web: the most renders at once

enum class Format { kNone, kCsv, kJson };

struct ToolOptions {
  std::string command;       // list, export, import, check, add, remove, web, render
  std::string config;        // --config: Murantix.cfg or its directory; empty for the current directory
  Format format = Format::kNone;
  std::string output;        // export: file to write; empty for standard output
  bool bReplace = false;     // import: the rows become the whole catalogue
  bool bHasDescription = false;
  std::string description;   // add: UTF-8 as given
  std::string uploader = "Sysop";
  int64_t nMinBaud = 0;
  bool bDeleteFiles = false;  // remove: the art files go too
  int64_t nJobs = 0;          // web: renders at once; 0 for one a core (at most kMostJobs)
  bool bForce = false;        // web: every piece rendered again
  int64_t nColumns = 0;       // render: characters a row; 0 for 80
  bool bIceColours = false;   // render: the blink bit selects bright backgrounds
  bool bNinePixel = false;    // render: 9-pixel wide character cells
  int64_t nLength = -1;       // render: bytes of art before its SAUCE record; -1 for the whole file
  bool bHasPlaceholder = false;
  std::string placeholder;    // render: the text of a placeholder image instead of art
  std::vector<std::string> args;
};

enum class ParseResult { kRun, kHelp, kVersion, kUsageError };

ParseResult ParseToolOptions(int argc, char** argv, ToolOptions* options, std::string* error);
void PrintToolUsage();

}  // namespace cattool
