// A caller who stops reading holds no node: the connection stays open, the
// door's output fills every buffer on the way, and still the time limit ends
// the call when it is due, with the time-up error level, and a SIGTERM ends
// it at once as a lost carrier does; the drop file is written back. Run on
// the three lines a BBS hands a door its caller on.
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <tuple>

#include "door/session/kernel.h"
#include "support/program_runner.h"
#include "support/catalogue_files.h"
#include "support/door_fixture.h"

namespace {

using door_test::Printable;
using door_test::TempDir;
using program_test::AfterBytes;
using program_test::ProgramRun;

constexpr char kListingBar[] = "Space to tag files";
constexpr time_t kYear2000 = 946684800;
// Rows of the piece: megabytes, more than any socket or pipe buffer and the
// door's own transmit queue together.
constexpr int kPieceRows = 100000;
// The door's minute, and what the end of the call may take beyond it: the
// bounded wait for the caller to take what is queued (10.5 s; 2 s after an
// end signal).
constexpr int64_t kMinuteMs = 60000;
constexpr int64_t kLeewayMs = 15000;
constexpr int64_t kSignalLeewayMs = 5000;

enum class Wire { kSocket, kStdioSocketPair, kStdioPipes };

const char* WireName(Wire wire) {
  switch (wire) {
    case Wire::kSocket:
      return "telnet_socket";
    case Wire::kStdioSocketPair:
      return "stdio_socket_pair";
    case Wire::kStdioPipes:
      return "stdio_pipes";
  }
  return "?";
}

std::string TallPiece() {
  std::string piece = "\x1b[0;33m";
  char row[96];
  for (int i = 1; i <= kPieceRows; ++i) {
    std::snprintf(row, sizeof row, "TALL ROW %6d %.*s\r\n", i, 62, "..............................................................");
    piece += row;
  }
  return piece;
}

// A DOOR.SYS as the harness writes it, with one minute left.
std::string OneMinuteDoorSys() {
  std::string text = program_test::DoorSys("38400", "50");
  const std::string time_lines = "\r\n2700\r\n45\r\n";
  const size_t at = text.find(time_lines);
  if (at != std::string::npos) text.replace(at, time_lines.size(), "\r\n60\r\n1\r\n");
  return text;
}

class UnreadCallerGallery {
 public:
  UnreadCallerGallery() {
    mkdir((dir_ / "art").c_str(), 0755);
    dir_.Write("Murantix.cfg", "AnsiFileDirectory " + (dir_ / "art") + "\r\nMurantixHomeDirectory " + dir_.path() + "\r\n");
    dir_.Write("Murantix.ANS", std::string("\x1b[2;20H") + program_test::kMainMenuMark);
    dir_.Write("ansiinfo.ANS", "\x1b[3;5HART LISTING");
    dir_.Write("art/TALL.ANS", TallPiece());
    dir_.Write("Murantix.dat", door_test::HandCatalogue({door_test::NamedRecord("TALL.ANS")}));
    dir_.Write("DOOR.SYS", OneMinuteDoorSys());
    // Made to look old, so that its rewrite at the end shows.
    const timeval times[2] = {{kYear2000, 0}, {kYear2000, 0}};
    utimes((dir_ / "DOOR.SYS").c_str(), times);
  }
  const TempDir& dir() const { return dir_; }

  bool Start(ProgramRun& run, Wire wire) const {
    const std::string drop_file = dir_ / "DOOR.SYS";
    switch (wire) {
      case Wire::kSocket:
        return StartOnSocket(run, drop_file);
      case Wire::kStdioSocketPair:
        return program_test::StartOnStdio(run, program_test::Transport::kSocketPair, dir_.path(),
                                          {"--stdio", drop_file});
      case Wire::kStdioPipes:
        return program_test::StartOnStdio(run, program_test::Transport::kPipes, dir_.path(), {"--stdio", drop_file});
    }
    return false;
  }

  ::testing::AssertionResult DropFileWrittenBack() const {
    struct stat status {};
    if (stat((dir_ / "DOOR.SYS").c_str(), &status) != 0) return ::testing::AssertionFailure() << "no DOOR.SYS";
    if (status.st_mtime <= kYear2000) return ::testing::AssertionFailure() << "DOOR.SYS was not written back";
    const std::string text = dir_.Read("DOOR.SYS");
    size_t lines = 0;
    for (char c : text) lines += c == '\n' ? 1 : 0;
    if (lines != 52 || text.find("\r\nAda Wexler\r\n") == std::string::npos) {
      return ::testing::AssertionFailure() << "DOOR.SYS is not whole: " << Printable(text);
    }
    return ::testing::AssertionSuccess();
  }

