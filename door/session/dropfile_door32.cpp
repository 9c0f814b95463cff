// DOOR32.SYS: connection type and handle, speed, caller, security, minutes,
// emulation and node. The connection type chooses the line unless a
// command-line option already did. Never written back.
#include <cstdio>

#include "door/session/dropfile_internal.h"

namespace door::dropfile {

namespace {

constexpr uint32_t kLocal = 0;
constexpr uint32_t kSerial = 1;
constexpr uint32_t kTelnet = 2;

// On Linux a serial handle is a descriptor inherited from the BBS; the tty
// line reaches it through /dev/fd.
void UseSerialHandle(int handle) {
  od_control.line_kind = OdLineKind::kTty;
  od_control.line_handle = handle;
  std::snprintf(od_control.line_device, sizeof od_control.line_device, "/dev/fd/%d", handle);
}

void UseSocketHandle(int handle) {
  od_control.line_kind = OdLineKind::kSocket;
  od_control.line_handle = handle;
}

void TakeEmulation(uint32_t emulation) {
  // 0 ASCII, 1 ANSI, 2 AVATAR, 3 RIP, 4 and up count as ANSI.
  od_control.caller_ansi = emulation == 0 ? 0 : 1;
  od_control.caller_avatar = emulation == 2 ? 1 : 0;
  od_control.caller_rip = emulation == 3 ? 1 : 0;
}

// The connection type picks the line unless a command-line option already
// did. A negative handle means the BBS passed none: the caller is then served
// on standard input and output.
void ChooseLine(uint32_t type, int32_t handle) {
  if (od_control.line_kind != OdLineKind::kAuto) return;
  if (type == kLocal) {
    od_control.caller_bps = 0;
  } else if (type == kSerial && handle >= 0) {
    UseSerialHandle(handle);
  } else if (type == kTelnet && handle >= 0) {
    UseSocketHandle(handle);
  }
}

}  // namespace

bool ParseDoor32(std::istream& in, TextFile& file) {
  LineSource src(in, file);
  auto type_line = src.Line(1);
  if (!type_line) return false;
  auto handle_line = src.Line(2);
  if (!handle_line) return false;
  auto speed = src.Line(3);
  if (!speed) return false;

  od_control.caller_bps = LeadingNumber(*speed);

  auto name = src.Line(6);
  if (!name) return false;
  TakeCallerName(*name);

  auto alias = src.Line(7);
  if (!alias) return false;
  CopyText(od_control.caller_alias, *alias);

  auto security = src.Line(8);
  if (!security) return false;
  TakeSecurity(*security);

  auto minutes = src.Line(9);
  if (!minutes) return false;
  TakeMinutes(*minutes);

  auto emulation = src.Line(10);
  if (!emulation) return false;
  TakeEmulation(LeadingNumber(*emulation));

  auto node = src.Line(11);
  if (!node) return false;
  TakeNode(*node);

  ChooseLine(LeadingNumber(*type_line), LeadingSignedNumber(*handle_line));
  od_control.drop_file_kind = kDropDoor32;
  return true;
}

}  // namespace door::dropfile
