// Small helpers for the line tests, which drive real descriptors.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <string>
#include <string_view>

#include "door/drivers/line.h"

namespace line_test {

inline bool IsNonBlocking(int fd) { return (fcntl(fd, F_GETFL) & O_NONBLOCK) != 0; }

inline void WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n <= 0) return;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
}

// What has arrived on fd: waits up to timeout_ms for the first byte, then
// takes whatever more is there at once. Empty at end of file or on timeout.
inline std::string ReadSome(int fd, int timeout_ms = 2000) {
  std::string got;
  pollfd p{fd, POLLIN, 0};
  if (poll(&p, 1, timeout_ms) <= 0) return got;
  char buffer[4096];
  for (;;) {
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) break;
    got.append(buffer, static_cast<size_t>(n));
    if (poll(&p, 1, 0) <= 0) break;
  }
  return got;
}

// True when fd is at end of file (the other side closed), waiting up to 2 s.
inline bool AtEof(int fd) {
  pollfd p{fd, POLLIN, 0};
  if (poll(&p, 1, 2000) <= 0) return false;
  char c;
  return read(fd, &c, 1) == 0;
}

// Every received byte the line holds now.
inline std::string TakeReceived(door::Line& line) {
  std::string got;
  for (int b; (b = line.ReadByte()) >= 0;) got.push_back(static_cast<char>(b));
  return got;
}

// Pumps the line whenever its input is readable until want bytes have been
// received (or the line is gone, or 2 s pass without input). Returns them.
inline std::string ReceiveBytes(door::Line& line, size_t want) {
  std::string got;
  while (got.size() < want) {
    pollfd p{line.InputFd(), POLLIN, 0};
    if (p.fd < 0 || poll(&p, 1, 2000) <= 0) break;
    line.Pump();
    got += TakeReceived(line);
    if (!line.Carrier()) break;
  }
  return got;
}

// Pumps until the carrier is lost, waiting for input events; false when the
// line still has carrier after 2 s without an event.
inline bool PumpUntilLost(door::Line& line) {
  for (int i = 0; i < 100 && line.Carrier(); ++i) {
    pollfd p{line.InputFd(), POLLIN, 0};
    if (p.fd < 0 || poll(&p, 1, 2000) <= 0) break;
    line.Pump();
    line.DiscardInput();
  }
  return !line.Carrier();
}

inline void SendText(door::Line& line, std::string_view text) {
  line.Send(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

}  // namespace line_test
