// Start-up problems as the sysop meets them: the caller and the BBS see the
// same texts and exit codes as ever, and standard error gets one line that
// names the path, device or host and says what to do.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "support/program_runner.h"
#include "support/door_fixture.h"

namespace {

using door_test::Printable;
using door_test::TempDir;
using program_test::PipeResult;
using program_test::ProgramRun;
using program_test::RunWithPipes;
using program_test::Transport;

// Each case that writes this also passes a line option on the command line, although the file
// itself names COM1. Lines end in CR LF, as in a drop file written under DOS.
const char kDorinfo[] =
    "Gallery BBS\r\nJo\r\nSysop\r\nCOM1\r\n38400 BAUD,N,8,1\r\n0\r\nAnn\r\nCaller\r\n"
    "Springfield\r\n1\r\n10\r\n60\r\n-1\r\n";

// A loopback port nothing listens on.
int ClosedPort() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  // Zeroed, so the port passed to bind is 0 and the kernel picks a free one. The socket is bound
  // but never put into listening, which is why a later connect to that port is refused.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  // Overwrites address with the port the kernel chose. length goes in as the room available and
  // comes back as the size used, so it must be set beforehand.
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  close(fd);
  // The port is stored in network byte order. Port 40000 is the bytes 9C 40, which a little-endian
  // machine would read as 16540 without the conversion.
  return ntohs(address.sin_port);
}

// Problems found before the session starts: the door runs without a caller
// (standard input at end of file) and the lines are compared whole.
TEST(StartupMessages, DropFileLineAndConsole) {
  // Fetched once for the whole table, because the same number has to stand in both the argument
  // and the expected error line; a second call could return another port.
  const std::string port = std::to_string(ClosedPort());
  struct Case {
    const char* what;
    std::vector<std::string> args;
    int code;
    // Looked for as a substring. An empty string is found at position 0 in any output, so the
    // cases that leave it empty check only the exit code and standard error.
    std::string out;  // what standard output must hold
    std::string err;  // the whole of standard error
  } cases[] = {
      {"drop file named but not there", {"missing/DOOR.SYS"}, 0,
       "Critical Error [Door Kit]: No terminal for a local session.\n",
       "Door kit: no drop file could be read at missing/DOOR.SYS (a DOOR.SYS, DOOR32.SYS, DORINFOn.DEF, CHAIN.TXT, "
       "SFDOORS.DAT or CALLINFO.BBS, or a directory holding one); the session is local; give the path the BBS wrote "
       "the node's drop file to\n"},
      {"connect refused", {"DORINFO1.DEF", "--connect=127.0.0.1:" + port}, 0,
       "Critical Error [Door Kit]: Serial port address unknown.\n",
       "Door kit: cannot connect to 127.0.0.1:" + port +
           " (Connection refused); check that the BBS listens on that host and port for the door\n"},
      {"socket not open", {"DORINFO1.DEF", "--socket=97"}, 0,
       "Critical Error [Door Kit]: No UART at specified port address.\n",
       "Door kit: descriptor 97 is not an open stream socket; give --socket the handle of the caller's socket that "
       "the BBS passes on, or use --stdio\n"},
      {"console cannot be opened", {"DORINFO1.DEF", "--stdio", "--console=/nonexistent/tty"}, 1, "",
       "Door kit: cannot open the console /nonexistent/tty (No such file or directory); the session goes on without "
       "the sysop's screen; give --console a terminal device the door's user may open\n"},
      {"console that is no terminal", {"DORINFO1.DEF", "--stdio", "--console=/dev/null"}, 1, "",
       "Door kit: cannot open the console /dev/null (Inappropriate ioctl for device); the session goes on without "
       "the sysop's screen; give --console a terminal device the door's user may open\n"},
      {"two line options", {"DORINFO1.DEF", "--stdio", "--socket=3"}, 1, "",
       "murantix: give one line option (--stdio, --socket, --connect or --tty), not two: --stdio and --socket=3\n"
       "Try 'murantix --help'.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new directory for each case, so that no drop file is carried over into the next one.
    TempDir dir;
    // The first case gets no file at all, which keeps missing/DOOR.SYS truly absent.
    if (c.args[0] == "DORINFO1.DEF") dir.Write("DORINFO1.DEF", kDorinfo);
    const PipeResult r = RunWithPipes(dir.path(), c.args, kStepMs);
    ASSERT_FALSE(r.timed_out);
    // WEXITSTATUS means something only after a normal exit, so a door ended by a signal must fail
    // here first.
    ASSERT_TRUE(WIFEXITED(r.status));
    EXPECT_EQ(WEXITSTATUS(r.status), c.code);
    EXPECT_NE(r.out.find(c.out), std::string::npos) << r.out;
    EXPECT_EQ(r.err, c.err);
  }
}

// -h and -V are --help and --version.
TEST(StartupMessages, ShortHelpAndVersion) {
  TempDir dir;
  const PipeResult help = RunWithPipes(dir.path(), {"-h"}, kStepMs);
  // This is the raw wait status: 0 stands for a normal exit with code 0, and death by a signal
  // would make it nonzero too.
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("Usage: murantix [options] [DROPFILE-OR-DIRECTORY]"), std::string::npos) << help.out;
  const PipeResult version = RunWithPipes(dir.path(), {"-V"}, kStepMs);
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "Murantix version 1.02\n");
}

