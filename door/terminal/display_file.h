// Choosing the file a display shows: an explicit name as it is, or the
// screen-file variant that suits the caller's terminal.
#pragma once

#include <cstdio>
#include <memory>
#include <string>

namespace door {

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

struct DisplayFiles {
  File main;
  // The text variant drawn locally while a RIP screen file goes to the caller.
  File companion;
  bool rip = false;       // main is a RIP file
  bool rip_only = false;  // a RIP file without a companion: the notice box shows
  bool avatar = false;    // what is drawn locally is an AVATAR (.AVT) file
  bool explicit_name = false;
};

// Opens the file for name. A name whose file name part (after the last
// slash) has a full stop is opened as it is, a RIP file when its last
// extension is .RIP (ArtKindOfName); otherwise the variants are tried from
// RIP down to ASC, each level that the caller's capabilities allow,
// upper-case extension first. False when nothing opens.
bool OpenDisplayFiles(const char* name, DisplayFiles* files);

}  // namespace door
