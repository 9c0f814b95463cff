/*
 * Starts the door on one of four kinds of line and judges how its run ended. StartDoor ages the
 * drop file, attaches the console and picks a start helper by wire; the helpers give the child its
 * ends of the pipes or sockets and register the other ends with the ProgramRun, which reads output
 * and sends keys through them. The checks on the drop file, log and exit status are meant for
 * after the run; the drop file check relies on the old time that StartDoor set.
 */
#include "support/call_end.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

#include "support/door_fixture.h"

namespace call_end_test {

namespace {

using program_test::ChildSetup;
using program_test::ProgramRun;

// Longest wait for the door to connect back, in milliseconds.
constexpr int kAcceptMs = 10000;
// Serves both as the time stamped on the drop file and as the limit a rewritten file must exceed.
constexpr time_t kYear2000 = 946684800;

void MakeOld(const std::string& path) {
  const timeval times[2] = {{kYear2000, 0}, {kYear2000, 0}};
  utimes(path.c_str(), times);
}

// Standard output and error of the door into pipes read by the run.
bool PipeOutputs(ProgramRun& run, int* out_write, int* err_write) {
  // On success the caller holds both write ends and has to close them once the child has its
  // copies; on failure the two output parameters are left as they were.
  int out[2], err[2];
  if (pipe(out) != 0) return false;
  if (pipe(err) != 0) {
    close(out[0]);
    close(out[1]);
    return false;
  }
  run.SetStream(ProgramRun::kStdout, out[0]);
  run.SetStream(ProgramRun::kStderr, err[0]);
  *out_write = out[1];
  *err_write = err[1];
  return true;
}

bool StartOnSocket(ProgramRun& run, const fault_test::FaultGallery& gallery, std::vector<std::string> args) {
  int sv[2], out = -1, err = -1;
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, sv) != 0) return false;
  if (!PipeOutputs(run, &out, &err)) return false;
  run.SetStream(ProgramRun::kCaller, sv[0]);
  run.SetKeysFd(sv[0]);
  // The number in the option has to match the descriptor that sv[1] is given in the child's list
  // below.
  args.insert(args.begin(), "--socket=3");
  run.Start(ChildSetup{gallery.dir().path(), args, {{3, sv[1]}, {1, out}, {2, err}}, -1});
  // The child has its own copies by now. While this process kept these ends open, the read ends
  // would not see end of file when the door exits.
  close(sv[1]);
  close(out);
  close(err);
  return run.started();
}

// Listens on a free port of the loopback address, starts the door to
// connect there and takes its connection as the caller's side.
bool StartConnected(ProgramRun& run, const fault_test::FaultGallery& gallery, std::vector<std::string> args) {
  // Close-on-exec keeps the listener out of the door process.
  const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listener < 0) return false;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  // The zeroed address asks for port 0, so the system picks a free one and getsockname reads it
  // back for the option. Listening before the door starts means its connection can queue until it
  // is accepted.
  if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(listener, 1) != 0 ||
      getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    close(listener);
    return false;
  }
  int out = -1, err = -1;
  if (!PipeOutputs(run, &out, &err)) {
    close(listener);
    return false;
  }
  args.insert(args.begin(), "--connect=127.0.0.1:" + std::to_string(ntohs(address.sin_port)));
  run.Start(ChildSetup{gallery.dir().path(), args, {{1, out}, {2, err}}, -1});
  close(out);
  close(err);
  pollfd waiting{listener, POLLIN, 0};
  int caller = -1;
  // The poll bounds the wait, so a door that never connects makes the start fail instead of
  // blocking the test in accept.
  if (run.started() && poll(&waiting, 1, kAcceptMs) == 1) caller = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
  close(listener);
  if (caller < 0) return false;
  // Unlike with the socket pair, the caller's side exists only after the accept, so it is
  // registered after the start.
  run.SetStream(ProgramRun::kCaller, caller);
  run.SetKeysFd(caller);
  return true;
}

