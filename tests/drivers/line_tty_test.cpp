#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "door/drivers/line.h"
#include "tests/drivers/line_test_util.h"

namespace {

using namespace line_test;
using door::LineOpenResult;

// A pseudo-terminal: the door opens the slave by name as its device, the test
// is the modem on the master side.
class TtyLineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char name[128];
    ASSERT_EQ(openpty(&master_, &slave_, name, nullptr, nullptr), 0);
    device_ = name;
    ASSERT_EQ(tcgetattr(slave_, &before_), 0);
  }
  void TearDown() override {
    // The line goes first, while the terminal still has its master, except after
    // HangUpIsCarrierLoss, which has closed the master itself and left -1.
    line_.reset();
    if (master_ >= 0) close(master_);
    close(slave_);
  }
  void Open(uint32_t bps) {
    line_ = door::MakeTtyLine(device_.c_str(), bps, &result_);
    ASSERT_TRUE(line_);
    ASSERT_EQ(result_, LineOpenResult::kOk);
  }
  speed_t OutSpeed() const {
    termios t = Now();
    return cfgetospeed(&t);
  }
  termios Now() const {
    termios t{};
    tcgetattr(slave_, &t);
    return t;
  }

  int master_ = -1, slave_ = -1;
  std::string device_;
  termios before_{};
  LineOpenResult result_ = LineOpenResult::kNoDevice;
  std::unique_ptr<door::Line> line_;
};

TEST_F(TtyLineTest, RawEightNOneAtTheCallersSpeed) {
  Open(19200);
  termios t = Now();
  EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG), 0u);
  EXPECT_EQ(t.c_iflag & (ICRNL | IXON), 0u);
  EXPECT_EQ(t.c_oflag & OPOST, 0u);
  EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
  // No parity, one stop bit, and CLOCAL off so that the modem's carrier signal is heeded.
  EXPECT_EQ(t.c_cflag & (PARENB | CSTOPB | CLOCAL), 0u);
  EXPECT_EQ(cfgetospeed(&t), static_cast<speed_t>(B19200));
  EXPECT_EQ(cfgetispeed(&t), static_cast<speed_t>(B19200));
}

TEST_F(TtyLineTest, OtherRatesLeaveTheSpeedAlone) {
  speed_t original = cfgetospeed(&before_);
  // A rate of 0 must not reach the terminal as B0, which means hang up.
  for (uint32_t bps : {14400u, 28800u, 0u, 31337u}) {
    Open(bps);
    EXPECT_EQ(OutSpeed(), original) << bps;
    // Open assigns over line_, so without this the next line would be opened while the old one
    // still held the device.
    line_.reset();
  }
  Open(115200);
  EXPECT_EQ(OutSpeed(), static_cast<speed_t>(B115200));
}

TEST_F(TtyLineTest, BytesBothWaysUntranslated) {
  Open(38400);
  // The length is given because the text holds a NUL. A terminal in its usual mode would change or
  // act on CR, LF, 0x03 (interrupt) and 0x1A (suspend).
  const std::string bytes("a\r\n\xff\x03\x1a\0z", 8);
  WriteAll(master_, bytes);
  EXPECT_EQ(ReceiveBytes(*line_, bytes.size()), bytes);
  SendText(*line_, bytes);
  line_->Pump();
  EXPECT_EQ(line_->Pending(), 0u);
  EXPECT_EQ(ReadSome(master_), bytes);
  EXPECT_TRUE(line_->Carrier());  // a pty has no modem status: carrier until hang-up
}

TEST_F(TtyLineTest, HangUpIsCarrierLoss) {
  Open(38400);
  close(master_);
  master_ = -1;
  EXPECT_TRUE(PumpUntilLost(*line_));
}

