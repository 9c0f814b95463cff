// Splitting HOST:PORT for --connect.
#include "door/drivers/host_port.h"

namespace door {

namespace {

bool ParsePort(std::string_view text, uint16_t* port) {
  // Five digits keep value at 99999 or less, so the sum cannot overflow; leading zeros count, so
  // "00080" gives 80 but "000080" fails.
  if (text.empty() || text.size() > 5) return false;
  uint32_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<uint32_t>(c - '0');
  }
  if (value == 0 || value > 65535) return false;
  *port = static_cast<uint16_t>(value);
  return true;
}

}  // namespace

bool ParseHostPort(std::string_view text, HostPort* out) {
  std::string_view host, port;
  if (!text.empty() && text.front() == '[') {
    size_t close = text.find(']');
    // The size test comes before the index. In "[::1]:2323" close is 4, so the host is the 3
    // characters from 1 and the port starts at 6.
    if (close == std::string_view::npos || close + 1 >= text.size() || text[close + 1] != ':') {
      return false;
    }
    host = text.substr(1, close - 1);
    port = text.substr(close + 2);
  } else {
    size_t colon = text.find(':');
    if (colon == std::string_view::npos || text.find(':', colon + 1) != std::string_view::npos) {
      return false;
    }
    host = text.substr(0, colon);
    port = text.substr(colon + 1);
  }
  // A NUL inside the host would cut it short wherever it is read as a C string.
  if (host.empty() || host.find('\0') != std::string_view::npos) return false;
  // ParsePort writes only on success, so a refused text leaves out unchanged.
  if (!ParsePort(port, &out->port)) return false;
  out->host.assign(host);
  return true;
}

}  // namespace door