// Counts line ends, so a last line without one is not counted: "a\nb" gives 1.
size_t LineCount(const std::string& text) {
  size_t lines = 0;
  for (char c : text) lines += c == '\n' ? 1 : 0;
  return lines;
}

}  // namespace

const char* WireName(Wire wire) {
  switch (wire) {
    case Wire::kPipes:
      return "pipes";
    case Wire::kStdioSocket:
      return "stdio socket pair";
    case Wire::kSocket:
      return "telnet socket";
    case Wire::kConnect:
      return "tcp connect";
  }
  return "?";
}

bool StartDoor(ProgramRun& run, const fault_test::FaultGallery& gallery, Wire wire,
               program_test::SysopConsole& console) {
  // Must come before the start, or it could hide a rewrite by the door.
  MakeOld(gallery.dir() / "DOOR.SYS");
  if (!console.ok()) return false;
  console.Attach(run);
  // The option for the wire is put in front of these later, giving for example --stdio, the drop
  // file's path, then the console option.
  std::vector<std::string> args = {gallery.dir() / "DOOR.SYS", console.Option()};
  switch (wire) {
    case Wire::kPipes:
    case Wire::kStdioSocket:
      args.insert(args.begin(), "--stdio");
      return program_test::StartOnStdio(
          run, wire == Wire::kPipes ? program_test::Transport::kPipes : program_test::Transport::kSocketPair,
          gallery.dir().path(), args);
    case Wire::kSocket:
      return StartOnSocket(run, gallery, args);
    case Wire::kConnect:
      return StartConnected(run, gallery, args);
  }
  return false;
}

::testing::AssertionResult DropFileWrittenBack(const fault_test::FaultGallery& gallery) {
  struct stat status {};
  if (stat((gallery.dir() / "DOOR.SYS").c_str(), &status) != 0) return ::testing::AssertionFailure() << "no DOOR.SYS";
  if (status.st_mtime <= kYear2000) return ::testing::AssertionFailure() << "DOOR.SYS was not written back";
  const std::string text = gallery.dir().Read("DOOR.SYS");
  // The line ends on both sides make the name match only as a whole line, so a longer or shifted
  // field does not pass.
  if (LineCount(text) != 52 || text.find("\r\nAda Wexler\r\n") == std::string::npos) {
    return ::testing::AssertionFailure() << "DOOR.SYS is not whole: " << door_test::Printable(text);
  }
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult LogEndsWith(const fault_test::FaultGallery& gallery, const std::string& tail) {
  const std::string log = gallery.Log();
  // rfind from position 0 tests for a prefix only. The size test has to precede compare, since the
  // unsigned subtraction would wrap for a log shorter than tail.
  if (log.rfind(fault_test::kLogHeader, 0) != 0 || log.size() < tail.size() ||
      log.compare(log.size() - tail.size(), tail.size(), tail) != 0) {
    return ::testing::AssertionFailure() << "log: " << door_test::Printable(log);
  }
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult EndedAsOnCarrierLoss(const ProgramRun& run) {
  // The order matters: the status means something only after the exit, and the exit code only when
  // no signal ended the process.
  if (!run.exited()) return ::testing::AssertionFailure() << "still running";
  if (!WIFEXITED(run.status())) return ::testing::AssertionFailure() << "ended by signal " << WTERMSIG(run.status());
  if (WEXITSTATUS(run.status()) != 1) {
    return ::testing::AssertionFailure() << "exit code " << WEXITSTATUS(run.status()) << "\nerrors: "
                                         << run.output(ProgramRun::kStderr);
  }
  return ::testing::AssertionSuccess();
}

// An empty file does not count yet, so a file just created but not written to keeps the wait
// going.
bool WaitForFile(ProgramRun& run, const std::string& path, int ms) {
  return run.WaitUntil(
      [&] {
        struct stat status {};
        return stat(path.c_str(), &status) == 0 && status.st_size > 0;
      },
      ms);
}

// The steady clock is not moved by changes to the system time; the result keeps fractions of a
// millisecond.
double MillisSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace call_end_test
