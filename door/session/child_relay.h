// A child program on a telnet line. Programs such as sz and rz know nothing of
// telnet, so the child does not get the caller's socket: it talks to one end of
// a socket pair, and the door relays between the other end and the caller
// while it waits, doubling 255 towards the caller and removing the caller's
// telnet commands (IAC IAC giving 255, CR NUL giving CR) towards the child.
#pragma once

#include "door/drivers/spawner.h"

namespace door {

// Runs path through spawner with its standard input and output on the relayed
// pair (standard error as stdio.err says) and waits for it. caller_fd is the
// caller's stream socket; its blocking mode is left as it is. When the caller
// hangs up or sends end of file, the child is given what the caller sent and
// end of file, and gets a short while to end by itself; when an end signal
// comes, or the child does not end in that while, it is stopped with its
// process group and *call_ended (when given) is set. After a child that ended
// by itself, what it wrote is passed on within a short deadline. Returns how
// the child ended.
ChildEnd RunRelayed(Spawner& spawner, int caller_fd, const char* path, char* const argv[], char* const envp[],
                    const ChildStdio& stdio, bool* call_ended = nullptr);

}  // namespace door
