// The wait for a child program: the child, the end signals, the caller's line and an optional watch.
#include "door/session/child_wait.h"

#include <poll.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>

#include "door/drivers/drivers.h"
#include "door/session/exec_watch.h"
#include "door/session/kernel.h"
#include "door/session/od_session.h"

namespace door {
namespace {

using SteadyClock = std::chrono::steady_clock;

// The longest single wait when the child can be waited for through a
// descriptor, and how often it is asked otherwise.
constexpr int kLongestWaitMillis = 1000;
constexpr int kAskMillis = 100;

int MillisUntil(SteadyClock::time_point when) {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(when - SteadyClock::now()).count();
  return static_cast<int>(std::clamp<int64_t>(left, 0, kLongestWaitMillis));
}

// Watches the caller's line for the caller leaving. A line the child has is
// only polled for hang-up and error, so every byte stays the child's; a line
// the door keeps is read into its receive queue as bytes arrive.
class LineWatcher {
 public:
  explicit LineWatcher(LineWatch watch) : watch_(watch) {}

  bool Left() const { return left_; }

  // Looks at the carrier without reading.
  void CheckCarrier() {
    if (watch_ != LineWatch::kNone && !left_ && !line().Carrier()) left_ = true;
  }

  // Adds the line's descriptors; returns how many were added.
  int AddFds(pollfd* fds) {
    if (watch_ == LineWatch::kNone || left_) return 0;
    Line& caller = line();
    int count = 0;
    const int in = caller.InputFd();
    const int out = caller.OutputFd();
    if (in >= 0) {
      short events = POLLRDHUP;
      if (watch_ == LineWatch::kDoorReads) {
        if (caller.Available() < Line::kReceiveSize) events |= POLLIN;
        if (caller.Pending() > 0 && out == in) events |= POLLOUT;
      }
      fds[count++] = pollfd{in, events, 0};
    }
    if (out >= 0 && out != in) {
      // Polled for an error only: a reader gone.
      short events = 0;
      if (watch_ == LineWatch::kDoorReads && caller.Pending() > 0) events |= POLLOUT;
      fds[count++] = pollfd{out, events, 0};
    }
    return count;
  }

  void Look(const pollfd* fds, int count) {
    bool pump = false;
    for (int i = 0; i < count; ++i) {
      const short r = fds[i].revents;
      if ((r & (POLLHUP | POLLRDHUP | POLLERR | POLLNVAL)) != 0) left_ = true;
      if ((r & (POLLIN | POLLOUT)) != 0) pump = true;
    }
    if (pump && watch_ == LineWatch::kDoorReads) line().Pump();
    CheckCarrier();
  }

 private:
  LineWatch watch_;
  bool left_ = false;
};

}  // namespace

bool EndSignalNoted() {
  const Process* process = drivers().process;
  return process != nullptr && process->EndSignal() != 0;
}

void EndCallAfterChild() { od_exit(kExitCarrierLost, false); }

namespace {

// The exec watch's questions, each interval of the clock driver's time.
class WatchAsker {
 public:
  explicit WatchAsker(const ExecWatch* watch)
      : watch_(watch), next_(watch != nullptr ? clock().Millis() + watch->interval_ms : 0) {}

  bool Active() const { return watch_ != nullptr; }
  int Interval() const { return watch_->interval_ms; }

  // False once the watch says the child may not go on.
  bool KeepGoing() {
    if (watch_ == nullptr || clock().Millis() < next_) return true;
    next_ = clock().Millis() + watch_->interval_ms;
    return watch_->keep_going == nullptr || watch_->keep_going(watch_->context);
  }

 private:
  const ExecWatch* watch_;
  int64_t next_;
};

}  // namespace

ChildWait WaitForChildInCall(RunningChild& child, LineWatch watch, const ExecWatch* exec_watch) {
  ChildWait result;
  LineWatcher caller(watch);
  WatchAsker asker(exec_watch);
  SteadyClock::time_point stop_at = SteadyClock::time_point::max();
  const Process* process = drivers().process;
  const int signal_fd = process != nullptr ? process->EndSignalFd() : -1;
  caller.CheckCarrier();
  for (;;) {
    if (child.Ended(&result.end)) break;
    if (EndSignalNoted()) stop_at = SteadyClock::now();
    if (caller.Left() && stop_at == SteadyClock::time_point::max()) {
      const bool grace = watch == LineWatch::kChildReads;
      stop_at = SteadyClock::now() + std::chrono::milliseconds(grace ? kLeftLineGraceMillis : 0);
    }
    if (SteadyClock::now() >= stop_at) {
      result.end = child.Stop(kChildStopGraceMillis);
      result.call_ended = true;
      break;
    }
    if (!asker.KeepGoing()) {
      result.end = child.Stop(kChildStopGraceMillis);
      result.stopped_by_watch = true;
      break;
    }
    std::array<pollfd, 4> fds{};
    int count = 0;
    const int end_fd = child.EndFd();
    if (end_fd >= 0) fds[count++] = pollfd{end_fd, POLLIN, 0};
    if (signal_fd >= 0) fds[count++] = pollfd{signal_fd, POLLIN, 0};
    const int line_at = count;
    count += caller.AddFds(fds.data() + count);
    int timeout = end_fd >= 0 ? kLongestWaitMillis : kAskMillis;
    if (asker.Active()) timeout = std::min(timeout, asker.Interval());
    if (stop_at != SteadyClock::time_point::max()) timeout = std::min(timeout, MillisUntil(stop_at));
    const nfds_t n = static_cast<nfds_t>(count);
    const int ready = asker.Active() ? clock().Wait(fds.data(), static_cast<int>(n), timeout)
                                     : poll(fds.data(), n, timeout);
    if (ready > 0) {
      caller.Look(fds.data() + line_at, count - line_at);
    } else {
      caller.CheckCarrier();
    }
  }
  return result;
}

}  // namespace door
