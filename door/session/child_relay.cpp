// Relaying a child program's bytes to and from a telnet line, IAC doubled and undone.
#include "door/session/child_relay.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdint>

#include "door/drivers/drivers.h"
#include "door/drivers/line.h"
#include "door/drivers/telnet_filter.h"
#include "door/session/child_wait.h"

namespace door {
namespace {

constexpr size_t kBufferSize = 16384;  // each way
constexpr size_t kChunk = 4096;        // one read
// How often the child is asked whether it ended when the system gives no
// descriptor for that, and the longest wait in poll otherwise.
constexpr int kAskMillis = 100;
constexpr int kLongestWaitMillis = 1000;
// How long what the child wrote before it ended may take to reach the caller.
constexpr int kDrainMillis = 3000;

bool WouldBlock(int error) { return error == EAGAIN || error == EWOULDBLOCK || error == EINTR; }

// The two directions between the caller's socket and the door's end of the
// child's pair, each with a bounded buffer. A side is not read while the
// buffer it fills is full.
class Relay {
 public:
  Relay(int caller_fd, int child_fd) : caller_(caller_fd), child_(child_fd) {}

  // Waits (at most timeout_ms, and until end_fd or signal_fd is readable
  // when not -1) for either side to be ready, then moves what it can.
  void Step(int end_fd, int signal_fd, int timeout_ms) {
    std::array<pollfd, 4> fds{};
    nfds_t count = 0;
    const short caller_events = CallerEvents();
    if (caller_events != 0) fds[count++] = pollfd{caller_, caller_events, 0};
    const short child_events = ChildEvents();
    if (child_events != 0) fds[count++] = pollfd{child_, child_events, 0};
    if (end_fd >= 0) fds[count++] = pollfd{end_fd, POLLIN, 0};
    if (signal_fd >= 0) fds[count++] = pollfd{signal_fd, POLLIN, 0};
    if (poll(fds.data(), count, timeout_ms) <= 0) return;
    Move();
  }

  // The caller has gone, or sent end of file: nothing more comes from them.
  bool CallerLeft() const { return !caller_open_ || !caller_input_; }

