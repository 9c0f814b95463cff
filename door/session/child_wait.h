// Waiting for a child program while the call goes on around it. The call
// ends when an end signal comes or the caller leaves the line; the child and
// its process group are then stopped, so no node is held by a program whose
// caller is gone.
#pragma once

#include "door/drivers/spawner.h"

namespace door {

// How the caller's line is watched while the child runs.
enum class LineWatch {
  kNone,        // no line (a local session): only the end signals count
  kDoorReads,   // the door keeps the line: what arrives is read into its queue
  kChildReads,  // the child has the line: it is watched, never read
};

// After the caller leaves a line the child has, the child still gets this
// long to take what the caller sent last, see the hang-up and end by itself.
inline constexpr int kLeftLineGraceMillis = 1000;

struct ExecWatch;

struct ChildWait {
  ChildEnd end;
  // The watch given to the wait said the child may not go on: it was
  // stopped with its process group.
  bool stopped_by_watch = false;
  // The child was stopped because the call ended. A child that ended by
  // itself leaves the call's end to the supervisor, so what it finished
  // (a download sent) is still accounted.
  bool call_ended = false;
};

// Waits for child to end, watching the line as given and the end signals;
// with an exec watch, also asking it every interval whether the child may go
// on. A watched wait goes through the clock driver, so a test clock moves the
// watch's time on.
ChildWait WaitForChildInCall(RunningChild& child, LineWatch watch, const ExecWatch* exec_watch = nullptr);

// True once an end signal (SIGTERM, SIGHUP, SIGINT) has been noted.
bool EndSignalNoted();

// Ends the call after a child program was stopped because the call ended:
// error level 1, as for a lost carrier.
[[noreturn]] void EndCallAfterChild();

}  // namespace door