TEST_F(TtyLineTest, CloseRestoresTheDevice) {
  Open(38400);
  int door_fd = line_->InputFd();
  line_->Close();
  termios t = Now();
  EXPECT_EQ(t.c_lflag, before_.c_lflag);
  EXPECT_EQ(t.c_iflag, before_.c_iflag);
  EXPECT_EQ(t.c_cflag, before_.c_cflag);
  EXPECT_EQ(cfgetospeed(&t), cfgetospeed(&before_));
  EXPECT_EQ(fcntl(door_fd, F_GETFD), -1);
  EXPECT_FALSE(line_->Carrier());
}

TEST_F(TtyLineTest, DtrAndDiscardOnAPty) {
  Open(38400);
  line_->SetDtr(false);  // no modem lines on a pty: ignored
  line_->SetDtr(true);
  EXPECT_TRUE(line_->Carrier());
  // The bytes must wait in the line until Pump, so discarding them first leaves the master with
  // nothing to read.
  SendText(*line_, "never sent");
  line_->DiscardOutput();
  EXPECT_EQ(line_->Pending(), 0u);
  line_->Pump();
  EXPECT_EQ(ReadSome(master_, 0), "");
}

TEST_F(TtyLineTest, ReleaseAndReacquire) {
  Open(38400);
  int fd = line_->InputFd();
  EXPECT_TRUE(IsNonBlocking(fd));
  line_->Release();
  // O_NONBLOCK belongs to the open file, which a child shares, and a program that expects blocking
  // reads would get EAGAIN.
  EXPECT_FALSE(IsNonBlocking(fd));
  EXPECT_EQ(Now().c_lflag & ICANON, 0u);  // the child gets the raw line
  line_->Reacquire();
  EXPECT_TRUE(IsNonBlocking(fd));
}

TEST(TtyLineBadInput, Devices) {
  char path[] = "/tmp/murantix_tty_XXXXXX";
  int file_fd = mkstemp(path);
  ASSERT_GE(file_fd, 0);
  close(file_fd);
  struct Case {
    const char* name;
    const char* device;
    LineOpenResult expected;
  };
  for (const Case& c : {Case{"missing", "/nonexistent/ttyS9", LineOpenResult::kNoDevice},
                        Case{"null", nullptr, LineOpenResult::kNoDevice},
                        Case{"empty", "", LineOpenResult::kNoDevice},
                        Case{"regular file", path, LineOpenResult::kNotATerminal},
                        Case{"character device, not a tty", "/dev/null", LineOpenResult::kNotATerminal}}) {
    // Preset to the opposite of what is expected, as result_ is in the fixture, so the value
    // checked must come from MakeTtyLine.
    LineOpenResult result = LineOpenResult::kOk;
    EXPECT_EQ(door::MakeTtyLine(c.device, 2400, &result), nullptr) << c.name;
    EXPECT_EQ(result, c.expected) << c.name;
  }
  unlink(path);
}

bool CloseOnExec(int fd) { return (fcntl(fd, F_GETFD) & FD_CLOEXEC) != 0; }

// A serial handle inherited from the BBS (DOOR32.SYS) is reached as
// /dev/fd/N: the line opens a descriptor of its own, and N, which children
// would inherit beside the line on their standard input and output, is kept
// from them too. Standard descriptors are left alone: the spawner arranges those.
TEST_F(TtyLineTest, AnInheritedHandleIsKeptFromChildren) {
  const int inherited = fcntl(slave_, F_DUPFD, 10);  // dup clears close-on-exec, as inheriting does
  ASSERT_GE(inherited, 10);
  ASSERT_FALSE(CloseOnExec(inherited));
  const std::string device = "/dev/fd/" + std::to_string(inherited);
  line_ = door::MakeTtyLine(device.c_str(), 38400, &result_);
  ASSERT_TRUE(line_);
  EXPECT_TRUE(CloseOnExec(inherited));
  EXPECT_NE(line_->InputFd(), inherited);
  EXPECT_TRUE(CloseOnExec(line_->InputFd()));
  line_.reset();
  close(inherited);
}

}  // namespace
