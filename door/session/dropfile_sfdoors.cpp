// SFDOORS.DAT (Spitfire): name, speed, port, minutes, ANSI, security, the
// sysop-next flag and the node. Written back at exit.
#include "door/session/dropfile_internal.h"

namespace door::dropfile {

bool ParseSfdoors(std::istream& in, TextFile& file) {
  LineSource src(in, file);
  auto name = src.Line(2, Field::kCallerName);
  if (!name) return false;
  TakeCallerName(*name);

  auto speed = src.Line(5, Field::kBps);
  if (!speed) return false;
  od_control.caller_bps = LeadingNumber(*speed);

  auto port = src.Line(6, Field::kPortNumber);
  if (!port) return false;
  // Port 0 is stored as -1, port 1 as 0.
  TakeSerialPort(PortNumber(*port));

  auto minutes = src.Line(7, Field::kMinutes);
  if (!minutes) return false;
  TakeMinutes(*minutes);

  auto ansi = src.Line(10, Field::kAnsiTrueFalse);
  if (!ansi) return false;
  // Only the first letter counts, in either case: "TRUE" and "t" give 1, anything else, an empty
  // line included, gives 0.
  od_control.caller_ansi = StartsWithNoCase(*ansi, "T") ? 1 : 0;

  auto security = src.Line(11, Field::kSecurity);
  if (!security) return false;
  TakeSecurity(*security);

  auto sysop_next = src.Line(17, Field::kSysopNext);
  if (!sysop_next) return false;
  od_control.sysop_next = StartsWithNoCase(*sysop_next, "T") ? 1 : 0;

  auto node = src.Line(24, Field::kNode);
  if (!node) return false;
  TakeNode(*node);

  // Lines after 24 are not interpreted, but the rewrite needs them, or it would cut the file.
  src.KeepRest();
  od_control.drop_file_kind = kDropSfdoors;
  return true;
}

}  // namespace door::dropfile
