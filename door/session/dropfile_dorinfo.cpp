// DORINFOx.DEF: BBS name, sysop, port, line settings, caller, location,
// graphics, security and minutes, one a line. Never written back.
#include "door/session/dropfile_internal.h"

namespace door::dropfile {

namespace {

// "First Last" from two lines, each cut to max characters; one-word names
// (an empty last line) get no trailing blank.
std::string JoinName(std::string_view first, std::string_view last, size_t max) {
  std::string name(TrimTrailingBlanks(first.substr(0, std::min(first.size(), max))));
  const std::string_view second = TrimTrailingBlanks(last.substr(0, std::min(last.size(), max)));
  if (!second.empty()) {
    if (!name.empty()) name += ' ';
    name += second;
  }
  return NameCase(name);
}

}  // namespace

bool ParseDorinfo(std::istream& in, TextFile& file) {
  LineSource src(in, file);
  auto bbs_name = src.Line(1);
  if (!bbs_name) return false;
  CopyText(od_control.bbs_name, *bbs_name, 39);

  auto sysop_first = src.Line(2);
  if (!sysop_first) return false;
  auto sysop_last = src.Line(3);
  if (!sysop_last) return false;
  CopyText(od_control.sysop_name, JoinName(*sysop_first, *sysop_last, 19));

  auto port = src.Line(4);
  if (!port) return false;
  const uint32_t port_number = PortNumber(*port);
  TakeSerialPort(port_number);
  const bool local = port_number == 0;
  if (local) od_control.caller_bps = 0;

  auto speed = src.Line(5);
  if (!speed) return false;
  od_control.caller_bps = local ? 0 : LeadingNumber(*speed);

  auto first = src.Line(7);
  if (!first) return false;
  auto last = src.Line(8);
  if (!last) return false;
  CopyText(od_control.caller_name, JoinName(*first, *last, 17));

  auto location = src.Line(9);
  if (!location) return false;
  CopyText(od_control.caller_location, *location, 25);

  auto graphics = src.Line(10);
  if (!graphics) return false;
  od_control.caller_ansi = *graphics == "0" ? 0 : 1;

  auto security = src.Line(11);
  if (!security) return false;
  TakeSecurity(*security);

  auto minutes = src.Line(12);
  if (!minutes) return false;
  TakeMinutes(*minutes);

  od_control.drop_file_kind = kDropDorinfo;
  return true;
}

}  // namespace door::dropfile
