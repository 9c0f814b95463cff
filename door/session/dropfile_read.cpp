// Reading the door information file at session start: choose it, read it in
// its format, then EXITINFO.BBS, and note what the rewrite at exit needs.
#include <limits.h>
#include <unistd.h>

#include <fstream>

#include "door/session/dropfile.h"
#include "door/session/dropfile_internal.h"

namespace door::dropfile {

namespace {

// The files are written back at the end of the session, when the program may
// have changed directory (the art directory, on a lost carrier): a path
// found relative to the start directory is kept as a full one.
std::string FromStartDirectory(const std::string& path) {
  if (!path.empty() && path[0] == '/') return path;
  char cwd[PATH_MAX];
  if (getcwd(cwd, sizeof cwd) == nullptr) return path;
  return path.empty() ? std::string(cwd) : JoinPath(cwd, path);
}

}  // namespace

ReadState& State() {
  static ReadState state;
  return state;
}

bool ParseTextDropFile(Format format, std::istream& in, TextFile& file) {
  switch (format) {
    case Format::kDorinfo: return ParseDorinfo(in, file);
    case Format::kChainTxt: return ParseChainTxt(in, file);
    case Format::kSfdoors: return ParseSfdoors(in, file);
    case Format::kDoorSys: return ParseDoorSys(in, file);
    case Format::kCallinfo: return ParseCallinfo(in, file);
    case Format::kDoor32: return ParseDoor32(in, file);
  }
  return false;
}

}  // namespace door::dropfile

namespace door {

bool ReadDoorInfoFile() {
  using namespace dropfile;
  ReadState& state = State();
  state = ReadState{};

  const auto choice = ChooseDoorInfoFile();
  if (!choice) return false;
  std::ifstream in(choice->path, std::ios::binary);
  if (!in) return false;
  TextFile text;
  if (!ParseTextDropFile(choice->format, in, text)) return false;

  state.text_read = true;
  state.format = choice->format;
  state.text_path = FromStartDirectory(choice->path);
  state.text = std::move(text);
  state.text_kind = od_control.drop_file_kind;
  state.exitinfo_read = ReadExitInfo(FromStartDirectory(choice->exitinfo_dir), state.exitinfo);
  state.at_read = CurrentValues();
  return true;
}

}  // namespace door
