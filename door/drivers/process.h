// The process driver: ending the program, the exit-time clean-up, and the
// signals that ask for the end of the call, so tests can catch an exit
// instead of losing their process and play a signal without sending one.
#pragma once

namespace door {

class Process {
 public:
  virtual ~Process() = default;
  // Ends the program with code. Must not return.
  [[noreturn]] virtual void Exit(int code) = 0;
  // Registers fn to run when the program ends by any other route.
  virtual void AtExit(void (*fn)()) = 0;
  // From now on SIGTERM, SIGHUP and SIGINT only ask for the end of the call:
  // they are noted, and the supervisor ends the call when it next looks.
  virtual void CatchEndSignals() {}
  // The first of those signals noted, or 0.
  virtual int EndSignal() const { return 0; }
  // A descriptor that polls readable once such a signal has been noted, so
  // a wait wakes at once; -1 when there is none.
  virtual int EndSignalFd() const { return -1; }
  // Empties EndSignalFd after a wait woke on it; the signal stays noted.
  virtual void ClearEndSignalFd() {}
};

// The real process: flushes C streams and calls exit(). The end signals are
// noted by a handler that sets a flag and writes to a pipe; a signal the
// program was started with ignored (nohup) stays ignored.
class SystemProcess final : public Process {
 public:
  [[noreturn]] void Exit(int code) override;
  void AtExit(void (*fn)()) override;
  void CatchEndSignals() override;
  int EndSignal() const override;
  int EndSignalFd() const override;
  void ClearEndSignalFd() override;
};

}  // namespace door
