// A pipe that plays the sysop's console for a child program: the child and
// everything it starts write to its writing end.
#pragma once

#include <string>

#include "door/drivers/console.h"

namespace door_test {

class ConsolePipe {
 public:
  ConsolePipe();
  ~ConsolePipe();
  ConsolePipe(const ConsolePipe&) = delete;
  ConsolePipe& operator=(const ConsolePipe&) = delete;

  // The console a launch is given: no input, output into the pipe.
  door::ConsoleFds Fds() const { return door::ConsoleFds{-1, fds[1]}; }
  // Everything the pipe holds now, read without waiting.
  std::string Read() const;
  // Closes this side's writing end; true when the reading end then sees the
  // end within ms, which it does once every writer has ended (whatever was
  // written before is skipped).
  bool AllWritersGone(int ms);

  int fds[2] = {-1, -1};  // reading end, writing end
};

// Everything that can be read from fd without waiting.
std::string DrainWithoutWaiting(int fd);

}  // namespace door_test
