// Helpers shared by the socket lines.
#pragma once

namespace door {

// True when fd is an open stream socket.
bool IsStreamSocket(int fd);
// Hangs up a socket line: both directions shut down, then the descriptor closed.
void HangUpSocket(int fd);

}  // namespace door
