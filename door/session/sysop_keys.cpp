// The sysop's keys on the local keyboard: chat, shell, hang-up, lock-out,
// drop to the BBS, the caller's keyboard, the time and the status line. Any
// other key goes into the key queue as if typed.
#include <cstdint>

#include "door/session/kernel.h"
#include "door/session/od_session.h"
#include "door/session/supervisor_state.h"
#include "door/terminal/key_queue.h"

namespace door {
namespace {

constexpr int16_t kMostMinutes = 1440;
constexpr uint8_t kEscape = 27;

bool Is(uint16_t code, uint16_t key) { return key != 0 && code == key; }

void ChatKey() {
  if (od_control.chat_active != 0) {
    od_control.chat_active = 0;
  } else if (ChatMayStart()) {
    RunFromPass(od_chat);
  } else {
    supervisor().chat_requested = true;
  }
}

void ShellKey() {
  const SupervisorState& s = supervisor();
  if (s.hook_running || s.shell_running) return;
  RunFromPass(RunSysopShell);
}

void StatusKey(int line) {
  od_set_statusline(line);
  supervisor().status_refresh_wanted = true;
}

void QueueLocalKey(uint16_t code) {
  const auto character = static_cast<uint8_t>(code & 0xFF);
  if (character != 0) {
    QueueKey(character, true);
    return;
  }
  // The scan code is the second half of one key, not a flow-control key
  // (the scan code of cursor down is 'P').
  key_queue().PushExtended(static_cast<uint8_t>(code >> 8), true);
}

}  // namespace

// The cursor keys change the caller's time only while a caller is on a line:
// in a local session the sysop is the caller, and the keys reach the program
// (they move the listing's arrow).
void ActOnLocalKey(uint16_t code) {
  const OdControl& c = od_control;
  if (Is(code, c.key_chat)) {
    ChatKey();
  } else if (Is(code, c.key_dosshell)) {
    ShellKey();
  } else if (Is(code, c.key_hangup)) {
    EndCallFromPass(kExitHangup, true);
  } else if (Is(code, c.key_lockout)) {
    od_control.caller_security = 0;
    EndCallFromPass(kExitHangup, true);
  } else if (Is(code, c.key_drop2bbs)) {
    EndCallFromPass(kExitDropToBbs, false);
  } else if (Is(code, c.key_keyboardoff)) {
    od_control.remote_keyboard = od_control.remote_keyboard != 0 ? 0 : 1;
    supervisor().status_refresh_wanted = true;
  } else if (Is(code, c.key_sysopnext)) {
    od_control.sysop_next = od_control.sysop_next != 0 ? 0 : 1;
    supervisor().status_refresh_wanted = true;
  } else if (od_control.caller_bps != 0 && Is(code, c.key_moretime)) {
    if (od_control.time_left < kMostMinutes) ++od_control.time_left;
    supervisor().status_refresh_wanted = true;
  } else if (od_control.caller_bps != 0 && Is(code, c.key_lesstime)) {
    if (od_control.time_left > 0) --od_control.time_left;
    supervisor().status_refresh_wanted = true;
  } else if (Is(code, c.key_status[0])) {
    StatusKey(kStatusCaller);
  } else if (Is(code, c.key_status[1])) {
    StatusKey(kStatusHelp);
  } else if (Is(code, c.key_status[2])) {
    StatusKey(kStatusNone);
  } else if ((code & 0xFF) == kEscape && od_control.chat_active != 0) {
    od_control.chat_active = 0;
  } else {
    QueueLocalKey(code);
  }
}

}  // namespace door
