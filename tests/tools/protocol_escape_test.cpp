// A download through a BBS that rewrites the door's output, as ENiGMA½ does:
// every LF the door sends reaches the caller as CR LF. The protocol row
// names the shipped mx-protocol-escaped, so sz escapes every control
// character and the caller's rz still gets the archive byte for byte.
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "support/program_runner.h"
#include "support/catalogue_files.h"
#include "support/door_fixture.h"

namespace {

using door_test::HandCatalogue;
using door_test::HandRecord;
using door_test::NamedRecord;
using door_test::Printable;
using door_test::TempDir;
using program_test::ChildSetup;
using program_test::ProgramRun;
using program_test::RunTool;

constexpr int kStepMs = 15000;
constexpr int kTransferMs = 30000;
const char kMenuMark[] = "GALLERY MAIN MENU";

// Bytes of every value, LF and the other control characters among them.
std::string ArtBytes(size_t size, uint32_t seed) {
  std::string bytes;
  for (size_t i = 0; i < size; ++i) {
    seed = seed * 1103515245u + 12345u;
    bytes += static_cast<char>(seed >> 16);
  }
  return bytes;
}

// Passes bytes between the door's line and the caller's until either side
// closes: towards the caller each LF becomes CR LF, towards the door nothing
// changes.
void RewritingLine(int door, int caller) {
  std::string to_caller, to_door;
  for (;;) {
    pollfd p[2] = {{door, static_cast<short>(POLLIN | (to_door.empty() ? 0 : POLLOUT)), 0},
                   {caller, static_cast<short>(POLLIN | (to_caller.empty() ? 0 : POLLOUT)), 0}};
    if (poll(p, 2, kTransferMs) <= 0) return;
    char buffer[8192];
    if (p[0].revents & (POLLIN | POLLHUP)) {
      const ssize_t n = read(door, buffer, sizeof buffer);
      if (n <= 0) return;
      for (ssize_t i = 0; i < n; ++i) {
        if (buffer[i] == '\n') to_caller += '\r';
        to_caller += buffer[i];
      }
    }
    if (p[1].revents & (POLLIN | POLLHUP)) {
      const ssize_t n = read(caller, buffer, sizeof buffer);
      if (n <= 0) return;
      to_door.append(buffer, static_cast<size_t>(n));
    }
    if (!to_caller.empty() && (p[1].revents & POLLOUT)) {
      const ssize_t n = write(caller, to_caller.data(), to_caller.size());
      if (n < 0) return;
      to_caller.erase(0, static_cast<size_t>(n));
    }
    if (!to_door.empty() && (p[0].revents & POLLOUT)) {
      const ssize_t n = write(door, to_door.data(), to_door.size());
      if (n < 0) return;
      to_door.erase(0, static_cast<size_t>(n));
    }
  }
}

TEST(ProtocolEscape, DownloadThroughALineThatTurnsLfIntoCrLf) {
  TempDir dir, receive;
  const std::string tools = program_test::ToolsDirectory(dir.path());
  dir.Write("Murantix.cfg", "MaximumDownloadSize 5000\r\nAnsiFileDirectory art\r\nMurantixHomeDirectory " + dir.path() +
                                "\r\n[ARCHIVES]\r\npkzip " + tools + "\r\n[PROTOCOLS]\r\nZMODEM-E " + tools +
                                "/mx-protocol-escaped\r\n");
  dir.Write("DOOR.SYS", program_test::DoorSys());
  dir.Write("Murantix.ANS", std::string("\x1b[1;1H") + kMenuMark);
  dir.Write("ansiinfo.ANS", "\x1b[1;1HArt information");
  const std::string art = ArtBytes(30000, 11);
  size_t lfs = 0;
  for (char c : art) lfs += c == '\n' ? 1 : 0;
  ASSERT_GT(lfs, 0u);
  ASSERT_EQ(mkdir((dir / "art").c_str(), 0755), 0);
  dir.Write("art/NOISE.ANS", art);
  HandRecord record = NamedRecord("NOISE.ANS");
  record.size = static_cast<int32_t>(art.size());
  dir.Write("Murantix.dat", HandCatalogue({record}));

  int door_side[2], caller_side[2], err[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, door_side), 0);
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, caller_side), 0);
  ASSERT_EQ(pipe(err), 0);
  std::thread line(RewritingLine, door_side[0], caller_side[1]);
  // The line ends once the door is gone, whatever way the test leaves.
  struct Joiner {
    std::thread& thread;
    ~Joiner() {
      if (thread.joinable()) thread.join();
    }
  } joiner{line};
  {
    ProgramRun run;
    run.SetStream(ProgramRun::kCaller, caller_side[0]);
    run.SetKeysFd(caller_side[0]);
    run.SetStream(ProgramRun::kStderr, err[0]);
    run.Start(ChildSetup{dir.path(), {dir / "DOOR.SYS", "--stdio"},
                         {{0, door_side[1]}, {1, door_side[1]}, {2, err[1]}}, -1});
    close(door_side[1]);
    close(err[1]);
    ASSERT_TRUE(run.started());
    const auto after = [&](size_t from, const std::string& bytes, const std::string& keys) {
      return program_test::AfterBytes(run, from, bytes, keys, kStepMs);
    };
    ASSERT_TRUE(after(0, "Ansi", "a"));
    ASSERT_TRUE(after(0, kMenuMark, "t"));
    size_t mark = run.output().size();
    ASSERT_TRUE(after(mark, "Space to tag files", " q"));
    ASSERT_TRUE(after(mark, kMenuMark, "d"));
    ASSERT_TRUE(after(mark, "1 pkzip", "1"));
    ASSERT_TRUE(after(mark, "Download archived ansi files (y/n)", "y"));
    ASSERT_TRUE(after(mark, "1 ZMODEM-E", "1"));
    ASSERT_TRUE(run.WaitForBytesFrom(mark, "**\x18" "B00", kStepMs))
        << Printable(run.output().substr(mark)) << "\nerrors: " << run.output(ProgramRun::kStderr);
    EXPECT_EQ(run.RunOnCallerSide({"rz", "-b", "-q"}, receive.path(), kTransferMs), 0)
        << "errors: " << run.output(ProgramRun::kStderr);
  }
  line.join();
  close(door_side[0]);
  close(caller_side[1]);

  ASSERT_EQ(RunTool({"unzip", "-q", "ansi_dl.zip", "-d", "out"}, receive.path(), -1, kStepMs), 0);
  EXPECT_EQ(receive.Read("out/NOISE.ANS"), art);
}

}  // namespace
