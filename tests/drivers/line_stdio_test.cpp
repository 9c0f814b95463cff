#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "door/drivers/line.h"
#include "tests/drivers/line_test_util.h"

namespace {

using namespace line_test;

// The door's stdin is the read end of to_door, its stdout the write end of
// from_door; the test plays the caller on the other two ends.
class StdioLineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(pipe(to_door_), 0);
    ASSERT_EQ(pipe(from_door_), 0);
    caller_in_ = from_door_[0];
    caller_out_ = to_door_[1];
    fcntl(caller_in_, F_SETFL, O_NONBLOCK);
    line_ = door::MakeStdioLine(to_door_[0], from_door_[1]);
  }
  void TearDown() override {
    line_.reset();
    for (int fd : {to_door_[0], to_door_[1], from_door_[0], from_door_[1]}) {
      if (fd >= 0) close(fd);
    }
  }
  // The door's descriptors after the line closed them itself.
  void ForgetDoorEnds() { to_door_[0] = from_door_[1] = -1; }

  int to_door_[2] = {-1, -1};
  int from_door_[2] = {-1, -1};
  int caller_in_ = -1, caller_out_ = -1;
  std::unique_ptr<door::Line> line_;
};

TEST_F(StdioLineTest, MovesBytesBothWays) {
  ASSERT_TRUE(line_);
  EXPECT_EQ(line_->InputFd(), to_door_[0]);
  EXPECT_EQ(line_->OutputFd(), from_door_[1]);
  SendText(*line_, std::string("hello \xff\r\n", 9));
  line_->Pump();
  EXPECT_EQ(line_->Pending(), 0u);
  EXPECT_EQ(ReadSome(caller_in_), std::string("hello \xff\r\n", 9));  // no telnet on stdio

  WriteAll(caller_out_, std::string("k\xff\r\0", 4));
  EXPECT_EQ(ReceiveBytes(*line_, 4), std::string("k\xff\r\0", 4));
  EXPECT_TRUE(line_->Carrier());
}

TEST_F(StdioLineTest, NonBlockingWhileUsedAndRestoredOnClose) {
  EXPECT_TRUE(IsNonBlocking(to_door_[0]));
  EXPECT_TRUE(IsNonBlocking(from_door_[1]));
  line_->Pump();  // nothing there: returns at once
  EXPECT_EQ(line_->Available(), 0u);
  EXPECT_TRUE(line_->Carrier());
  line_->Close();
  EXPECT_FALSE(IsNonBlocking(to_door_[0]));
  EXPECT_FALSE(IsNonBlocking(from_door_[1]));
  // Close leaves standard descriptors open: they belong to the parent.
  EXPECT_NE(fcntl(to_door_[0], F_GETFD), -1);
  EXPECT_EQ(line_->InputFd(), -1);
}

TEST_F(StdioLineTest, ReleaseLeavesTheLineToAChild) {
  WriteAll(caller_out_, "typed before");
  line_->Release();
  EXPECT_FALSE(IsNonBlocking(to_door_[0]));
  EXPECT_FALSE(IsNonBlocking(from_door_[1]));
  EXPECT_EQ(line_->InputFd(), to_door_[0]);  // for the launcher to dup2
  SendText(*line_, "held");
  line_->Pump();
  EXPECT_EQ(line_->Available(), 0u);  // the child's input is not taken
  EXPECT_EQ(line_->Pending(), 4u);    // nor is the child's output mixed with ours
  EXPECT_TRUE(line_->Carrier());

  line_->Reacquire();
  EXPECT_TRUE(IsNonBlocking(to_door_[0]));
  EXPECT_TRUE(IsNonBlocking(from_door_[1]));
  EXPECT_EQ(ReceiveBytes(*line_, 12), "typed before");
  EXPECT_EQ(ReadSome(caller_in_), "held");
}

TEST_F(StdioLineTest, EndOfInputIsCarrierLoss) {
  WriteAll(caller_out_, "bye");
  close(caller_out_);
  to_door_[1] = -1;
  EXPECT_TRUE(PumpUntilLost(*line_));
  SendText(*line_, "lost");
  line_->Pump();
  EXPECT_EQ(line_->Pending(), 0u);  // nothing waits for a caller who is gone
}

TEST_F(StdioLineTest, WriteErrorIsCarrierLossNotSigpipe) {
  close(caller_in_);
  from_door_[0] = -1;
  SendText(*line_, "anyone?");
  line_->Pump();  // EPIPE: would kill the test with SIGPIPE if not ignored
  EXPECT_FALSE(line_->Carrier());
  struct sigaction sa;
  sigaction(SIGPIPE, nullptr, &sa);
  EXPECT_EQ(sa.sa_handler, SIG_IGN);
}

