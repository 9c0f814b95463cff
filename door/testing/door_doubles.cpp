// The session on doubles that tests, fuzzers and benchmarks share.
#include "door/testing/door_doubles.h"

#include "door/record/od_control.h"
#include "door/session/od_session.h"
#include "door/session/session_state.h"
#include "door/testing/reset_door.h"

namespace door {

void InstallSessionDrivers(const SessionDrivers& given) {
  ResetDoorForTest();
  Drivers& d = drivers();
  d = Drivers{};
  d.line = given.line;
  d.screen = given.screen;
  d.keyboard = given.keyboard;
  d.mirror = nullptr;
  d.clock = given.clock;
  d.process = given.process;
  d.injected = true;
}

void RemoveSessionDrivers() {
  ResetDoorForTest();
  drivers() = Drivers{};
}

void StartLocalSessionOnDrivers() {
  od_control.local_login = 1;
  od_init();
}

void StartSessionOnDrivers(uint32_t bps, bool ansi, bool avatar, bool rip) {
  StartLocalSessionOnDrivers();
  od_control.caller_bps = bps;
  // The speed od_exit restores is the one noted at start.
  session_state().bps_at_start = bps;
  od_control.caller_ansi = ansi ? 1 : 0;
  od_control.caller_avatar = avatar ? 1 : 0;
  od_control.caller_rip = rip ? 1 : 0;
}

}  // namespace door