  // Passes on what the child left in the pair, until nothing more is there,
  // the caller is gone or the deadline passes.
  void Drain() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kDrainMillis);
    for (;;) {
      const bool got = child_output_ && ReadChild();
      WriteCaller();
      if (!caller_open_ || (!got && to_caller_.empty())) return;
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                               std::chrono::steady_clock::now());
      if (left.count() <= 0) return;
      Step(-1, -1, static_cast<int>(std::min<int64_t>(left.count(), kLongestWaitMillis)));
    }
  }

 private:
  short CallerEvents() const {
    if (!caller_open_) return 0;
    short events = 0;
    if (caller_input_ && to_child_.room() > 0) events |= POLLIN;
    if (!to_caller_.empty()) events |= POLLOUT;
    return events;
  }
  short ChildEvents() const {
    short events = 0;
    if (child_output_ && to_caller_.room() >= 2) events |= POLLIN;
    if (child_input_ && !to_child_.empty()) events |= POLLOUT;
    return events;
  }

  // Every transfer is tried without blocking; a side that is not ready
  // simply moves nothing.
  void Move() {
    if (child_output_ && to_caller_.room() >= 2) ReadChild();
    if (caller_open_ && caller_input_ && to_child_.room() > 0) ReadCaller();
    WriteCaller();
    WriteChild();
  }

  // Child to caller: 255 doubled. Reads no more than the buffer can hold
  // doubled. True when bytes came.
  bool ReadChild() {
    std::array<uint8_t, kChunk> data;
    const size_t want = std::min(kChunk, to_caller_.room() / 2);
    if (want == 0) return false;
    const ssize_t n = recv(child_, data.data(), want, MSG_DONTWAIT);
    if (n < 0 && WouldBlock(errno)) return false;
    if (n <= 0) {
      child_output_ = false;
      return false;
    }
    if (!caller_open_) return true;
    for (ssize_t i = 0; i < n; ++i) {
      uint8_t wire[2];
      const size_t length = TelnetFilter::Encode(data[static_cast<size_t>(i)], wire);
      for (size_t j = 0; j < length; ++j) to_caller_.push(wire[j]);
    }
    return true;
  }

  // Caller to child: telnet commands removed. The filter never lengthens.
  void ReadCaller() {
    std::array<uint8_t, kChunk> data;
    const size_t want = std::min(kChunk, to_child_.room());
    const ssize_t n = recv(caller_, data.data(), want, MSG_DONTWAIT);
    if (n < 0 && WouldBlock(errno)) return;
    if (n < 0) {
      CallerGone();
      return;
    }
    if (n == 0) {
      caller_input_ = false;
      EndChildInputWhenSent();
      return;
    }
    const size_t kept = filter_.Filter(data.data(), static_cast<size_t>(n));
    if (!child_input_) return;
    for (size_t i = 0; i < kept; ++i) to_child_.push(data[i]);
  }

  void WriteCaller() {
    while (caller_open_ && !to_caller_.empty()) {
      const std::string_view run = to_caller_.front_run();
      const ssize_t n = send(caller_, run.data(), run.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
      if (n < 0 && WouldBlock(errno)) return;
      if (n <= 0) {
        CallerGone();
        return;
      }
      to_caller_.drop_front(static_cast<size_t>(n));
    }
  }

  void WriteChild() {
    while (child_input_ && !to_child_.empty()) {
      const std::string_view run = to_child_.front_run();
      const ssize_t n = send(child_, run.data(), run.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
      if (n < 0 && WouldBlock(errno)) return;
      if (n <= 0) {
        // The child no longer reads: what the caller sends is dropped.
        child_input_ = false;
        to_child_.clear();
        return;
      }
      to_child_.drop_front(static_cast<size_t>(n));
    }
    EndChildInputWhenSent();
  }

  // The caller sent end of file: once the child has had everything, it sees
  // end of file too.
  void EndChildInputWhenSent() {
    if (caller_input_ || !child_input_ || !to_child_.empty()) return;
    shutdown(child_, SHUT_WR);
    child_input_ = false;
  }

  // The caller hung up: the relay ends both ways. The child sees end of file
  // on reading and an error on writing, as on a line that has gone.
  void CallerGone() {
    caller_open_ = false;
    caller_input_ = false;
    to_caller_.clear();
    to_child_.clear();
    shutdown(child_, SHUT_RDWR);
    child_input_ = false;
    child_output_ = false;
  }

  int caller_;
  int child_;
  ByteRing<kBufferSize> to_caller_;
  ByteRing<kBufferSize> to_child_;
  TelnetFilter filter_;
  bool caller_open_ = true;   // the caller is still there
  bool caller_input_ = true;  // the caller may still send
  bool child_input_ = true;   // the child's end still takes bytes
  bool child_output_ = true;  // the child's end may still give bytes
};

// Closes a descriptor when it goes out of scope.
class OwnedFd {
 public:
  explicit OwnedFd(int fd) : fd_(fd) {}
  ~OwnedFd() { Reset(); }
  OwnedFd(const OwnedFd&) = delete;
  OwnedFd& operator=(const OwnedFd&) = delete;
  int get() const { return fd_; }
  void Reset() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

}  // namespace

ChildEnd RunRelayed(Spawner& spawner, int caller_fd, const char* path, char* const argv[], char* const envp[],
                    const ChildStdio& stdio, bool* call_ended) {
  if (call_ended != nullptr) *call_ended = false;
  int pair[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
    return ChildEnd{ChildEnd::Kind::kNotStarted, errno};
  }
  OwnedFd door_end(pair[0]);
  OwnedFd child_end(pair[1]);
  const int flags = fcntl(door_end.get(), F_GETFL);
  if (flags < 0 || fcntl(door_end.get(), F_SETFL, flags | O_NONBLOCK) != 0) {
    return ChildEnd{ChildEnd::Kind::kNotStarted, errno};
  }
  ChildStdio child_stdio = stdio;
  child_stdio.in = child_end.get();
  child_stdio.out = child_end.get();
  const std::unique_ptr<RunningChild> child = spawner.Start(path, argv, envp, child_stdio);
  // Only the child holds its end now, so its closing shows as end of file.
  child_end.Reset();

  Relay relay(caller_fd, door_end.get());
  const Process* process = drivers().process;
  const int signal_fd = process != nullptr ? process->EndSignalFd() : -1;
  using SteadyClock = std::chrono::steady_clock;
  auto stop_at = SteadyClock::time_point::max();
  ChildEnd end;
  while (!child->Ended(&end)) {
    if (EndSignalNoted()) stop_at = SteadyClock::now();
    if (relay.CallerLeft() && stop_at == SteadyClock::time_point::max()) {
      stop_at = SteadyClock::now() + std::chrono::milliseconds(kLeftLineGraceMillis);
    }
    const auto now = SteadyClock::now();
    if (now >= stop_at) {
      end = child->Stop(kChildStopGraceMillis);
      if (call_ended != nullptr) *call_ended = true;
      return end;
    }
    const int end_fd = child->EndFd();
    int timeout = end_fd >= 0 ? kLongestWaitMillis : kAskMillis;
    if (stop_at != SteadyClock::time_point::max()) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(stop_at - now).count();
      timeout = static_cast<int>(std::min<int64_t>(timeout, left + 1));
    }
    relay.Step(end_fd, signal_fd, timeout);
  }
  if (end.kind != ChildEnd::Kind::kNotStarted) relay.Drain();
  return end;
}

}  // namespace door
