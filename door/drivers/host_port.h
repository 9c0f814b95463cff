// Splitting "HOST:PORT" (IPv6 addresses in brackets: "[::1]:2323").
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace door {

struct HostPort {
  std::string host;
  uint16_t port = 0;
};

// False for a malformed text: no colon, empty host, an unbracketed host with
// colons, a port that is not a number from 1 to 65535.
bool ParseHostPort(std::string_view text, HostPort* out);

}  // namespace door
