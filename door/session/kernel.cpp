// The supervisor pass and the door's one blocking wait.
#include <poll.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "door/drivers/drivers.h"
#include "door/session/kernel.h"
#include "door/session/od_session.h"
#include "door/session/session_state.h"
#include "door/session/supervisor_state.h"
#include "door/terminal/caller_keys.h"
#include "door/terminal/key_queue.h"
#include "door/terminal/od_terminal.h"

namespace door {

uint32_t LastKernelTicks() { return supervisor().last_ticks; }

void NoteActivity() {
  if (drivers().clock != nullptr) supervisor().last_activity = clock().Seconds();
}

void StartSupervisorTimers(int64_t now) {
  SupervisorState& s = supervisor();
  s = SupervisorState{};
  s.last_activity = now;
  s.next_minute = now + kMinuteSeconds;
  s.next_status_refresh = now + kStatusRefreshSeconds;
  s.last_ticks = clock().Ticks();
  s.seen_inactivity_timeout = od_control.inactivity_timeout;
  // od_init switches the status line on and shows line 0 itself.
  s.seen_status_enabled = true;
}

// How long a text a pass could not send yet is kept by default: longer than
// the end of a session waits for the line to empty (192 ticks, 10.5 s), so
// the texts of the pass that ends the call last as long as that wait.
constexpr int64_t kTextHoldMillis = 15000;

void ShowSupervisorText(const char* text, int64_t deadline_ms) {
  if (text == nullptr) return;
  if (!supervisor().running) {
    od_disp_str(text);
    return;
  }
  // Inside a pass: a wait for room would hold the pass, and with it the
  // call, for as long as the caller does not read.
  const size_t length = std::strlen(text);
  SendOrHoldText(text, length, deadline_ms);
  screen().Write(text, length);
}

void ShowSupervisorText(const char* text) {
  if (text != nullptr) ShowSupervisorText(text, clock().Millis() + kTextHoldMillis);
}

void NoteWatching(bool on) {
  SupervisorState& s = supervisor();
  s.watching = on;
  s.inactivity_warned = false;
  NoteActivity();
}

void RunBreakInHook(void (*hook)()) {
  if (hook == nullptr) return;
  SupervisorState& s = supervisor();
  const bool was_running = s.hook_running;
  s.hook_running = true;
  hook();
  s.hook_running = was_running;
}

void RunFromPass(void (*action)()) {
  SupervisorState& s = supervisor();
  const bool in_pass = s.running;
  s.running = false;
  action();
  s.running = in_pass;
}

void EndCallFromPass(int errorlevel, bool hangup) {
  supervisor().running = false;
  od_exit(errorlevel, hangup);
}

bool ChatMayStart() {
  const SupervisorState& s = supervisor();
  return !s.hook_running && !s.shell_running && od_control.chat_active == 0;
}

namespace {

// The longest single wait when no deadline is nearer.
constexpr int64_t kLongestWaitMillis = 60000;
constexpr int16_t kTimeWarningMinutes = 3;

// The caller watches a paced display, and no chat has broken into it (a
// chat is supervised as everywhere else).
bool CallerWatching() { return supervisor().watching && od_control.chat_active == 0; }

// The time warning with the minutes left in place of its %d. Of use until
// the next minute tick, which brings the next warning or the end.
void ShowTimeWarning(int minutes) {
  const char* text = od_control.od_time_warning;
  if (text == nullptr) return;
  const int64_t deadline_ms = supervisor().next_minute * 1000;
  const char* mark = std::strstr(text, "%d");
  if (mark == nullptr) {
    ShowSupervisorText(text, deadline_ms);
    return;
  }
  char shown[256];
  std::snprintf(shown, sizeof shown, "%.*s%d%s", static_cast<int>(mark - text), text, minutes, mark + 2);
  ShowSupervisorText(shown, deadline_ms);
}

// True when the warning was shown.
bool WatchInactivity(int64_t now) {
  SupervisorState& s = supervisor();
  const uint16_t timeout = od_control.inactivity_timeout;
  if (s.seen_inactivity_timeout == 0 && timeout != 0) s.last_activity = now;
  s.seen_inactivity_timeout = timeout;
  if (timeout == 0) return false;
  // A caller watching a paced display is not idle.
  if (CallerWatching()) {
    s.last_activity = now;
    s.inactivity_warned = false;
    return false;
  }
  const int64_t idle = now - s.last_activity;
  if (idle > timeout) {
    ShowSupervisorText(od_control.od_inactivity_timeout);
    EndCallFromPass(kExitInactivity, true);
  }
  if (timeout - idle < od_control.inactivity_warning) {
    if (!s.inactivity_warned) {
      s.inactivity_warned = true;
      // Of use until the time-out it warns of.
      ShowSupervisorText(od_control.od_inactivity_warning, (s.last_activity + timeout + 1) * 1000);
      return true;
    }
  } else {
    s.inactivity_warned = false;
  }
  return false;
}

// The minute tick due: time_left counts one down. A warning due while the
// caller watches a paced display is not written into the art: it waits.
void TickMinute() {
  SupervisorState& s = supervisor();
  s.next_minute += kMinuteSeconds;
  s.status_refresh_wanted = true;
  if (od_control.time_left > INT16_MIN) --od_control.time_left;
  if (od_control.time_left > kTimeWarningMinutes) return;
  if (CallerWatching()) {
    s.time_warning_waiting = true;
  } else {
    ShowTimeWarning(od_control.time_left);
  }
}

// A warning that waited for a paced display is shown once it has ended, or
// at once when the time is up (the call ends in the middle of the art).
bool ShowWaitingTimeWarning() {
  if (CallerWatching() && od_control.time_left > 0) return false;
  supervisor().time_warning_waiting = false;
  ShowTimeWarning(od_control.time_left);
  return true;
}

// True when a tick was taken or a warning shown.
bool TakeMinuteTick(int64_t now) {
  SupervisorState& s = supervisor();
  bool acted = false;
  if (now >= s.next_minute) {
    TickMinute();
    acted = true;
  }
  if (s.time_warning_waiting) acted |= ShowWaitingTimeWarning();
  return acted;
}

// A chat asked for while it could not start begins as soon as it can;
// otherwise one key from the local keyboard is acted on. True when something
// was done (it may have taken a while).
bool TakeSysopKey(int64_t now) {
  SupervisorState& s = supervisor();
  if (s.chat_requested && ChatMayStart()) {
    s.chat_requested = false;
    RunFromPass(od_chat);
    return true;
  }
  Keyboard& keyboard = *drivers().keyboard;
  if (!keyboard.KeyWaiting()) return false;
  const uint16_t code = keyboard.ReadKey();
  s.last_activity = now;
  ActOnLocalKey(code);
  return true;
}

void ShowStatusWhenSwitchedOn() {
  SupervisorState& s = supervisor();
  const bool enabled = od_control.status_line_enabled != 0;
  if (enabled && !s.seen_status_enabled) ShowStatusLine(kStatusCaller);
  s.seen_status_enabled = enabled;
}

void RefreshStatusWhenDue(int64_t now) {
  SupervisorState& s = supervisor();
  if (now < s.next_status_refresh && !s.status_refresh_wanted) return;
  if (od_control.status_line_enabled != 0 && s.status_line != kStatusNone) RefreshStatusLine(s.status_line);
  s.status_refresh_wanted = false;
  s.next_status_refresh = now + kStatusRefreshSeconds;
}

// The caller's bytes become keys; a sequence whose next byte has not come
// by its time is given up only after what has arrived was read.
void TakeCallerInput(int64_t now, int64_t now_ms) {
  if (od_control.caller_bps == 0) return;
  Line& caller = line();
  for (int byte = caller.ReadByte(); byte >= 0; byte = caller.ReadByte()) {
    supervisor().last_activity = now;
    TakeCallerByte(static_cast<uint8_t>(byte), now_ms);
  }
  ExpireCallerKeys(now_ms);
}

bool IsDead(int fd) {
  const auto& dead = supervisor().dead_fds;
  return std::find(std::begin(dead), std::end(dead), fd) != std::end(dead);
}

void NoteDead(int fd) {
  auto& dead = supervisor().dead_fds;
  for (int& slot : dead) {
    if (slot == -1) {
      slot = fd;
      return;
    }
  }
}

void AddFd(pollfd* fds, int* count, int fd, short events) {
  if (fd < 0 || IsDead(fd)) return;
  for (int i = 0; i < *count; ++i) {
    if (fds[i].fd == fd) {
      fds[i].events = static_cast<short>(fds[i].events | events);
      return;
    }
  }
  fds[*count] = pollfd{fd, events, 0};
  ++*count;
}

}  // namespace

int64_t NextSupervisorDeadline(int64_t now_ms) {
  const SupervisorState& s = supervisor();
  int64_t best = now_ms + kLongestWaitMillis;
  auto consider = [&](int64_t ms) {
    if (ms > now_ms && ms < best) best = ms;
  };
  consider(s.next_status_refresh * 1000);
  consider(s.next_minute * 1000);
  if (od_control.inactivity_timeout != 0) {
    // The limit and the warning fall due once strictly more seconds than
    // allowed have passed.
    const int64_t limit = s.last_activity + od_control.inactivity_timeout;
    consider((limit + 1) * 1000);
    if (!s.inactivity_warned) consider((limit - od_control.inactivity_warning + 1) * 1000);
  }
  if (drivers().keyboard != nullptr) {
    const int64_t key_deadline = drivers().keyboard->DeadlineMillis();
    if (key_deadline >= 0) consider(key_deadline);
  }
  // A sequence whose time has run out is given up by the next pass, at once.
  const int64_t caller_keys_deadline = od_control.caller_bps != 0 ? CallerKeysDeadline() : -1;
  if (caller_keys_deadline >= 0) consider(std::max(caller_keys_deadline, now_ms + 1));
  return best;
}

void WaitUntil(int64_t deadline_ms) {
  Clock& c = clock();
  const int64_t now = c.Millis();
  supervisor().precise_floor_ms = now;
  if (deadline_ms <= now) return;
  const int timeout = static_cast<int>(std::min<int64_t>(deadline_ms - now, INT_MAX));

  pollfd fds[4];
  int count = 0;
  Line& caller = line();
  // What a supervisor pass left queued goes out before the sleep. That pump
  // also reads: a caller who answered the output at once must not wait for
  // the next deadline to be heard.
  if (caller.Pending() > 0) caller.Pump();
  if (caller.Available() > 0) return;
  AddFd(fds, &count, caller.InputFd(), POLLIN);
  if (caller.Pending() > 0) AddFd(fds, &count, caller.OutputFd(), POLLOUT);
  if (drivers().keyboard != nullptr) AddFd(fds, &count, drivers().keyboard->PollFd(), POLLIN);
  // An end signal wakes the wait at once; the next pass acts on it.
  Process& process = *drivers().process;
  const int signal_fd = process.EndSignalFd();
  AddFd(fds, &count, signal_fd, POLLIN);

  const int ready = c.Wait(fds, count, timeout);
  supervisor().precise_floor_ms = c.Millis();
  if (ready <= 0) return;
  for (int i = 0; i < count; ++i) {
    const short r = fds[i].revents;
    if (fds[i].fd == signal_fd) {
      if ((r & POLLIN) != 0) process.ClearEndSignalFd();
      continue;
    }
    // What arrived is read at once, whenever the next pass looks for input.
    if (fds[i].fd == caller.InputFd() && (r & (POLLIN | POLLHUP)) != 0) caller.Pump();
    if ((r & POLLNVAL) != 0 || ((r & (POLLHUP | POLLERR)) != 0 && (r & (POLLIN | POLLOUT)) == 0)) {
      NoteDead(fds[i].fd);
    }
  }
}

void IdleWait() { IdleWaitUntil(INT64_MAX); }

void IdleWaitUntil(int64_t deadline_ms) {
  if (!session_state().started) od_init();
  // The pass takes one local key at a time: keys still waiting are no reason
  // to sleep. Inside a pass nothing would take them, so the wait goes on.
  if (!supervisor().running && drivers().keyboard != nullptr && drivers().keyboard->KeyWaiting()) return;
  WaitUntil(std::min(deadline_ms, NextSupervisorDeadline(clock().Millis())));
}

}  // namespace door

