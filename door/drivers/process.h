// The process driver: ending the program and the exit-time clean-up, so tests
// can catch an exit instead of losing their process.
#pragma once

namespace door {

class Process {
 public:
  virtual ~Process() = default;
  // Ends the program with code. Must not return.
  [[noreturn]] virtual void Exit(int code) = 0;
  // Registers fn to run when the program ends by any other route.
  virtual void AtExit(void (*fn)()) = 0;
};

// The real process: flushes C streams and calls exit().
class SystemProcess final : public Process {
 public:
  [[noreturn]] void Exit(int code) override;
  void AtExit(void (*fn)()) override;
};

}  // namespace door
