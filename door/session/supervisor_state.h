// The supervisor's own state (not part of od_control). Times are seconds on the
// kit's clock (Clock::Seconds).
#pragma once

#include <cstdint>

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
  bool running = false;             // a pass is in progress
  bool hook_running = false;        // a break-in hook is running
  // Descriptors that reported a hang-up or an invalid descriptor with nothing
  // left to read: later waits leave them out, so they cannot wake every wait.
  int dead_fds[3] = {-1, -1, -1};
};

SupervisorState& supervisor();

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

// Starts the timers of a fresh session at now (seconds).
void StartSupervisorTimers(int64_t now);

}  // namespace door
