// An inherited socket to the caller that speaks telnet. The BBS has done the
// option negotiation already, so the door sends nothing of its own; it only
// strips the caller's telnet commands and doubles 255 on the way out.
#include <memory>

#include "door/drivers/fd_line.h"
#include "door/drivers/socket_util.h"
#include "door/drivers/telnet_filter.h"

namespace door {

namespace {

class SocketLine final : public FdLine {
 public:
  explicit SocketLine(int fd) : FdLine(fd, fd, /*owns=*/true) {}

  bool Telnet() const override { return true; }

  // Dropping DTR hangs up the connection for everyone sharing the socket.
  void SetDtr(bool on) override {
    if (on || !open()) return;
    int fd = InputFd();
    Forget();
    HangUpSocket(fd);
  }

 protected:
  size_t Encode(uint8_t b, uint8_t out[2]) override { return TelnetFilter::Encode(b, out); }
  int EncodedByte() const override { return TelnetFilter::kIac; }  // doubled
  size_t Decode(uint8_t* data, size_t n) override { return filter_.Filter(data, n); }

 private:
  TelnetFilter filter_;
};

}  // namespace

std::unique_ptr<Line> MakeSocketLine(int fd, LineOpenResult* result) {
  if (!IsStreamSocket(fd)) {
    *result = LineOpenResult::kNotATerminal;
    return nullptr;
  }
  KeepFromChildren(fd);
  *result = LineOpenResult::kOk;
  return std::make_unique<SocketLine>(fd);
}

}  // namespace door
