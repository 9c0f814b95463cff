#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "door/drivers/line.h"
#include "tests/drivers/line_test_util.h"

namespace {

using namespace line_test;
using door::LineOpenResult;
using namespace std::string_literals;

// The door gets one end of a socket pair as its inherited socket; the BBS
// keeps a copy of it (bbs_copy_), as a parent process would; the test is the
// caller at the other end.
class SocketLineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    door_fd_ = pair[0];
    caller_ = pair[1];
    bbs_copy_ = dup(door_fd_);
    line_ = door::MakeSocketLine(door_fd_, &result_);
  }
  void TearDown() override {
    line_.reset();
    close(caller_);
    close(bbs_copy_);
  }

  int door_fd_ = -1, caller_ = -1, bbs_copy_ = -1;
  LineOpenResult result_ = LineOpenResult::kNoDevice;
  std::unique_ptr<door::Line> line_;
};

TEST_F(SocketLineTest, OpensSilently) {
  ASSERT_TRUE(line_);
  EXPECT_EQ(result_, LineOpenResult::kOk);
  EXPECT_EQ(line_->InputFd(), door_fd_);
  EXPECT_EQ(line_->OutputFd(), door_fd_);
  EXPECT_TRUE(IsNonBlocking(door_fd_));
  // Inherited without close-on-exec, kept from children once it is the line.
  EXPECT_NE(fcntl(door_fd_, F_GETFD) & FD_CLOEXEC, 0);
  line_->Pump();
  EXPECT_EQ(ReadSome(caller_, 0), "");  // no negotiation of its own
  EXPECT_TRUE(line_->Carrier());
}

TEST_F(SocketLineTest, TelnetBothWays) {
  // Commands from the caller never reach the receive queue, even split
  // between two reads of the door.
  WriteAll(caller_, "a\xff\xfd\x01" "b\xff\xff" "c\r\0d\xff\xfa\x1f\x00\x50"s);
  EXPECT_EQ(ReceiveBytes(*line_, 6), std::string("ab\xff" "c\rd", 6));
  WriteAll(caller_, "\x00\x18\xff\xf0" "e\xff"s);
  EXPECT_EQ(ReceiveBytes(*line_, 1), "e");
  WriteAll(caller_, std::string("\xfb\x03" "f", 3));
  EXPECT_EQ(ReceiveBytes(*line_, 1), "f");

  SendText(*line_, std::string("x\xffy\xff\xff", 5));
  line_->Pump();
  EXPECT_EQ(ReadSome(caller_), std::string("x\xff\xffy\xff\xff\xff\xff", 8));
}

TEST_F(SocketLineTest, DoubledByteFitsOrWaits) {
  // The transmit queue has room for one byte less than a doubled 255 needs.
  std::string fill(door::Line::kTransmitSize - 1, 'a');
  SendText(*line_, fill);
  uint8_t iac = 255;
  EXPECT_EQ(line_->Send(&iac, 1), 0u);
  EXPECT_EQ(line_->Pending(), fill.size());
}

TEST_F(SocketLineTest, PeerCloseIsCarrierLoss) {
  close(caller_);
  caller_ = -1;
  EXPECT_TRUE(PumpUntilLost(*line_));
}

TEST_F(SocketLineTest, CloseHandsTheSocketBackToTheBbs) {
  line_->Close();
  EXPECT_FALSE(IsNonBlocking(bbs_copy_));  // the shared flags are as they were
  EXPECT_EQ(fcntl(door_fd_, F_GETFD), -1);  // the door's descriptor is closed
  // The connection itself stays up for the BBS.
  WriteAll(bbs_copy_, "back");
  EXPECT_EQ(ReadSome(caller_), "back");
}

TEST_F(SocketLineTest, DtrDropHangsUpForEveryone) {
  line_->SetDtr(false);
  EXPECT_FALSE(line_->Carrier());
  EXPECT_EQ(line_->InputFd(), -1);
  EXPECT_EQ(fcntl(door_fd_, F_GETFD), -1);
  EXPECT_TRUE(AtEof(caller_));  // though the BBS still holds a copy
}

TEST_F(SocketLineTest, ReleaseAndReacquire) {
  line_->Release();
  EXPECT_FALSE(IsNonBlocking(door_fd_));
  EXPECT_EQ(line_->InputFd(), door_fd_);
  WriteAll(caller_, "for the child");
  line_->Pump();
  EXPECT_EQ(line_->Available(), 0u);
  line_->Reacquire();
  EXPECT_TRUE(IsNonBlocking(door_fd_));
  EXPECT_EQ(ReceiveBytes(*line_, 13), "for the child");
}

TEST(SocketLineBadInput, NotASocketIsNoUart) {
  int closed_fd = dup(0);
  close(closed_fd);
  char path[] = "/tmp/murantix_line_XXXXXX";
  int file_fd = mkstemp(path);
  ASSERT_GE(file_fd, 0);
  unlink(path);
  int pipe_fds[2];
  ASSERT_EQ(pipe(pipe_fds), 0);
  int udp = socket(AF_INET, SOCK_DGRAM, 0);
  ASSERT_GE(udp, 0);

  struct Case {
    const char* name;
    int fd;
  };
  for (const Case& c : {Case{"negative", -1}, Case{"not open", closed_fd}, Case{"regular file", file_fd},
                        Case{"pipe", pipe_fds[0]}, Case{"datagram socket", udp}}) {
    LineOpenResult result = LineOpenResult::kOk;
    EXPECT_EQ(door::MakeSocketLine(c.fd, &result), nullptr) << c.name;
    EXPECT_EQ(result, LineOpenResult::kNotATerminal) << c.name;
  }
  // A refused descriptor is left as it was.
  EXPECT_FALSE(IsNonBlocking(file_fd));
  for (int fd : {file_fd, pipe_fds[0], pipe_fds[1], udp}) close(fd);
}

}  // namespace
