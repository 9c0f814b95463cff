// The text drop-file readers (DORINFOx.DEF, CHAIN.TXT, SFDOORS.DAT, DOOR.SYS,
// CALLINFO.BBS, DOOR32.SYS) and the rewrite of what they read. The first byte
// picks the format and how the session's values change before the rewrite.
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "door/record/od_control.h"
#include "door/session/dropfile_internal.h"
#include "door/session/kernel.h"
#include "door/testing/reset_door.h"
#include "fuzz/fuzz_support.h"

namespace {

using door::dropfile::Format;

constexpr Format kFormats[] = {Format::kDorinfo, Format::kChainTxt, Format::kSfdoors,
                               Format::kDoorSys, Format::kCallinfo, Format::kDoor32};

void CheckText(const char* text, size_t size) {
  if (strnlen(text, size) >= size) std::abort();
}

// Changes the values the rewrite puts back, as a session would.
door::dropfile::SessionValues ChangedValues(door::dropfile::SessionValues v, uint8_t how) {
  if (how & 0x08) v.caller_name = "Changed Name";
  if (how & 0x10) v.time_left = static_cast<int16_t>(v.time_left - 1000);
  if (how & 0x20) v.caller_bps = 0;
  if (how & 0x40) {
    v.caller_ansi ^= 1;
    v.caller_rip ^= 1;
  }
  if (how & 0x80) {
    v.sysop_next ^= 1;
    v.bbs_node = 65535;
    v.serial_port = -1;
    v.caller_security = 65535;
  }
  return v;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  door::ResetDoorForTest();
  fuzz::InputReader input(data, size);
  const uint8_t how = input.Byte();
  const Format format = kFormats[(how & 0x07) % std::size(kFormats)];
  std::istringstream in{std::string(input.Rest())};

  door::dropfile::TextFile file;
  door::dropfile::ParseTextDropFile(format, in, file);
  if (file.lines.size() > door::dropfile::kMaxKeptLines) std::abort();

  CheckText(od_control.caller_name, sizeof od_control.caller_name);
  CheckText(od_control.caller_location, sizeof od_control.caller_location);
  CheckText(od_control.sysop_name, sizeof od_control.sysop_name);
  CheckText(od_control.caller_alias, sizeof od_control.caller_alias);
  CheckText(od_control.bbs_name, sizeof od_control.bbs_name);

  const door::dropfile::SessionValues was = door::dropfile::CurrentValues();
  const std::string same = door::dropfile::RenderTextFile(file, was, was);
  const std::string changed = door::dropfile::RenderTextFile(file, was, ChangedValues(was, how));
  // Unchanged values give back every kept line as it was stored.
  std::string kept;
  for (const auto& line : file.lines) kept += line.text + std::string(line.ending);
  if (same != kept) std::abort();
  (void)changed;
  return 0;
}
