// The supervisor's own state (not part of od_control). Times are seconds on the
// kit's clock (Clock::Seconds).
#pragma once

#include <cstdint>

#include "door/session/held_texts.h"

namespace door {

// Status line numbers.
inline constexpr int kStatusCaller = 0;
inline constexpr int kStatusHelp = 7;
inline constexpr int kStatusNone = 8;

// Seconds between two redraws of the status line.
inline constexpr int64_t kStatusRefreshSeconds = 3;
// Seconds between two minute ticks of time_left.
inline constexpr int64_t kMinuteSeconds = 60;

struct SupervisorState {
  int64_t last_activity = 0;        // caller's or sysop's last key
  bool inactivity_warned = false;   // warning shown since the last activity
  int64_t next_minute = 0;          // next decrement of time_left
  int64_t next_status_refresh = 0;  // next redraw of the status line's changing parts
  bool status_refresh_wanted = false;
  int status_line = kStatusNone;    // line shown on rows 24 and 25
  uint32_t last_ticks = 0;          // tick count at the end of the last pass
  // The precise time the last wait saw. A pass whose coarse reading lies
  // behind it takes that time instead, so a deadline the wait saw reached is
  // acted on at once rather than waited for again.
  int64_t precise_floor_ms = 0;
  bool running = false;             // a pass is in progress
  bool hook_running = false;        // a break-in hook is running
  bool shell_running = false;       // the sysop's shell key is being served
  bool chat_requested = false;      // the chat key came while a chat could not start
  uint16_t seen_inactivity_timeout = 0;  // inactivity_timeout at the last pass
  bool seen_status_enabled = false;      // status_line_enabled at the last pass
  // The caller watches a paced display: it counts as activity, and a time
  // warning due meanwhile waits for its end (time_warning_waiting).
  bool watching = false;
  bool time_warning_waiting = false;
  // Descriptors that reported a hang-up or an invalid descriptor with nothing
  // left to read: later waits leave them out, so they cannot wake every wait.
  int dead_fds[3] = {-1, -1, -1};
  // Texts the pass had no room on the line for yet (last: the fields every
  // pass looks at stay together).
  HeldTexts held_texts;
};

inline SupervisorState& supervisor() {
  static SupervisorState s;
  return s;
}

// Milliseconds on the kit's clock of the nearest supervisor deadline still to
// come: status refresh, minute tick, inactivity, the keyboard's own deadline.
// Deadlines already passed are left out: the pass before a wait had its
// chance to act on them, and waiting for them again would spin.
int64_t NextSupervisorDeadline(int64_t now_ms);

// Blocks until the line or the keyboard has input, the transmit queue can
// drain, or deadline_ms is reached. Returns at once when it has passed.
void WaitUntil(int64_t deadline_ms);

// Draws status line `line` in full on rows 24 and 25, and redraws the changing
// parts of the one shown. Neither status line is drawn yet: the rows stay as
// they are.
void DrawStatusLine(int line);
void RefreshStatusLine(int line);
// Shows status line `line` in full even when it is the one shown, making room
// for it first when the door had the whole screen.
void ShowStatusLine(int line);

// Starts the timers of a fresh session at now (seconds).
void StartSupervisorTimers(int64_t now);

// Shows one of the supervisor's texts to the caller and on the local screen,
// in the current attribute. Nothing for a null text. Outside a pass it is
// sent as any output is; inside one only with the room the line has, kept
// until deadline_ms when it has none (by default the time the end of a
// session gives the line to empty).
void ShowSupervisorText(const char* text);
void ShowSupervisorText(const char* text, int64_t deadline_ms);

// The caller starts or stops watching a paced display (the terminal layer
// says so through its link). Either way counts as activity.
void NoteWatching(bool on);

// Ends the call from inside a pass (the pass's running flag lowered first).
[[noreturn]] void EndCallFromPass(int errorlevel, bool hangup);

// Runs a break-in hook (if set) with the hook-running flag raised.
void RunBreakInHook(void (*hook)());

// Acts on one key from the local keyboard: a sysop key, or a key for the
// key queue. Called by the pass with the key's time as last activity.
void ActOnLocalKey(uint16_t code);

// Starts the chat or the shell from inside a pass: the pass's running flag
// is lowered meanwhile, so the chat's own key polling is supervised.
void RunFromPass(void (*action)());

// True when a requested chat may start now: no break-in hook runs, no shell
// is being served, no chat is on.
bool ChatMayStart();

// The sysop's shell key: hooks, texts and the command interpreter.
void RunSysopShell();

}  // namespace door
