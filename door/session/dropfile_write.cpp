// Writing the door information files back at the end of the session: the
// EXITINFO.BBS record in the form it was read, and CHAIN.TXT, SFDOORS.DAT or
// DOOR.SYS anew with the session's values. A file that cannot be written is
// left whole as it was, and the sysop is told which and why: the BBS then
// gets the time and values it handed over, not the session's.
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "door/session/dropfile.h"
#include "door/session/dropfile_internal.h"
#include "door/session/session_state.h"
#include "door/terminal/kit_log.h"

namespace door::dropfile {

namespace {

std::string Number(long long value) {
  char text[24];
  std::snprintf(text, sizeof text, "%lld", value);
  return text;
}

const char* TrueFalse(uint8_t flag) { return flag != 0 ? "TRUE" : "FALSE"; }

bool Changed(Field field, const SessionValues& was, const SessionValues& now) {
  switch (field) {
    case Field::kNone: return false;
    case Field::kCallerName: return now.caller_name != was.caller_name;
    case Field::kBps:
    case Field::kBpsOrKb: return now.caller_bps != was.caller_bps;
    case Field::kPortCom:
    case Field::kPortComBare:
    case Field::kPortNumber: return now.serial_port != was.serial_port;
    case Field::kSecurity: return now.caller_security != was.caller_security;
    case Field::kAnsiDigit:
    case Field::kAnsiTrueFalse:
    case Field::kGraphicsShort: return now.caller_ansi != was.caller_ansi;
    case Field::kGraphicsDoorSys: return now.caller_ansi != was.caller_ansi || now.caller_rip != was.caller_rip;
    case Field::kMinutes:
    case Field::kSeconds: return now.time_left != was.time_left;
    case Field::kNode: return now.bbs_node != was.bbs_node;
    case Field::kSysopNext: return now.sysop_next != was.sysop_next;
  }
  return false;
}

std::string Formatted(Field field, const SessionValues& now) {
  switch (field) {
    case Field::kNone: return "";
    case Field::kCallerName: return now.caller_name;
    case Field::kBps: return Number(now.caller_bps);
    case Field::kBpsOrKb: return now.caller_bps == 0 ? "KB" : Number(now.caller_bps);
    case Field::kPortCom: return "COM" + Number(now.serial_port + 1) + ":";
    case Field::kPortComBare: return "COM" + Number(now.serial_port + 1);
    case Field::kPortNumber: return Number(now.serial_port + 1);
    case Field::kSecurity: return Number(now.caller_security);
    case Field::kAnsiDigit: return now.caller_ansi != 0 ? "1" : "0";
    case Field::kAnsiTrueFalse: return TrueFalse(now.caller_ansi);
    case Field::kGraphicsDoorSys: return now.caller_rip != 0 ? "RIP" : now.caller_ansi != 0 ? "GR" : "NG";
    case Field::kGraphicsShort: return now.caller_ansi != 0 ? "G" : "M";
    case Field::kMinutes: return Number(now.time_left);
    case Field::kSeconds: return Number(static_cast<long long>(now.time_left) * 60);
    case Field::kNode: return Number(now.bbs_node);
    case Field::kSysopNext: return TrueFalse(now.sysop_next);
  }
  return "";
}

// Only a file still taken as the form it was read in is written back: one
// read as the 52-line DOOR.SYS never gets the short form's layout.
bool IsRewrittenKind(uint8_t kind, const ReadState& state) {
  if (kind != state.text_kind) return false;
  switch (kind) {
    case kDropChainTxt: return state.format == Format::kChainTxt;
    case kDropSfdoors: return state.format == Format::kSfdoors;
    case kDropDoorSys:
    case kDropDoorSysExt:
    case kDropDoorSysShort: return state.format == Format::kDoorSys;
    default: return false;
  }
}

// On standard error for the BBS's log of the door's errors, and in the
// program's activity log.
void TellNotWrittenBack(const std::string& path, int error) {
  const char* reason = std::strerror(error);
  PrintSessionProblem("cannot write the drop file %s back (%s); it is left as the BBS wrote it, so the session's "
                      "time and values do not reach the BBS",
                      path.c_str(), reason);
  LogThroughProgram("\nCould not write back %s: %s\n", path.c_str(), reason);
}

void WriteBack(const std::string& path, std::string_view content, bool keep_old_tail) {
  if (!ReplaceFile(path, content, keep_old_tail)) TellNotWrittenBack(path, errno);
}

void WriteExitInfo(const ReadState& state, const SessionValues& now) {
  std::vector<unsigned char> bytes = state.exitinfo.bytes;
  PatchExitInfo(bytes, state.exitinfo.kind, state.at_read, now);
  WriteBack(state.exitinfo.path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), true);
}

}  // namespace

std::string RenderTextFile(const TextFile& file, const SessionValues& was, const SessionValues& now) {
  std::string out;
  for (const TextLine& line : file.lines) {
    out += Changed(line.field, was, now) ? Formatted(line.field, now) : line.text;
    out += line.ending;
  }
  return out;
}

}  // namespace door::dropfile

namespace door {

void WriteDoorInfoFiles() {
  using namespace dropfile;
  ReadState& state = State();
  const SessionValues now = CurrentValues();
  if (od_control.user_flags_known != 0 && state.exitinfo_read) WriteExitInfo(state, now);
  // A file with more than was kept (lines past the last kept one, or a line
  // longer than kLineMax) is left alone rather than cut.
  if (state.text_read && state.text.complete && IsRewrittenKind(od_control.drop_file_kind, state)) {
    WriteBack(state.text_path, RenderTextFile(state.text, state.at_read, now), false);
  }
  state = ReadState{};  // written once per session
}

}  // namespace door
