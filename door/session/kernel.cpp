// The supervisor pass and the door's one blocking wait.
#include <poll.h>

#include <algorithm>
#include <climits>
#include <cstdint>

#include "door/drivers/drivers.h"
#include "door/session/kernel.h"
#include "door/session/od_session.h"
#include "door/session/session_state.h"
#include "door/session/supervisor_state.h"
#include "door/terminal/key_queue.h"

namespace door {

SupervisorState& supervisor() {
  static SupervisorState s;
  return s;
}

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
}

namespace {

// A terminal that floods the door still lets a pass end.
constexpr int kMaxLocalKeysPerPass = 256;
// The longest single wait when no deadline is nearer.
constexpr int64_t kLongestWaitMillis = 60000;

void TakeLocalKeys(int64_t now) {
  Keyboard& keyboard = *drivers().keyboard;
  for (int i = 0; i < kMaxLocalKeysPerPass && keyboard.KeyWaiting(); ++i) {
    const uint16_t code = keyboard.ReadKey();
    supervisor().last_activity = now;
    const auto character = static_cast<uint8_t>(code & 0xFF);
    if (character != 0) {
      QueueKey(character, true);
    } else {
      QueueKey(0, true);
      // The scan code is the second half of one key, not a flow-control key
      // (the scan code of cursor down is 'P').
      key_queue().Push(static_cast<uint8_t>(code >> 8), true);
    }
  }
}

void RefreshStatusWhenDue(int64_t now) {
  SupervisorState& s = supervisor();
  if (now < s.next_status_refresh && !s.status_refresh_wanted) return;
  if (od_control.status_line_enabled != 0 && s.status_line != kStatusNone) RefreshStatusLine(s.status_line);
  s.status_refresh_wanted = false;
  s.next_status_refresh = now + kStatusRefreshSeconds;
}

void TakeCallerInput(int64_t now) {
  if (od_control.caller_bps == 0) return;
  Line& caller = line();
  for (int byte = caller.ReadByte(); byte >= 0; byte = caller.ReadByte()) {
    supervisor().last_activity = now;
    if (od_control.remote_keyboard != 0) QueueKey(static_cast<uint8_t>(byte), false);
  }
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
  return best;
}

void WaitUntil(int64_t deadline_ms) {
  Clock& c = clock();
  const int64_t now = c.Millis();
  if (deadline_ms <= now) return;
  const int timeout = static_cast<int>(std::min<int64_t>(deadline_ms - now, INT_MAX));

  pollfd fds[3];
  int count = 0;
  Line& caller = line();
  AddFd(fds, &count, caller.InputFd(), POLLIN);
  if (caller.Pending() > 0) AddFd(fds, &count, caller.OutputFd(), POLLOUT);
  if (drivers().keyboard != nullptr) AddFd(fds, &count, drivers().keyboard->PollFd(), POLLIN);

  if (c.Wait(fds, count, timeout) <= 0) return;
  for (int i = 0; i < count; ++i) {
    const short r = fds[i].revents;
    if ((r & POLLNVAL) != 0 || ((r & (POLLHUP | POLLERR)) != 0 && (r & (POLLIN | POLLOUT)) == 0)) {
      NoteDead(fds[i].fd);
    }
  }
}

void IdleWait() {
  if (!session_state().started) od_init();
  WaitUntil(NextSupervisorDeadline(clock().Millis()));
}

}  // namespace door

void od_kernel() {
  od_init();
  const door::SessionState& state = door::session_state();
  door::SupervisorState& s = door::supervisor();
  if (!state.ready || state.ending || s.running) return;
  s.running = true;

  const int64_t now = door::clock().Seconds();
  door::line().Pump();
  if (od_control.caller_bps != 0 && !door::line().Carrier()) {
    s.running = false;
    od_exit(door::kExitCarrierLost, false);
  }
  door::TakeLocalKeys(now);
  door::RefreshStatusWhenDue(now);
  door::TakeCallerInput(now);

  s.last_ticks = door::clock().Ticks();
  if (door::drivers().mirror != nullptr) door::drivers().mirror->Refresh(door::screen());
  s.running = false;
}
