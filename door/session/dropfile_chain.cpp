// CHAIN.TXT (WWIV): the real name, security, ANSI, seconds left, speed ("KB"
// when local) and port. Written back at exit.
#include "door/session/dropfile_internal.h"

namespace door::dropfile {

bool ParseChainTxt(std::istream& in, TextFile& file) {
  LineSource src(in, file);
  auto name = src.Line(3, Field::kCallerName);
  if (!name) return false;
  TakeCallerName(*name);

  auto security = src.Line(11, Field::kSecurity);
  if (!security) return false;
  TakeSecurity(*security);

  auto ansi = src.Line(14, Field::kAnsiDigit);
  if (!ansi) return false;
  od_control.caller_ansi = LeadingNumber(*ansi) != 0 ? 1 : 0;

  auto seconds = src.Line(16, Field::kSeconds);
  if (!seconds) return false;
  od_control.time_left = CappedMinutes(LeadingNumber(*seconds) / 60);

  auto speed = src.Line(20, Field::kBpsOrKb);
  if (!speed) return false;
  od_control.caller_bps = EqualsNoCase(*speed, "KB") ? 0 : LeadingNumber(*speed);

  auto port = src.Line(21, Field::kPortNumber);
  if (!port) return false;
  TakeSerialPort(PortNumber(*port));

  src.KeepRest();
  od_control.drop_file_kind = kDropChainTxt;
  return true;
}

}  // namespace door::dropfile
