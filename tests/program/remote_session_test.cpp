// Runs build/murantix as a BBS starts it for a remote caller: on standard
// input and output, on an inherited telnet socket, on a serial line (a pty),
// and with bad line or drop-file input. The test plays the caller.
#include <pty.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/program_runner.h"
#include "support/door_fixture.h"

namespace {

using door_test::Printable;
using door_test::TempDir;
using program_test::DirectoryEntries;
using program_test::DoorSys;
using program_test::PipeResult;
using program_test::ProgramRun;
using program_test::PtyRun;
using program_test::RunWithPipes;
using program_test::ChildSetup;
using program_test::StartOnStdio;
using program_test::Transport;

constexpr int kExitMs = 5000;

// What an ANSI caller receives from the start to the terminal question:
// the clear, a form feed with the ANSI clear and home after it (no
// attribute is re-sent, none was set yet),
// 0x4F in full, then only what differs: 0x0F, 0x0C and 0x0F in turn, and the
// answer's attribute 3, which drops bright and so resets.
const std::string kBannerBytes =
    "\x0c\x1b[2J\x1b[H"
    "\x1b[0;1;37;41m\n\r   Murantix version 1.02 "
    "\n\r\n\r\n\r\x1b[40m  You must have either Rip or Ansi enabled to use this program"
    "\n\r\n\r\n\r\x1b[31m  R\x1b[37mip  \x1b[31mA\x1b[37mnsi  \x1b[31mQ\x1b[37muit  "
    "\x1b[0;36;40m";

// ExitOnError after the answer "a" (attribute 3): the clear re-sends 3 in
// full, 0x47 changes both colours, 7 the background only.
const std::string kNoConfigBytes =
    "\x0c\x1b[2J\x1b[H\x1b[0;36;40m"
    "\x1b[37;41m\n\rSorry - cannot find configuration file.  Murantix quits in disgust!"
    "\x1b[40m\n\rhit any key";

const std::vector<std::string> kBannerTexts = {"Murantix version 1.02",
                                               "You must have either Rip or Ansi enabled to use this program"};

const char kDorinfo[] =
    "Gallery BBS\r\nJo\r\nSysop\r\nCOM1\r\n38400 BAUD,N,8,1\r\n0\r\nAnn\r\nCaller\r\n"
    "Springfield\r\n1\r\n10\r\n60\r\n-1\r\n";

// DOOR32.SYS for a telnet caller whose socket the door inherits as fd.
std::string Door32(int fd) {
  return "2\r\n" + std::to_string(fd) + "\r\n38400\r\nExampleBBS 1.0\r\n7\r\nAda Wexler\r\nPixel\r\n50\r\n45\r\n1\r\n2\r\n";
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

// True when some byte 255 in a telnet stream is not half of a doubled pair.
bool HasUndoubledIac(const std::string& wire) {
  for (size_t i = 0; i < wire.size(); ++i) {
    if (static_cast<uint8_t>(wire[i]) != 255) continue;
    if (i + 1 >= wire.size() || static_cast<uint8_t>(wire[i + 1]) != 255) return true;
    ++i;
  }
  return false;
}

// Sets a file's modification time far back, so a rewrite shows.
void MakeOld(const std::string& path) {
  timeval times[2] = {{946684800, 0}, {946684800, 0}};  // 1 January 2000
  utimes(path.c_str(), times);
}

bool ModifiedSince2000(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && st.st_mtime > 946684800;
}

void ExpectExitCode(const ProgramRun& run, int code) {
  ASSERT_TRUE(run.exited());
  ASSERT_TRUE(WIFEXITED(run.status())) << "ended by signal " << WTERMSIG(run.status());
  EXPECT_EQ(WEXITSTATUS(run.status()), code);
}

// ---------------------------------------------------------------------------
// The caller on the door's standard input and output.

// The caller quits at the terminal question, or goes away there (end of file
// on the door's standard input): error level 1 both ways, nothing but the
// banner sent, and DOOR.SYS written back unchanged with no file left beside it.
TEST(RemoteSession, StdioCallerQuitsOrLeavesAtTheTerminalQuestion) {
  struct Case {
    const char* name;
    Transport transport;
    bool hang_up;
  } cases[] = {
      {"socketpair, q", Transport::kSocketPair, false},
      {"socketpair, end of input", Transport::kSocketPair, true},
      {"pipes, q", Transport::kPipes, false},
      {"pipes, end of input", Transport::kPipes, true},
      {"pty, q", Transport::kPty, false},
      {"pty, hang-up", Transport::kPty, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string door_sys = DoorSys();
    dir.Write("DOOR.SYS", door_sys);
    MakeOld(dir / "DOOR.SYS");

    ProgramRun run;
    int pty_slave = -1;
    ASSERT_TRUE(StartOnStdio(run, c.transport, dir.path(), {dir / "DOOR.SYS", "--stdio"}, &pty_slave));
    termios modes_before{};
    if (pty_slave >= 0) tcgetattr(pty_slave, &modes_before);
    ASSERT_TRUE(run.WaitForBytes(kBannerBytes, kStepMs))
        << Printable(run.output()) << "\nerrors: " << run.output(ProgramRun::kStderr);
    EXPECT_FALSE(run.exited());
    if (c.hang_up) {
      if (c.transport == Transport::kSocketPair) {
        run.ShutdownKeys();  // the caller's writing half only
      } else {
        run.CloseKeys();
      }
    } else {
      ASSERT_TRUE(run.Send("q"));
    }
    ASSERT_TRUE(run.WaitForExit(kExitMs));
    ExpectExitCode(run, 1);
    EXPECT_EQ(Printable(run.output()), Printable(kBannerBytes));
    EXPECT_EQ(run.output(ProgramRun::kStderr), "");

    EXPECT_EQ(DirectoryEntries(dir.path()), std::vector<std::string>{"DOOR.SYS"});
    EXPECT_TRUE(ModifiedSince2000(dir / "DOOR.SYS")) << "DOOR.SYS was not written back";
    const std::string written = dir.Read("DOOR.SYS");
    const std::vector<std::string> lines = Lines(written);
    ASSERT_EQ(lines.size(), 52u);
    EXPECT_EQ(lines[14], "50");    // security
    EXPECT_EQ(lines[17], "2700");  // seconds left
    EXPECT_EQ(lines[18], "45");    // minutes left
    EXPECT_EQ(written, door_sys);

    if (pty_slave >= 0) {
      if (!c.hang_up) {
        // The door made the line raw for itself and gave the modes back.
        termios modes_after{};
        tcgetattr(pty_slave, &modes_after);
        EXPECT_EQ(modes_after.c_lflag, modes_before.c_lflag);
        EXPECT_EQ(modes_after.c_iflag, modes_before.c_iflag);
        EXPECT_EQ(modes_after.c_oflag, modes_before.c_oflag);
      }
      close(pty_slave);
    }
  }
}

// ---------------------------------------------------------------------------
// An inherited telnet socket.

constexpr int kSocketFd = 5;

// Telnet commands a client sends on connecting. Option codes and
// subnegotiation bytes that happen to be the letters of the answers must not
// count as keys: 'a' (97) and 'r' (114) are among them.
const char kNegotiationBytes[] =
    "\xff\xfd\x01"                             // DO ECHO
    "\xff\xfb\x1f"                             // WILL NAWS
    "\xff\xfa\x1f\x00\x50\x00\x19\xff\xf0"      // NAWS 80 x 25
    "\xff\xfd" "a"                              // DO option 97
    "\xff\xfa\x18\x00" "ra\xff\xff" "r\xff\xf0"  // TERMINAL-TYPE IS "ra\xffr"
    "\xff\xf1"                                  // NOP
    "\xff\xfb" "r";                             // WILL option 114
const std::string kNegotiation(kNegotiationBytes, sizeof kNegotiationBytes - 1);

// The door on the socket at kSocketFd; its standard output and error go into
// pipes (nothing should come there).
bool StartOnSocket(ProgramRun& run, const std::string& dir, std::vector<std::string> args) {
  int sv[2], out[2], err[2];
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, sv) != 0 || pipe(out) != 0 || pipe(err) != 0) return false;
  run.SetStream(ProgramRun::kCaller, sv[0]);
  run.SetKeysFd(sv[0]);
  run.SetStream(ProgramRun::kStdout, out[0]);
  run.SetStream(ProgramRun::kStderr, err[0]);
  run.Start(ChildSetup{dir, std::move(args), {{1, out[1]}, {2, err[1]}, {kSocketFd, sv[1]}}, -1});
  close(sv[1]);
  close(out[1]);
  close(err[1]);
  return run.started();
}

// The socket is chosen by --socket, or by DOOR32.SYS (comm type 2 with the
// handle) without any option. The caller's negotiation is consumed, "q"
// still answers; a peer that closes at the question ends the door with 1.
TEST(RemoteSession, InheritedTelnetSocket) {
  struct Case {
    const char* name;
    bool door32;
    bool hang_up;
  } cases[] = {
      {"--socket, negotiation then q", false, false},
      {"--socket, peer closes", false, true},
      {"DOOR32.SYS, negotiation then q", true, false},
      {"DOOR32.SYS, peer closes", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    std::vector<std::string> args;
    std::string drop_file;
    if (c.door32) {
      drop_file = "door32.sys";  // as Linux BBS packages name it
      dir.Write(drop_file, Door32(kSocketFd));
      args = {dir.path()};
    } else {
      drop_file = "DOOR.SYS";
      dir.Write(drop_file, DoorSys());
      args = {"--socket=" + std::to_string(kSocketFd), dir / drop_file};
    }

    ProgramRun run;
    ASSERT_TRUE(StartOnSocket(run, dir.path(), args));
    ASSERT_TRUE(run.WaitForBytes(kBannerBytes, kStepMs))
        << Printable(run.output()) << "\nstdout: " << run.output(ProgramRun::kStdout);
    if (c.hang_up) {
      run.CloseKeys();
    } else {
      ASSERT_TRUE(run.Send(kNegotiation));
      EXPECT_FALSE(run.WaitForExit(300)) << "a telnet command was taken as an answer";
      ASSERT_TRUE(run.Send("q"));
    }
    ASSERT_TRUE(run.WaitForExit(kExitMs));
    ExpectExitCode(run, 1);
    if (!c.hang_up) {
      // The door answers no negotiation: the caller gets the banner and no more.
      EXPECT_EQ(Printable(run.output()), Printable(kBannerBytes));
    }
    EXPECT_FALSE(HasUndoubledIac(run.output()));
    EXPECT_EQ(run.output(ProgramRun::kStdout), "");
    EXPECT_EQ(run.output(ProgramRun::kStderr), "");
    EXPECT_EQ(DirectoryEntries(dir.path()), std::vector<std::string>{drop_file});
  }
}

// ---------------------------------------------------------------------------
// A pseudo-terminal as the serial line.

// How the door learns of its serial line: --tty naming the pty slave with a
// DORINFO1.DEF for COM1 at 38400, or a DOOR32.SYS of comm type 1 whose handle
// is the slave inherited as descriptor kSerialFd.
enum class SerialNaming { kTtyOption, kDoor32Handle };
constexpr int kSerialFd = 5;

struct SerialCase {
  const char* name;
  SerialNaming naming;
  const char* drop_file;
};
constexpr SerialCase kSerialCases[] = {
    {"--tty", SerialNaming::kTtyOption, "DORINFO1.DEF"},
    {"DOOR32.SYS serial handle", SerialNaming::kDoor32Handle, "door32.sys"},
};

// The door on the slave of a pty made here; the master is the caller's
// modem. The slave stays open here so the master never reads EIO before the
// door has opened it.
class SerialLine {
 public:
  SerialLine() {
    if (openpty(&master_, &slave_, nullptr, nullptr, nullptr) != 0) return;
    char* name = ptsname(master_);
    if (name != nullptr) device_ = name;
  }
  ~SerialLine() {
    run_.Kill();
    if (slave_ >= 0) close(slave_);
  }
  bool Start(const TempDir& dir, SerialNaming naming) {
    if (device_.empty()) return false;
    ChildSetup setup{dir.path(), {}, {}, -1};
    if (naming == SerialNaming::kTtyOption) {
      dir.Write("DORINFO1.DEF", kDorinfo);
      setup.args = {"--tty=" + device_, dir / "DORINFO1.DEF"};
    } else {
      std::string door32 = Door32(kSerialFd);
      door32[0] = '1';  // comm type 1: serial
      dir.Write("door32.sys", door32);
      setup.args = {dir.path()};
      setup.fds.push_back({kSerialFd, slave_});
    }
    int out[2], err[2];
    if (pipe(out) != 0 || pipe(err) != 0) return false;
    setup.fds.push_back({1, out[1]});
    setup.fds.push_back({2, err[1]});
    run_.SetStream(ProgramRun::kCaller, master_);
    run_.SetKeysFd(master_);
    run_.SetStream(ProgramRun::kStdout, out[0]);
    run_.SetStream(ProgramRun::kStderr, err[0]);
    run_.Start(setup);
    close(out[1]);
    close(err[1]);
    return run_.started();
  }
  ProgramRun& run() { return run_; }

 private:
  int master_ = -1, slave_ = -1;
  std::string device_;
  ProgramRun run_;
};

// After the answer the configuration file is missing: the fatal message and
// "hit any key" reach the caller, and a key ends the door with 1.
TEST(RemoteSession, SerialLineShowsTheFatalErrorAndWaitsForAKey) {
  for (const SerialCase& c : kSerialCases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    SerialLine serial;
    ASSERT_TRUE(serial.Start(dir, c.naming));
    ProgramRun& run = serial.run();
    ASSERT_TRUE(run.WaitForBytes(kBannerBytes, kStepMs))
        << Printable(run.output()) << "\nstdout: " << run.output(ProgramRun::kStdout);
    ASSERT_TRUE(run.Send("a"));
    ASSERT_TRUE(run.WaitForBytes(kNoConfigBytes, kExitMs)) << Printable(run.output());
    EXPECT_FALSE(run.WaitForExit(300)) << "ended without waiting for a key";
    ASSERT_TRUE(run.Send("x"));
    ASSERT_TRUE(run.WaitForExit(kExitMs));
    ExpectExitCode(run, 1);
    EXPECT_EQ(Printable(run.output()), Printable(kBannerBytes + kNoConfigBytes));
    EXPECT_EQ(run.output(ProgramRun::kStdout), "");
    EXPECT_EQ(DirectoryEntries(dir.path()), std::vector<std::string>{c.drop_file});
  }
}

// The modem hangs up (the master closes) at the terminal question.
TEST(RemoteSession, SerialLineHangUpIsCarrierLoss) {
  for (const SerialCase& c : kSerialCases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    SerialLine serial;
    ASSERT_TRUE(serial.Start(dir, c.naming));
    ProgramRun& run = serial.run();
    ASSERT_TRUE(run.WaitForBytes(kBannerBytes, kStepMs)) << Printable(run.output());
    run.CloseKeys();
    ASSERT_TRUE(run.WaitForExit(kExitMs));
    ExpectExitCode(run, 1);
    EXPECT_EQ(run.output(ProgramRun::kStdout), "");
    EXPECT_EQ(DirectoryEntries(dir.path()), std::vector<std::string>{c.drop_file});
  }
}

// ---------------------------------------------------------------------------
// Bad input.

// A serial device that cannot be opened or is not a terminal: one line on
// standard output and error level 0, before anything reaches a caller, and
// on standard error the device and what to give.
TEST(RemoteSession, UnusableSerialDevice) {
  struct Case {
    const char* device;
    const char* message;
    const char* advice;
  } cases[] = {
      {"/nonexistent", "Critical Error [Door Kit]: Serial port address unknown.\n",
       "Door kit: cannot open the serial line /nonexistent (No such file or directory); check the device name and "
       "that the door's user may open it\n"},
      {"/dev/null", "Critical Error [Door Kit]: No UART at specified port address.\n",
       "Door kit: /dev/null is not a terminal; give --tty the caller's serial line device\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.device);
    TempDir dir;
    dir.Write("DORINFO1.DEF", kDorinfo);
    PipeResult r = RunWithPipes(dir.path(), {std::string("--tty=") + c.device, dir / "DORINFO1.DEF"}, kStepMs);
    ASSERT_FALSE(r.timed_out);
    ASSERT_TRUE(WIFEXITED(r.status)) << "ended by signal " << WTERMSIG(r.status);
    EXPECT_EQ(WEXITSTATUS(r.status), 0);
    EXPECT_EQ(r.out, c.message);
    EXPECT_EQ(r.err, c.advice);
    EXPECT_EQ(DirectoryEntries(dir.path()), std::vector<std::string>{"DORINFO1.DEF"});
  }
}

// Bytes that no BBS writes: every value, no sensible lines.
std::string Garbage(size_t size, uint32_t seed) {
  std::string bytes;
  for (size_t i = 0; i < size; ++i) {
    seed = seed * 1103515245u + 12345u;
    bytes += static_cast<char>(seed >> 16);
  }
  return bytes;
}

// A path nobody has and drop files full of garbage leave the door starting
// a session on the terminal it was started from (garbage can read as a local
// short DOOR.SYS without colour); q still ends it with 1.
TEST(RemoteSession, NonsenseDropFileInputStillStartsOnTheTerminal) {
  struct Case {
    const char* name;
    const char* file;  // a garbage file of this name, none when empty
    size_t size;
    bool path_is_file;
  } cases[] = {
      {"10,000-character argument", "", 0, false},
      {"garbage DOOR.SYS", "DOOR.SYS", 4096, true},
      {"garbage DORINFO1.DEF", "DORINFO1.DEF", 4096, true},
      {"garbage door32.sys found in the directory", "door32.sys", 4096, false},
      {"garbage EXITINFO.BBS beside DORINFO1.DEF", "EXITINFO.BBS", 2363, false},
  };
  uint32_t seed = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    std::string arg(10000, 'x');
    if (c.file[0] != '\0') {
      dir.Write(c.file, Garbage(c.size, seed++));
      arg = c.path_is_file ? dir / c.file : dir.path();
    }
    if (std::string(c.file) == "EXITINFO.BBS") dir.Write("DORINFO1.DEF", kDorinfo);
    const std::vector<std::string> before = DirectoryEntries(dir.path());

    PtyRun run(dir.path(), {arg});
    ASSERT_TRUE(run.started());
    if (run.WaitForWords(kBannerTexts, kStepMs)) {
      ASSERT_TRUE(run.Send("q"));
      ASSERT_TRUE(run.WaitForExit(kExitMs));
      ExpectExitCode(run, 1);
    } else {
      // Garbage that reads as a drop file with no time left: the supervisor
      // ends the call at once with "time used up".
      ASSERT_TRUE(run.WaitForExit(kExitMs)) << Printable(run.text());
      ExpectExitCode(run, 3);
    }
    EXPECT_EQ(DirectoryEntries(dir.path()), before);
  }
}

}  // namespace
