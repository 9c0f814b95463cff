/*
 * Runs door lines over real TCP connections on the loopback address, with the test as the remote
 * end, and checks how address text splits into host and port. A listener takes a free port from
 * the system, the line connects to it, and the test accepts the other end, then moves bytes or
 * closes it to see what the line reports. The fixture does this over IPv4 for its tests; the
 * others set up IPv6, refused and malformed cases themselves.
 */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "door/drivers/host_port.h"
#include "door/drivers/line.h"
#include "tests/drivers/line_test_util.h"

namespace {

using namespace line_test;
using door::LineOpenResult;

// A listening socket on a loopback address and a free port; fd -1 when the
// address family is not available here.
struct Listener {
  explicit Listener(int family) {
    fd = socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return;
    // Zeroed, so the port stays 0 and bind picks a free one.
    sockaddr_storage ss{};
    socklen_t len;
    if (family == AF_INET6) {
      auto* a = reinterpret_cast<sockaddr_in6*>(&ss);
      a->sin6_family = AF_INET6;
      a->sin6_addr = in6addr_loopback;
      len = sizeof *a;
    } else {
      auto* a = reinterpret_cast<sockaddr_in*>(&ss);
      a->sin_family = AF_INET;
      a->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      len = sizeof *a;
    }
    // getsockname must follow bind: it overwrites ss with the bound address, the only place the
    // chosen port can be read from.
    if (bind(fd, reinterpret_cast<sockaddr*>(&ss), len) != 0 || listen(fd, 4) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&ss), &len) != 0) {
      close(fd);
      // Keeps the destructor from closing the same number twice, and tells the tests that there is
      // no listener.
      fd = -1;
      return;
    }
    port = family == AF_INET6 ? ntohs(reinterpret_cast<sockaddr_in6*>(&ss)->sin6_port)
                              : ntohs(reinterpret_cast<sockaddr_in*>(&ss)->sin_port);
  }
  ~Listener() {
    if (fd >= 0) close(fd);
  }
  int Accept() const { return accept4(fd, nullptr, nullptr, SOCK_CLOEXEC); }

  int fd = -1;
  int port = 0;
};

std::string Address(const char* host, int port) { return std::string(host) + ":" + std::to_string(port); }

class TcpLineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_GE(listener_.fd, 0);
    line_ = door::MakeTcpLine(Address("127.0.0.1", listener_.port), &result_);
    ASSERT_TRUE(line_);
    // The connection already waits in the listen backlog, so connecting first and accepting
    // afterwards works without a second thread.
    peer_ = listener_.Accept();
    ASSERT_GE(peer_, 0);
  }
  void TearDown() override {
    line_.reset();
    if (peer_ >= 0) close(peer_);
  }

  Listener listener_{AF_INET};
  LineOpenResult result_ = LineOpenResult::kNoDevice;
  std::unique_ptr<door::Line> line_;
  int peer_ = -1;
};

TEST_F(TcpLineTest, RawStreamBothWays) {
  EXPECT_EQ(result_, LineOpenResult::kOk);
  EXPECT_TRUE(IsNonBlocking(line_->InputFd()));
  // The explicit length keeps the NUL inside the string. Telnet filtering would drop ff fd 01,
  // shorten CR NUL to CR and halve ff ff, leaving 3 of these 8 bytes.
  const std::string raw("\xff\xfd\x01" "a\r\0\xff\xff", 8);
  WriteAll(peer_, raw);
  EXPECT_EQ(ReceiveBytes(*line_, raw.size()), raw);  // no telnet on a raw stream
  SendText(*line_, raw);
  line_->Pump();
  EXPECT_EQ(ReadSome(peer_), raw);
  EXPECT_TRUE(line_->Carrier());
}

TEST_F(TcpLineTest, PeerCloseIsCarrierLoss) {
  close(peer_);
  // TearDown would otherwise close this descriptor number again.
  peer_ = -1;
  EXPECT_TRUE(PumpUntilLost(*line_));
}

TEST_F(TcpLineTest, PeerResetIsCarrierLoss) {
  linger hard{1, 0};  // close with a reset instead of an orderly end
  ASSERT_EQ(setsockopt(peer_, SOL_SOCKET, SO_LINGER, &hard, sizeof hard), 0);
  close(peer_);
  peer_ = -1;
  EXPECT_TRUE(PumpUntilLost(*line_));
}

TEST_F(TcpLineTest, DtrDropHangsUp) {
  line_->SetDtr(false);
  EXPECT_FALSE(line_->Carrier());
  EXPECT_EQ(line_->InputFd(), -1);
  EXPECT_TRUE(AtEof(peer_));
}

TEST(TcpLine, Ipv6Loopback) {
  Listener listener(AF_INET6);
  if (listener.fd < 0) GTEST_SKIP() << "no IPv6 loopback here";
  LineOpenResult result = LineOpenResult::kNoDevice;
  auto line = door::MakeTcpLine(Address("[::1]", listener.port), &result);
  ASSERT_TRUE(line);
  EXPECT_EQ(result, LineOpenResult::kOk);
  int peer = listener.Accept();
  ASSERT_GE(peer, 0);
  SendText(*line, "six");
  line->Pump();
  EXPECT_EQ(ReadSome(peer), "six");
  close(peer);
}

TEST(TcpLine, RefusedConnectionIsNoDevice) {
  int port;
  {
    // The inner scope closes the listener before the connection attempt; only the port number
    // outlives it.
    Listener gone(AF_INET);  // a port that was free a moment ago and is closed now
    ASSERT_GE(gone.fd, 0);
    port = gone.port;
  }
  LineOpenResult result = LineOpenResult::kOk;
  EXPECT_EQ(door::MakeTcpLine(Address("127.0.0.1", port), &result), nullptr);
  EXPECT_EQ(result, LineOpenResult::kNoDevice);
}

TEST(TcpLine, BadAddressesAreNoDevice) {
  for (const char* text : {"", "localhost", ":2323", "127.0.0.1:", "127.0.0.1:0", "127.0.0.1:65536",
                           "127.0.0.1:99999999", "127.0.0.1:23a", "127.0.0.1:-1", "127.0.0.1: 23",
                           "::1:2323", "[::1]2323", "[::1", "[]:2323", "[::1]:", "a:b:c"}) {
    // Starts at the opposite value, so the check below proves that the call itself reported the
    // failure.
    LineOpenResult result = LineOpenResult::kOk;
    EXPECT_EQ(door::MakeTcpLine(text, &result), nullptr) << text;
    EXPECT_EQ(result, LineOpenResult::kNoDevice) << text;
  }
}

TEST(HostPort, SplitsNamesAndBracketedAddresses) {
  struct Case {
    const char* text;
    const char* host;
    uint16_t port;
  };
  for (const Case& c : {Case{"127.0.0.1:2323", "127.0.0.1", 2323}, Case{"[::1]:23", "::1", 23},
                        Case{"bbs.example.org:65535", "bbs.example.org", 65535},
                        Case{"[fe80::1%lo]:1", "fe80::1%lo", 1}}) {
    door::HostPort hp;
    ASSERT_TRUE(door::ParseHostPort(c.text, &hp)) << c.text;
    EXPECT_EQ(hp.host, c.host);
    EXPECT_EQ(hp.port, c.port);
  }
  door::HostPort hp;
  // Length 6 keeps the bytes after the NUL in view; as a plain C string the text would end at "a"
  // and have no port at all.
  EXPECT_FALSE(door::ParseHostPort(std::string_view("a\0b:23", 6), &hp));
}

}  // namespace
