// Start and end of a session: od_init, od_exit and the exit-time clean-up.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "door/drivers/drivers.h"
#include "door/session/dropfile.h"
#include "door/session/kernel.h"
#include "door/session/od_session.h"
#include "door/session/session_state.h"
#include "door/session/supervisor_state.h"
#include "door/terminal/caller_keys.h"
#include "door/terminal/colour_names.h"
#include "door/terminal/display.h"
#include "door/terminal/key_queue.h"
#include "door/terminal/od_terminal.h"
#include "door/terminal/supervisor_link.h"
#include "door/terminal/utf8_output.h"

namespace door {

DoorInfoFileRoutines& door_info_file_routines() {
  static DoorInfoFileRoutines r{ReadDoorInfoFile, WriteDoorInfoFiles};
  return r;
}

bool SessionStarted() { return session_state().started; }

}  // namespace door

namespace {

using door::session_state;

// Clock ticks the end of a session waits at most for the caller to take what
// is still queued: 192 (10.5 s) as for the hang-up; 36 (2 s) when an end
// signal ended the call: the caller has gone or the node is shutting down,
// and the call ends as on a lost carrier, where nothing is waited for.
constexpr uint32_t kDrainTicks = 192;
constexpr uint32_t kDrainTicksAfterEndSignal = 36;

// Copies text into a fixed field, cut to fit and always terminated.
template <size_t N>
void CopyText(char (&field)[N], const char* text) {
  const size_t length = strnlen(text, N - 1);
  std::memcpy(field, text, length);
  field[length] = '\0';
}

// The terminal layer's start values: colour words where empty, the colour
// quote and the attribute prefix where unset.
void FillTerminalStartValues() {
  door::FillColourNames();
  if (od_control.colour_quote == '\0') od_control.colour_quote = '`';
  if (od_control.attribute_prefix == '\0') od_control.attribute_prefix = '@';
}

// Node number from TASK: its leading decimal digits, 1 when it gives none.
uint16_t NodeFromEnvironment() {
  const char* task = std::getenv("TASK");
  if (task == nullptr || *task < '0' || *task > '9') return 1;
  unsigned long node = 0;
  for (const char* p = task; *p >= '0' && *p <= '9'; ++p) {
    node = node * 10 + static_cast<unsigned long>(*p - '0');
    if (node > 65535) return 65535;
  }
  return static_cast<uint16_t>(node);
}

void SetSessionDefaults() {
  static constexpr unsigned char kBox[6] = {218, 196, 191, 179, 192, 217};
  std::memcpy(od_control.box_chars, kBox, sizeof kBox);
  od_control.caller_ansi = 0;
  od_control.caller_avatar = 0;
  od_control.caller_rip = 0;
  od_control.user_flags = 6;
  od_control.page_pausing = 1;
  door::key_queue().Clear();
  door::flow_requests() = door::FlowRequests{};
  door::ResetCallerKeys();
  door::caller_utf8_output().Reset();
  od_control.wants_chat = 0;
  od_control.remote_keyboard = 1;
  od_control.sysop_next = 0;
}

void StartLocalSession() {
  session_state().local = true;
  od_control.drop_file_kind = kDropLocal;
  od_control.caller_bps = 0;
  od_control.caller_ansi = 1;
  od_control.time_left = 60;
  CopyText(od_control.caller_location,
           od_control.bbs_name[0] != '\0' ? od_control.bbs_name : "Unknown Location");
}

template <typename T>
void SetIfUnset(T& field, T value) {
  if (field == T{}) field = value;
}

void SetSupervisionTexts() {
  SetIfUnset(od_control.od_time_warning,
             "\n\rWARNING: You only have %d minute(s) remaining for this session.\n\r\n\r");
  SetIfUnset(od_control.od_no_time, "\n\rSorry, you have used up of your time for this session.\n\r\n\r");
  SetIfUnset(od_control.od_inactivity_warning,
             "\n\rWARNING: Inactivity timeout in 5 seconds, press a key now to remain online.\n\r\n\r");
  SetIfUnset(od_control.od_inactivity_timeout,
             "\n\rMaximum user inactivity time has elapsed, please call again.\n\r\n\r");
  SetIfUnset(od_control.od_before_shell, "\n\rPlease wait a moment...\n\r");
  SetIfUnset(od_control.od_after_shell, "\n\r...Thanks for waiting\n\r\n\r");
  SetIfUnset(od_control.od_chat_start,
             "\n\rThe system operator has placed you in chat mode to talk with you:\n\r\n\r");
  SetIfUnset(od_control.od_chat_end, "\n\rChat mode ended.\n\r\n\r");
  SetIfUnset(od_control.od_hanging_up, "Terminating Call");
}

void InstallSysopKeys() {
  SetIfUnset(od_control.key_chat, door::kKeyAltC);
  SetIfUnset(od_control.key_dosshell, door::kKeyAltJ);
  SetIfUnset(od_control.key_hangup, door::kKeyAltH);
  SetIfUnset(od_control.key_lockout, door::kKeyAltL);
  SetIfUnset(od_control.key_drop2bbs, door::kKeyAltD);
  SetIfUnset(od_control.key_keyboardoff, door::kKeyAltK);
  SetIfUnset(od_control.key_sysopnext, door::kKeyAltN);
  SetIfUnset(od_control.key_moretime, door::kKeyUp);
  SetIfUnset(od_control.key_lesstime, door::kKeyDown);
  SetIfUnset(od_control.key_status[0], door::kKeyF1);
  SetIfUnset(od_control.key_status[1], door::kKeyF9);
  SetIfUnset(od_control.key_status[2], door::kKeyF10);
}

// The local screen belongs to the door: its window is rows 1 to 23, with
// status line 0 below.
void TakeOverLocalScreen() {
  door::LocalScreen& screen = door::screen();
  screen.Reset();
  screen.SetWindow(1, 1, door::LocalScreen::kColumns, 23);
  door::supervisor().status_line = door::kStatusCaller;
  door::DrawStatusLine(door::kStatusCaller);
}

void ExitTimeCleanUp();

void FinishStart() {
  auto& state = session_state();
  od_control.current_attribute = -1;
  od_control.inactivity_timeout = 200;
  od_control.inactivity_warning = 10;
  SetSupervisionTexts();
  state.time_left_at_start = od_control.time_left;
  if (od_control.sysop_name[0] == '\0') CopyText(od_control.sysop_name, "Sysop");
  if (state.local && od_control.caller_name[0] == '\0') CopyText(od_control.caller_name, od_control.sysop_name);
  state.bps_at_start = od_control.caller_bps;
  door::OpenCallerLine();
  door::StartSupervisorTimers(door::clock().Seconds());
  od_control.status_line_enabled = 1;
  door::OpenSysopConsole();
  InstallSysopKeys();
  TakeOverLocalScreen();
  if (!state.cleanup_registered) {
    state.cleanup_registered = true;
    door::drivers().process->AtExit(ExitTimeCleanUp);
  }
  state.ready = true;
  if (od_control.caller_rip != 0) od_clr_scr();
}

// The end of a start that cannot go on: the message, error level 0.
[[noreturn]] void AbandonStart(const char* message) {
  door::PrintCriticalError(message);
  session_state().started = false;
  door::EndProgram(0);
}

// A small frame with text in the middle of the local screen.
void ShowCentredNotice(const char* text) {
  door::LocalScreen& screen = door::screen();
  const int length = static_cast<int>(std::strlen(text));
  const int width = length + 4;
  const int left = (door::LocalScreen::kColumns - width) / 2 + 1;
  const int top = 11;
  const uint8_t attr = 0x70;
  const unsigned char* box = od_control.box_chars;
  for (int col = 0; col < width; ++col) {
    bool edge = col == 0 || col == width - 1;
    uint8_t top_char = col == 0 ? box[0] : (col == width - 1 ? box[2] : box[1]);
    uint8_t bottom_char = col == 0 ? box[4] : (col == width - 1 ? box[5] : box[1]);
    uint8_t middle = edge ? box[3] : (col >= 2 && col - 2 < length ? static_cast<uint8_t>(text[col - 2]) : ' ');
    screen.Set(top, left + col, door::Cell{top_char, attr});
    screen.Set(top + 1, left + col, door::Cell{middle, attr});
    screen.Set(top + 2, left + col, door::Cell{bottom_char, attr});
  }
  if (door::drivers().mirror != nullptr) door::drivers().mirror->Refresh(screen);
}

// The od_exit steps after the start check, up to but not including the
// process exit.
void EndSession(bool hangup) {
  auto& state = session_state();
  state.ending = true;
  od_control.caller_bps = state.bps_at_start;
  if (hangup) ShowCentredNotice(od_control.od_hanging_up != nullptr ? od_control.od_hanging_up : "Terminating Call");
  door::door_info_file_routines().write();
  if (hangup && od_control.caller_bps != 0) door::HangUpLine();
  door::screen().Reset();
  if (door::drivers().mirror != nullptr) door::drivers().mirror->Refresh(door::screen());
  // What the caller has not yet received goes out before the line is closed.
  if (!hangup && od_control.caller_bps != 0) {
    door::DrainOutput(door::drivers().process->EndSignal() != 0 ? kDrainTicksAfterEndSignal : kDrainTicks);
  }
  // What the caller did not take in that time is dropped, a terminal
  // device's own buffer too, so closing the line cannot wait for it again.
  if (od_control.caller_bps != 0 && door::line().Pending() > 0) door::line().DiscardOutput();
  door::CloseSessionDrivers();
  state.started = false;
  state.ready = false;
  state.ending = false;
}

void ExitTimeCleanUp() {
  const auto& state = session_state();
  if (!state.started || !state.ready || state.ending) return;
  // The program ended without od_exit: error level 6, the exit code stays the
  // one of the route that ended it.
  EndSession(false);
}


// The terminal layer reaches the supervisor only through this link, set up
// when the program loads: this file holds od_init, which every program links.
[[maybe_unused]] const bool kSupervisorLinked = [] {
  door::supervisor_link() = door::SupervisorLink{od_init, od_kernel, door::IdleWait, door::NoteActivity,
                                                 door::LastKernelTicks, door::IdleWaitUntil, door::NoteWatching};
  return true;
}();

}  // namespace