TEST_F(StdioLineTest, DtrDropClosesBoth) {
  line_->SetDtr(false);
  ForgetDoorEnds();
  EXPECT_FALSE(line_->Carrier());
  EXPECT_TRUE(AtEof(caller_in_));
  EXPECT_EQ(write(caller_out_, "x", 1), -1);  // no reader left
  EXPECT_EQ(errno, EPIPE);
  line_->SetDtr(true);
  EXPECT_FALSE(line_->Carrier());
  EXPECT_EQ(line_->InputFd(), -1);
}

TEST_F(StdioLineTest, SlowReaderNeverBlocksTheDoor) {
  // A small pipe stands for a caller who reads slowly.
  ASSERT_GT(fcntl(from_door_[1], F_SETPIPE_SZ, 4096), 0);
  std::string text;
  for (size_t i = 0; i < door::Line::kTransmitSize; ++i) text.push_back(static_cast<char>('a' + i % 26));
  SendText(*line_, text);
  EXPECT_EQ(line_->Pending(), text.size());
  EXPECT_EQ(line_->Room(), 0u);
  EXPECT_EQ(line_->Send(reinterpret_cast<const uint8_t*>("z"), 1), 0u);  // full: nothing taken
  line_->Pump();
  size_t first = text.size() - line_->Pending();
  EXPECT_GT(first, 0u);
  EXPECT_LT(first, text.size());
  line_->Pump();  // the pipe is still full: returns without writing
  EXPECT_EQ(text.size() - line_->Pending(), first);

  std::string received;
  while (received.size() < text.size()) {
    std::string got = ReadSome(caller_in_);
    ASSERT_FALSE(got.empty());
    received += got;
    line_->Pump();
  }
  EXPECT_EQ(received, text);
  EXPECT_TRUE(line_->Carrier());
}

TEST_F(StdioLineTest, FullReceiveQueueWaitsAndStillSeesTheEnd) {
  std::string flood(door::Line::kReceiveSize + 1000, 'x');
  WriteAll(caller_out_, flood);
  close(caller_out_);
  to_door_[1] = -1;
  line_->Pump();
  EXPECT_EQ(line_->Available(), door::Line::kReceiveSize);
  EXPECT_TRUE(line_->Carrier());  // the rest waits in the pipe
  EXPECT_EQ(TakeReceived(*line_).size(), door::Line::kReceiveSize);
  line_->Pump();
  EXPECT_EQ(line_->Available(), 1000u);  // what came before the end is kept
  EXPECT_FALSE(line_->Carrier());
}

TEST(StdioLineBadInput, DescriptorsNotOpenHaveNoCarrier) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  close(fds[0]);
  close(fds[1]);
  auto line = door::MakeStdioLine(fds[0], fds[1]);
  ASSERT_TRUE(line);
  EXPECT_FALSE(line->Carrier());
  SendText(*line, "x");
  line->Pump();
  EXPECT_EQ(line->Available(), 0u);
  EXPECT_EQ(line->InputFd(), -1);
  line->Release();
  line->Reacquire();
  line->SetDtr(false);
  line->Close();
}

TEST(StdioLineShared, OneDescriptorForBoth) {
  // stdin and stdout often share one open file (a socket or a terminal): the
  // flags saved must be the originals, not the ones the line set itself.
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  auto line = door::MakeStdioLine(pair[0], pair[0]);
  EXPECT_TRUE(IsNonBlocking(pair[0]));
  SendText(*line, "same");
  line->Pump();
  EXPECT_EQ(ReadSome(pair[1]), "same");
  line->Close();
  EXPECT_FALSE(IsNonBlocking(pair[0]));
  close(pair[0]);
  close(pair[1]);
}

TEST(StdioLineTerminal, CookedTerminalBecomesRawAndIsRestored) {
  // A BBS that gives the door a pseudo-terminal: the caller's keys must arrive
  // one at a time and unechoed, and the BBS gets its terminal mode back.
  int master = -1, slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  termios before{};
  ASSERT_EQ(tcgetattr(slave, &before), 0);
  ASSERT_TRUE(before.c_lflag & ICANON);
  auto line = door::MakeStdioLine(slave, slave);
  termios during{};
  ASSERT_EQ(tcgetattr(slave, &during), 0);
  EXPECT_FALSE(during.c_lflag & (ICANON | ECHO));
  EXPECT_FALSE(during.c_oflag & OPOST);
  ASSERT_EQ(write(master, "q", 1), 1);
  for (int i = 0; i < 100 && line->Available() == 0; ++i) {
    pollfd p{slave, POLLIN, 0};
    poll(&p, 1, 20);
    line->Pump();
  }
  EXPECT_EQ(line->ReadByte(), 'q');
  line->Close();
  termios after{};
  ASSERT_EQ(tcgetattr(slave, &after), 0);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(after.c_oflag, before.c_oflag);
  close(master);
  close(slave);
}

}  // namespace
