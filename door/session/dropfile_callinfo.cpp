// CALLINFO.BBS (Wildcat!): name, security, minutes, colour, port and the
// port speed on line 31. Never written back.
#include "door/session/dropfile_internal.h"

namespace door::dropfile {

bool ParseCallinfo(std::istream& in, TextFile& file) {
  LineSource src(in, file);
  auto name = src.Line(1);
  if (!name) return false;
  TakeCallerName(*name);

  auto security = src.Line(4);
  if (!security) return false;
  TakeSecurity(*security);

  auto minutes = src.Line(5);
  if (!minutes) return false;
  TakeMinutes(*minutes);

  auto colour = src.Line(6);
  if (!colour) return false;
  od_control.caller_ansi = StartsWithNoCase(*colour, "M") ? 0 : 1;

  auto port = src.Line(29);
  if (!port) return false;
  TakeSerialPort(PortNumber(*port));

  auto speed = src.Line(31);
  if (!speed) return false;
  od_control.caller_bps = LeadingNumber(*speed);

  od_control.drop_file_kind = kDropCallinfo;
  return true;
}

}  // namespace door::dropfile