void od_init() {
  auto& state = session_state();
  if (state.started) return;
  state.started = true;
  state.ready = false;
  state.local = false;
  door::InstallBaseDrivers();
  // From here a signal asking to end the call is only noted, before the line
  // or the console is opened: the supervisor ends the call as on carrier loss.
  door::drivers().process->CatchEndSignals();
  FillTerminalStartValues();
  od_control.bbs_node = NodeFromEnvironment();
  SetSessionDefaults();

  if (od_control.local_login != 0) {
    StartLocalSession();
  } else if (!door::door_info_file_routines().read()) {
    if (od_control.drop_file_path[0] != '\0') {
      door::PrintStartupAdvice("no drop file could be read at %.60s (a DOOR.SYS, DOOR32.SYS, DORINFOn.DEF, "
                               "CHAIN.TXT, SFDOORS.DAT or CALLINFO.BBS, or a directory holding one); the session is "
                               "local; give the path the BBS wrote the node's drop file to",
                               od_control.drop_file_path);
    }
    od_control.drop_file_kind = kDropLocal;
    if (od_control.on_local_login != nullptr) od_control.on_local_login();
    if (od_control.local_login == 0) {
      AbandonStart("Critical Error [Door Kit]: Unable to read door information (drop) file.\n");
    }
    StartLocalSession();
  }
  FinishStart();
}

void od_exit(int errorlevel, bool hangup) {
  od_init();
  if (!session_state().ending) EndSession(hangup);
  door::EndProgram(errorlevel);
}

door::LocalTime od_local_time() { return door::clock().Now(); }

int64_t od_clock_millis() { return door::clock().Millis(); }