void od_kernel() {
  const door::SessionState& state = door::session_state();
  if (!state.started) od_init();
  door::SupervisorState& s = door::supervisor();
  if (!state.ready || state.ending || s.running) return;
  s.running = true;

  // One reading of the coarse clock serves the pass: its seconds, and its
  // ticks as the pass's end (nothing below takes long unless a step acted).
  uint32_t ticks = 0;
  int64_t millis = 0;
  door::clock().ReadCoarse(&ticks, &millis);
  if (millis < s.precise_floor_ms) {
    // The coarse clock lags behind what the last wait saw: that moment it is.
    millis = s.precise_floor_ms;
    ticks = door::MillisToTicks(millis);
  }
  int64_t now = millis / 1000;
  door::line().PumpBatched(millis);
  if (s.held_texts.count != 0) door::SendHeldTexts();
  if (od_control.caller_bps != 0 && !door::line().Carrier()) door::EndCallFromPass(door::kExitCarrierLost, false);
  // SIGTERM, SIGHUP or SIGINT: the call ends as when the carrier is lost.
  if (door::drivers().process->EndSignal() != 0) door::EndCallFromPass(door::kExitCarrierLost, false);
  // Shown text (waiting for room on the line), a chat or a shell may have
  // taken a while. A pass that does none of them reads the clock once: one
  // runs between every two pieces of output.
  bool acted = door::WatchInactivity(now);
  acted |= door::TakeMinuteTick(now);
  acted |= door::TakeSysopKey(now);
  if (acted) {
    door::clock().ReadBoth(&ticks, &millis);
    now = millis / 1000;
  }
  door::ShowStatusWhenSwitchedOn();
  door::RefreshStatusWhenDue(now);
  door::TakeCallerInput(now, millis);
  if (od_control.time_left <= 0) {
    door::ShowSupervisorText(od_control.od_no_time);
    door::EndCallFromPass(door::kExitTimeUp, false);
  }

  s.last_ticks = ticks;
  if (door::drivers().mirror != nullptr) door::drivers().mirror->Refresh(door::screen());
  s.running = false;
}
