// Resetting the whole door kit between tests in one process.
#include "door/testing/reset_door.h"

#include "door/record/od_control.h"
#include "door/session/dropfile.h"
#include "door/session/session_state.h"
#include "door/session/supervisor_state.h"
#include "door/terminal/caller_keys.h"
#include "door/terminal/display.h"
#include "door/terminal/key_queue.h"
#include "door/terminal/kit_log.h"
#include "door/terminal/od_terminal.h"
#include "door/terminal/utf8_output.h"

namespace door {

// Overwrites or clears the kit's global state piece by piece; InstallSessionDrivers and
// RemoveSessionDrivers call it before they replace drivers().
void ResetDoorForTest() {
  ReleaseOwnedDrivers();
  od_control = OdControl{};
  key_queue().Clear();
  flow_requests() = FlowRequests{};
  ResetCallerKeys();
  // A session may end inside an escape sequence or AVATAR repeat, which would swallow the next
  // one's first bytes.
  caller_utf8_output().Reset();
  ResetLocalEmulator();
  ForgetNotPlainFilesLogged();
  od_set_display_pace(0, nullptr);
  supervisor() = SupervisorState{};
  session_state() = SessionState{};
  // Set to the real routines, not left empty, so replacements don't carry over.
  door_info_file_routines() = DoorInfoFileRoutines{ReadDoorInfoFile, WriteDoorInfoFiles};
}

}  // namespace door