 private:
  // The door on an inherited telnet socket (--socket=3), standard output and
  // error into pipes the run reads.
  bool StartOnSocket(ProgramRun& run, const std::string& drop_file) const {
    int sv[2], out[2], err[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, sv) != 0 || pipe(out) != 0 || pipe(err) != 0) return false;
    run.SetStream(ProgramRun::kCaller, sv[0]);
    run.SetKeysFd(sv[0]);
    run.SetStream(ProgramRun::kStdout, out[0]);
    run.SetStream(ProgramRun::kStderr, err[0]);
    run.Start(program_test::ChildSetup{dir_.path(), {"--socket=3", drop_file}, {{3, sv[1]}, {1, out[1]}, {2, err[1]}}, -1});
    close(sv[1]);
    close(out[1]);
    close(err[1]);
    return run.started();
  }

  TempDir dir_;
};

// How the call is to end.
enum class Ending { kTimeLimit, kSigterm };

const char* EndingName(Ending ending) { return ending == Ending::kTimeLimit ? "time_limit" : "sigterm"; }

class UnreadCaller : public ::testing::TestWithParam<std::tuple<Wire, Ending>> {};

// Tags the tall piece, views it, and stops reading once it has begun to
// arrive, keeping the connection open. Then the minute runs out, or the node
// is shut down with SIGTERM while the door writes into the full line.
TEST_P(UnreadCaller, TheCallEndsAllTheSame) {
  const auto [wire, ending] = GetParam();
  UnreadCallerGallery gallery;
  ProgramRun run;
  const auto started = std::chrono::steady_clock::now();
  ASSERT_TRUE(gallery.Start(run, wire));
  ASSERT_TRUE(program_test::ReachMainMenu(run));
  ASSERT_TRUE(AfterBytes(run, 0, program_test::kMainMenuMark, "T", kStepMs));
  ASSERT_TRUE(AfterBytes(run, 0, kListingBar, " \r", kStepMs));
  const size_t listing = run.output().find(kListingBar);
  ASSERT_TRUE(AfterBytes(run, listing, program_test::kMainMenuMark, "V", kStepMs));
  ASSERT_TRUE(run.WaitForBytesFrom(listing, "TALL ROW     10 ", kStepMs)) << Printable(run.output().substr(listing));
  run.StopReading(ProgramRun::kCaller);

  const auto since = [](std::chrono::steady_clock::time_point from) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - from).count();
  };
  // The door's minute counts from its start, a little after this test's.
  int64_t due_ms = kMinuteMs;
  auto due_from = started;
  int64_t leeway_ms = kLeewayMs;
  int exit_code = door::kExitTimeUp;
  if (ending == Ending::kSigterm) {
    leeway_ms = kSignalLeewayMs;
    ASSERT_FALSE(run.WaitForExit(2000)) << "the door ended before the line was full";
    due_from = std::chrono::steady_clock::now();
    due_ms = 0;
    ASSERT_EQ(kill(run.pid(), SIGTERM), 0);
    exit_code = door::kExitCarrierLost;
  }
  const int64_t wait_ms = due_ms + leeway_ms + 5000 - since(due_from);
  ASSERT_TRUE(run.WaitForExit(static_cast<int>(wait_ms))) << "still running " << since(due_from) << " ms on";
  const int64_t gone_ms = since(due_from);
  std::printf("[ figures  ] %s, %s: the door ended %.1f s after %s\n", WireName(wire), EndingName(ending),
              static_cast<double>(gone_ms) / 1000.0, ending == Ending::kSigterm ? "SIGTERM" : "it was started");
  EXPECT_LE(gone_ms, due_ms + leeway_ms);
  EXPECT_EQ(run.ExitCode(), exit_code) << "errors: " << run.output(ProgramRun::kStderr);
  EXPECT_TRUE(gallery.DropFileWrittenBack());
  char last_row[32];
  std::snprintf(last_row, sizeof last_row, "TALL ROW %6d ", kPieceRows);
  EXPECT_EQ(run.output().find(last_row), std::string::npos) << "the caller read the whole piece";
}

INSTANTIATE_TEST_SUITE_P(Lines, UnreadCaller,
                         ::testing::Combine(::testing::Values(Wire::kSocket, Wire::kStdioSocketPair, Wire::kStdioPipes),
                                            ::testing::Values(Ending::kTimeLimit, Ending::kSigterm)),
                         [](const auto& info) {
                           return std::string(WireName(std::get<0>(info.param))) + "_" +
                                  EndingName(std::get<1>(info.param));
                         });

}  // namespace
