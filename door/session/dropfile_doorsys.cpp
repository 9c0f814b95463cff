// DOOR.SYS: the 52-line GAP form (told by its first line, "COMn:") with or
// without lines after the 52nd, and DoorWay's short form. Written back.
#include "door/session/dropfile_internal.h"

namespace door::dropfile {

namespace {

constexpr size_t kLongFormLines = 52;
constexpr uint32_t kLockedSpeed = 19200;

bool IsLongFormPort(std::string_view line) {
  return line.size() >= 5 && StartsWithNoCase(line, "COM") && line[3] >= '0' && line[3] <= '9' &&
         line[4] == ':';
}

bool ParseLongForm(LineSource& src, std::string_view port) {
  const uint32_t port_number = PortNumber(port);
  TakeSerialPort(port_number);
  const bool local = port_number == 0;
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
  if (IsLongFormPort(*first)) {
    src.Mark(1, Field::kPortCom);
    return ParseLongForm(src, *first);
  }
  return ParseShortForm(src, *first);
}

}  // namespace door::dropfile
