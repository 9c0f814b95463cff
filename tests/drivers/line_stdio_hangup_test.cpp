// SIGHUP on a stdio line that is a terminal: carrier loss, not the end of
// the process.
#include <pty.h>
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "door/drivers/line.h"

namespace {

void (*HangUpHandler())(int) {
  struct sigaction now {};
  sigaction(SIGHUP, nullptr, &now);
  return now.sa_handler;
}

// SIGHUP at its default for the test (other tests may have guarded it), and
// back as it was afterwards.
class DefaultHangUp {
 public:
  DefaultHangUp() {
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(SIGHUP, &action, &saved_);
  }
  ~DefaultHangUp() { sigaction(SIGHUP, &saved_, nullptr); }

 private:
  struct sigaction saved_ {};
};

class Pty {
 public:
  Pty() { openpty(&master, &slave, nullptr, nullptr, nullptr); }
  ~Pty() {
    if (master >= 0) close(master);
    if (slave >= 0) close(slave);
  }
  int master = -1, slave = -1;
};

TEST(StdioLineHangUp, SignalOnATerminalLineIsCarrierLoss) {
  DefaultHangUp default_hang_up;
  Pty pty;
  ASSERT_GE(pty.slave, 0);
  auto line = door::MakeStdioLine(pty.slave, pty.slave);
  // Raising SIGHUP with its default action would end the test program.
  ASSERT_NE(HangUpHandler(), SIG_DFL);
  EXPECT_TRUE(line->Carrier());
  raise(SIGHUP);
  EXPECT_FALSE(line->Carrier());
  line->Close();
  EXPECT_EQ(HangUpHandler(), SIG_DFL);
}

TEST(StdioLineHangUp, SignalIsLeftAloneOffATerminalAndWhenIgnored) {
  DefaultHangUp default_hang_up;
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  {
    auto line = door::MakeStdioLine(fds[0], fds[1]);
    EXPECT_EQ(HangUpHandler(), SIG_DFL);
  }
  close(fds[0]);
  close(fds[1]);

  // Started under nohup: the door keeps ignoring it.
  signal(SIGHUP, SIG_IGN);
  {
    Pty pty;
    auto line = door::MakeStdioLine(pty.slave, pty.slave);
    EXPECT_EQ(HangUpHandler(), SIG_IGN);
    raise(SIGHUP);
    EXPECT_TRUE(line->Carrier());
  }
}

}  // namespace
