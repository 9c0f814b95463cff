// DOOR.SYS: the 52-line GAP form with or without lines after the 52nd, and
// DoorWay's short form. The 52-line form is told by its first line, the port
// ("COMn:", "COMnn:", also without the colon), or by its length: no short
// form runs to 20 lines. Written back in the form it was read in.
#include "door/session/dropfile_internal.h"

namespace door::dropfile {

namespace {

constexpr size_t kLongFormLines = 52;
constexpr size_t kLongFormAtLeast = 20;
constexpr uint32_t kLockedSpeed = 19200;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// "COM" with one or two digits, with or without a colon after them.
bool IsPortLine(std::string_view line) {
  if (!StartsWithNoCase(line, "COM")) return false;
  line.remove_prefix(3);
  size_t digits = 0;
  while (digits < line.size() && IsDigit(line[digits])) ++digits;
  if (digits < 1 || digits > 2) return false;
  line.remove_prefix(digits);
  return line.empty() || line == ":";
}

// A port as "COMn" or "n" (what PortNumber reads), whatever follows it.
bool NamesPort(std::string_view text) {
  if (StartsWithNoCase(text, "COM")) text.remove_prefix(3);
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  return !text.empty() && IsDigit(text.front());
}

// A first line that names no port at all (some telnet BBSes leave it empty)
// leaves the port as it was and says nothing about a local session.
bool ParseLongForm(LineSource& src, std::string_view port) {
  bool local = false;
  if (IsPortLine(port)) {
    src.Mark(1, port.back() == ':' ? Field::kPortCom : Field::kPortComBare);
  }
  if (NamesPort(port)) {
    const uint32_t port_number = PortNumber(port);
    TakeSerialPort(port_number);
    local = port_number == 0;
  }
  if (local) od_control.caller_bps = 0;

  auto speed = src.Line(2);
  if (!speed) return false;
  auto node = src.Line(4, Field::kNode);
  if (!node) return false;
  TakeNode(*node);

  // Line 5 is the port rate, or in older files a Y/N "locked at 19200" flag.
  auto rate = src.Line(5);
  if (!rate) return false;
  if (rate->find('N') != std::string::npos) {
    od_control.caller_bps = LeadingNumber(*speed);
    src.Mark(2, Field::kBps);
  } else if (rate->find('Y') != std::string::npos) {
    od_control.caller_bps = kLockedSpeed;
  } else {
    od_control.caller_bps = LeadingNumber(*rate);
    src.Mark(5, Field::kBps);
  }
  if (local) {
    od_control.caller_bps = 0;
    src.Mark(2, Field::kNone);
    src.Mark(5, Field::kNone);
  }

  auto name = src.Line(10, Field::kCallerName);
  if (!name) return false;
  TakeCallerName(*name);

  auto security = src.Line(15, Field::kSecurity);
  if (!security) return false;
  TakeSecurity(*security);

  // The seconds line follows the minutes when the time changes.
  if (!src.Line(18, Field::kSeconds)) return false;
  auto minutes = src.Line(19, Field::kMinutes);
  if (!minutes) return false;
  TakeMinutes(*minutes);

  auto graphics = src.Line(20, Field::kGraphicsDoorSys);
  if (!graphics) return false;
  const bool rip = EqualsNoCase(*graphics, "RIP");
  od_control.caller_rip = rip ? 1 : 0;
  od_control.caller_ansi = rip || StartsWithNoCase(*graphics, "G") ? 1 : 0;

  // Whatever follows line 52 is kept as it is.
  src.KeepRest();
  const bool extended = src.LinesRead() > kLongFormLines;
  od_control.drop_file_kind = extended ? kDropDoorSysExt : kDropDoorSys;
  return true;
}

bool ParseShortForm(LineSource& src, std::string_view name) {
  src.Mark(1, Field::kCallerName);
  TakeCallerName(name);

  auto port = src.Line(2, Field::kPortNumber);
  if (!port) return false;
  const uint32_t port_number = PortNumber(*port);
  TakeSerialPort(port_number);

  auto speed = src.Line(3, Field::kBps);
  if (!speed) return false;
  od_control.caller_bps = port_number == 0 ? 0 : LeadingNumber(*speed);

  auto minutes = src.Line(4, Field::kMinutes);
  if (!minutes) return false;
  TakeMinutes(*minutes);

  auto graphics = src.Line(5, Field::kGraphicsShort);
  if (!graphics) return false;
  od_control.caller_ansi = StartsWithNoCase(*graphics, "G") ? 1 : 0;

  src.KeepRest();
  od_control.drop_file_kind = kDropDoorSysShort;
  return true;
}

}  // namespace

bool ParseDoorSys(std::istream& in, TextFile& file) {
  LineSource src(in, file);
  auto first = src.Line(1);
  if (!first) return false;
  if (IsPortLine(*first)) return ParseLongForm(src, *first);
  src.KeepRest();
  if (src.LinesRead() >= kLongFormAtLeast) return ParseLongForm(src, *first);
  return ParseShortForm(src, *first);
}

}  // namespace door::dropfile