// Problems of the gallery, met once the caller has answered: the caller
// sees the door's own message, standard error the path and the next step.
TEST(StartupMessages, GalleryProblems) {
  struct Case {
    const char* what;
    // Fills the gallery directory before the door starts; what it leaves out is the problem under
    // test.
    std::function<void(const TempDir&)> make;
    // Empty where the door stops before it shows the main menu; otherwise the loop waits for the
    // menu and then sends these.
    std::string keys;       // after the terminal question
    std::string screen;     // what the caller is shown
    // The placeholder is needed because each case's temporary directory is created only inside the
    // loop, after this table is built.
    std::string err;        // the line on standard error, with {dir} for the directory
  } cases[] = {
      {"no configuration", [](const TempDir&) {}, "",
       "Sorry - cannot find configuration file.",
       "murantix: cannot read {dir}/Murantix.cfg (No such file or directory); start the door in its gallery "
       "directory (the gallery's start script door does) or make a gallery with murantix-setup\n"},
      {"art directory missing",
       [](const TempDir& d) { d.Write("Murantix.cfg", "AnsiFileDirectory nowhere\r\nMurantixHomeDirectory " + d.path() + "\r\n"); },
       "", "Cannot change to correct directory",
       "murantix: cannot enter the art directory nowhere (No such file or directory); check AnsiFileDirectory in "
       "Murantix.cfg\n"},
      {"home directory missing",
       [](const TempDir& d) {
         mkdir((d / "art").c_str(), 0755);
         // The art directory exists here, so the run gets past the previous case's failure and
         // meets the home directory, whose gone part is never created.
         d.Write("Murantix.cfg", "AnsiFileDirectory art\r\nMurantixHomeDirectory " + d.path() + "/gone\r\n");
       },
       "", "Cannot open Logfile.",
       "murantix: cannot open the log {dir}/gone/murantix.log (No such file or directory); check that "
       "MurantixHomeDirectory in Murantix.cfg names a directory the door's user may enter and write\n"},
      {"catalogue missing",
       [](const TempDir& d) {
         mkdir((d / "art").c_str(), 0755);
         d.Write("Murantix.cfg", "AnsiFileDirectory art\r\nMurantixHomeDirectory " + d.path() + "\r\n");
         // Supplies the MAIN MENU text that the loop waits for before it sends t. Murantix.dat is
         // deliberately not written.
         d.Write("Murantix.ANS", "MAIN MENU");
       },
       "t", "No Ansis to be viewed.",
       "murantix: cannot read the catalogue {dir}/Murantix.dat (No such file or directory); check "
       "MurantixHomeDirectory in Murantix.cfg, or add art with murantix-catalogue add\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    dir.Write("DOOR.SYS", program_test::DoorSys());
    c.make(dir);
    ProgramRun run;
    ASSERT_TRUE(program_test::StartOnStdio(run, Transport::kSocketPair, dir.path(), {dir / "DOOR.SYS", "--stdio"}));
    ASSERT_TRUE(program_test::AfterBytes(run, 0, "Ansi", "a", kStepMs));
    if (!c.keys.empty()) {
      ASSERT_TRUE(program_test::AfterBytes(run, 0, "MAIN MENU", c.keys, kStepMs));
    }
    // Both texts must have arrived before the key is sent, so the x answers the prompt and not an
    // earlier question.
    ASSERT_TRUE(run.WaitForTexts({c.screen, "hit any key"}, kStepMs)) << Printable(run.text());
    ASSERT_TRUE(run.Send("x"));
    ASSERT_TRUE(run.WaitForExit(kStepMs));
    EXPECT_EQ(run.ExitCode(), 1);
    std::string err = c.err;
    const size_t at = err.find("{dir}");
    // 5 is the length of {dir}. With a directory /tmp/x, "cannot read {dir}/Murantix.cfg" becomes
    // "cannot read /tmp/x/Murantix.cfg". Only the first placeholder is filled, so an expected line
    // may hold one at most; the art directory case has none and is left as it is.
    if (at != std::string::npos) err.replace(at, 5, dir.path());
    // Compared whole, so a second line on standard error fails the case as surely as a wrong one.
    EXPECT_EQ(run.output(ProgramRun::kStderr), err);
  }
}

}  // namespace
