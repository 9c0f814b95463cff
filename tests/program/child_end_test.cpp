// A child program ends with the call: when the caller hangs up, or an end
// signal comes, while a protocol program or an archiver runs, the door stops
// the child and everything in its process group (SIGTERM, SIGKILL 2 seconds
// later) and ends the call within 5 seconds, as on any lost carrier. Children
// that ignore SIGTERM and sleep, children that end on it, and the real sz left
// without an answer in the middle of a download.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "support/call_end.h"
#include "support/fault_gallery.h"
#include "support/program_runner.h"
#include "support/door_fixture.h"

namespace {

using call_end_test::Wire;
using fault_test::FaultGallery;
using program_test::Caller;
using program_test::Dump;
using program_test::ProgramRun;

// What the door is allowed from the end of the call to its own end.
constexpr double kEndBoundMs = 5000;
// How long the test waits for it before giving up.
constexpr int kExitWaitMs = 8000;

// The stuck child as a script: it notes its pid, then sleeps half a minute in
// one-second naps (so a child the door failed to stop ends by itself later).
std::string StuckScript(const std::string& pid_file, bool ignores_term) {
  return std::string("#!/bin/sh\n") + (ignores_term ? "trap '' TERM\n" : "") + "echo $$ > " + pid_file +
         "\n"
         "i=0\n"
         "while [ $i -lt 30 ]; do sleep 1; i=$((i+1)); done\n";
}

enum class Role { kProtocol, kArchiver };
enum class Trigger { kHangUp, kSigterm, kSighup, kSigint };

const char* TriggerName(Trigger trigger) {
  switch (trigger) {
    case Trigger::kHangUp:
      return "hang-up";
    case Trigger::kSigterm:
      return "SIGTERM";
    case Trigger::kSighup:
      return "SIGHUP";
    case Trigger::kSigint:
      return "SIGINT";
  }
  return "?";
}

// Ends the call: the caller hangs up, or the signal goes to the door alone
// (the line stays open, as a BBS that signals its door leaves it).
void Fire(ProgramRun& run, Trigger trigger) {
  switch (trigger) {
    case Trigger::kHangUp:
      run.CloseKeys();
      return;
    case Trigger::kSigterm:
      kill(run.pid(), SIGTERM);
      return;
    case Trigger::kSighup:
      kill(run.pid(), SIGHUP);
      return;
    case Trigger::kSigint:
      kill(run.pid(), SIGINT);
      return;
  }
}

// Fires the trigger; the door must end within the bound, and nothing of the
// child's group outlive it (outlived says what would have).
void ExpectTheEndWithinBound(ProgramRun& run, Trigger trigger, const std::string& figure, pid_t pgid,
                             const char* outlived) {
  const auto fired = std::chrono::steady_clock::now();
  Fire(run, trigger);
  const bool ended = run.WaitForExit(kExitWaitMs);
  const double elapsed = call_end_test::MillisSince(fired);
  ASSERT_TRUE(ended) << "still running " << kExitWaitMs << " ms after the " << TriggerName(trigger);
  std::printf("[ figures  ] %s: door ended %.0f ms after the %s\n", figure.c_str(), elapsed, TriggerName(trigger));
  ::testing::Test::RecordProperty("end_ms", static_cast<int>(elapsed));
  EXPECT_LT(elapsed, kEndBoundMs);
  EXPECT_EQ(call_end_test::ProcessesOfGroupLeftAfter(pgid, 1000), std::vector<pid_t>{}) << outlived;
}

// Kills what is left of a child's group however the test ends.
class GroupGuard {
 public:
  ~GroupGuard() {
    if (pgid > 1) kill(-pgid, SIGKILL);
  }
  pid_t pgid = -1;
};

struct Case {
  const char* name;
  Role role;
  bool ignores_term;
  Trigger trigger;
  Wire wire;
  // The command interpreter that runs the protocol command ignores SIGTERM
  // too, so the group's leader outlasts the SIGTERM.
  bool interpreter_ignores_term = false;
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

// The fault gallery with the stuck program in place of the protocol (the
// upload waits in it) or of the unpacking archiver (the shipped stand-in
// protocol delivers the upload first).
void InstallStuckChild(const FaultGallery& gallery, const Case& c) {
  const door_test::TempDir& dir = gallery.dir();
  mkdir((dir / "stuck").c_str(), 0755);
  const std::string program = dir / (c.role == Role::kProtocol ? "stuck/proto" : "stuck/pkunzip");
  dir.Write(c.role == Role::kProtocol ? "stuck/proto" : "stuck/pkunzip", StuckScript(dir / "child.pid", c.ignores_term));
  chmod(program.c_str(), 0755);
  const std::string archiver = c.role == Role::kArchiver ? dir / "stuck" : program_test::ToolsDirectory(dir.path());
  const std::string protocol = c.role == Role::kProtocol ? program : dir / "proto";
  dir.Write("Murantix.cfg",
            "SysopAccessLevel 50\r\n"
            "MaximumDownloadSize 5000\r\n"
            "AnsiFileDirectory art\r\n"
            "MurantixHomeDirectory " + dir.path() + "\r\n"
            "[ARCHIVES]\r\n"
            "pkzip " + archiver + "\r\n"
            "[PROTOCOLS]\r\n"
            "ZMODEM " + protocol + "\r\n");
}

// Up to the stuck child running: the upload, its protocol and, for the
// archiver, the unpacking.
bool PlayUpToTheChild(ProgramRun& run, const Case& c) {
  struct Step {
    const char* keys;
    const char* text;
  };
  std::vector<Step> steps = {{"a", fault_test::kMenuMark},
                             {"u", "Enter name of file to upload: "},
                             {"NEWART.ZIP\r", "1 ZMODEM"}};
  if (c.role == Role::kArchiver) steps.push_back({"1", "1 pkzip"});
  Caller caller(run);
  for (const Step& step : steps) {
    const size_t mark = run.output().size();
    if (!run.Send(step.keys) || !caller.WaitTextSince(mark, step.text, kStepMs)) {
      ADD_FAILURE() << "no \"" << step.text << "\" after " << step.keys << "\n"
                    << Dump(caller.Screen()) << "errors: " << run.output(ProgramRun::kStderr);
      return false;
    }
  }
  return run.Send("1");
}

class ChildEnd : public ::testing::TestWithParam<Case> {};

TEST_P(ChildEnd, TheChildAndItsGroupEndWithTheCall) {
  const Case& c = GetParam();
  FaultGallery gallery;
  InstallStuckChild(gallery, c);
  door_test::SavedVariable comspec("COMSPEC");
  if (c.interpreter_ignores_term) {
    gallery.dir().Write("stuck/sh", "#!/bin/sh\ntrap '' TERM\nexec /bin/sh \"$@\"\n");
    chmod((gallery.dir() / "stuck/sh").c_str(), 0755);
    setenv("COMSPEC", (gallery.dir() / "stuck/sh").c_str(), 1);
  } else {
    unsetenv("COMSPEC");
  }
  program_test::SysopConsole console;
  ProgramRun run;
  ASSERT_TRUE(call_end_test::StartDoor(run, gallery, c.wire, console));
  ASSERT_TRUE(PlayUpToTheChild(run, c));
  ASSERT_TRUE(call_end_test::WaitForFile(run, gallery.dir() / "child.pid", kStepMs)) << "the child never ran";
  GroupGuard group;
  const pid_t child = static_cast<pid_t>(std::stol(gallery.dir().Read("child.pid")));
  group.pgid = getpgid(child);
  ASSERT_GT(group.pgid, 1);

  ExpectTheEndWithinBound(run, c.trigger, c.name, group.pgid, "processes of the child's group outlived the door");
  if (HasFatalFailure()) return;

  EXPECT_TRUE(call_end_test::EndedAsOnCarrierLoss(run));
  EXPECT_TRUE(call_end_test::DropFileWrittenBack(gallery));
  EXPECT_EQ(gallery.Log().rfind(fault_test::kLogHeader, 0), 0u);
  EXPECT_EQ(gallery.Log().find("Error"), std::string::npos) << "the stopped child was reported as a failure";
  EXPECT_EQ(gallery.TransferDirectories(), std::vector<std::string>{}) << "a transfer directory was left";
  EXPECT_TRUE(console.TermiosUnchanged());
}

const Case kCases[] = {
    {"protocol_ignoring_TERM_hang_up_stdio_socket", Role::kProtocol, true, Trigger::kHangUp, Wire::kStdioSocket},
    {"protocol_ignoring_TERM_hang_up_pipes", Role::kProtocol, true, Trigger::kHangUp, Wire::kPipes},
    {"protocol_ignoring_TERM_hang_up_telnet", Role::kProtocol, true, Trigger::kHangUp, Wire::kSocket},
    {"protocol_ignoring_TERM_hang_up_tcp", Role::kProtocol, true, Trigger::kHangUp, Wire::kConnect},
    {"protocol_ignoring_TERM_SIGTERM_telnet", Role::kProtocol, true, Trigger::kSigterm, Wire::kSocket},
    {"protocol_and_its_interpreter_ignoring_TERM_hang_up_stdio_socket", Role::kProtocol, true, Trigger::kHangUp,
     Wire::kStdioSocket, true},
    {"protocol_and_its_interpreter_ignoring_TERM_SIGTERM_telnet", Role::kProtocol, true, Trigger::kSigterm,
     Wire::kSocket, true},
    {"protocol_ending_on_TERM_hang_up_stdio_socket", Role::kProtocol, false, Trigger::kHangUp, Wire::kStdioSocket},
    {"protocol_ending_on_TERM_SIGTERM_stdio_socket", Role::kProtocol, false, Trigger::kSigterm, Wire::kStdioSocket},
    {"protocol_ending_on_TERM_SIGHUP_telnet", Role::kProtocol, false, Trigger::kSighup, Wire::kSocket},
    {"archiver_ignoring_TERM_hang_up_stdio_socket", Role::kArchiver, true, Trigger::kHangUp, Wire::kStdioSocket},
    {"archiver_ignoring_TERM_SIGTERM_telnet", Role::kArchiver, true, Trigger::kSigterm, Wire::kSocket},
    {"archiver_ending_on_TERM_hang_up_telnet", Role::kArchiver, false, Trigger::kHangUp, Wire::kSocket},
    {"archiver_ending_on_TERM_SIGINT_pipes", Role::kArchiver, false, Trigger::kSigint, Wire::kPipes},
};

INSTANTIATE_TEST_SUITE_P(Children, ChildEnd, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// The real sz, sending a download, left in the middle of the transfer: the
// caller's rz answered the opening, sz offered the file, and then nothing more
// comes from the caller. The caller hangs up, or the BBS tells the door with
// SIGHUP (the line left open).

// What rz sends first: its ZRINIT header (full duplex, overlapped I/O, 32-bit
// CRC), so sz goes on to offer the file.
constexpr char kRzOpening[] = "**\x18" "B0100000023be50\r\x8a\x11";
constexpr char kZmodemStart[] = "**\x18" "B00";

struct SzCase {
  const char* name;
  Trigger trigger;
  Wire wire;
};

void PrintTo(const SzCase& c, std::ostream* out) { *out << c.name; }

class SzLeftMidTransfer : public ::testing::TestWithParam<SzCase> {};

TEST_P(SzLeftMidTransfer, IsStoppedAndTheCallEnds) {
  const SzCase& c = GetParam();
  FaultGallery gallery;
  const door_test::TempDir& dir = gallery.dir();
  dir.Write("Murantix.cfg",
            "SysopAccessLevel 50\r\n"
            "MaximumDownloadSize 5000\r\n"
            "AnsiFileDirectory art\r\n"
            "MurantixHomeDirectory " + dir.path() + "\r\n"
            "[ARCHIVES]\r\n"
            "pkzip " + program_test::ToolsDirectory(dir.path()) + "\r\n"
            "[PROTOCOLS]\r\n"
            "ZMODEM " + program_test::ToolsDirectory(dir.path()) + "/mx-protocol\r\n");
  const std::string catalogue_before = dir.Read("Murantix.dat");
  program_test::SysopConsole console;
  ProgramRun run;
  ASSERT_TRUE(call_end_test::StartDoor(run, gallery, c.wire, console));
  struct Step {
    const char* keys;
    const char* text;
  };
  const Step steps[] = {{"a", fault_test::kMenuMark},
                        {"t", fault_test::kPromptBar},
                        {" \r", fault_test::kMenuMark},
                        {"d", "1 pkzip"},
                        {"1", "Download archived ansi files (y/n)"},
                        {"y", "1 ZMODEM"}};
  Caller caller(run);
  for (const Step& step : steps) {
    const size_t mark = run.output().size();
    ASSERT_TRUE(run.Send(step.keys));
    ASSERT_TRUE(caller.WaitTextSince(mark, step.text, kStepMs)) << Dump(caller.Screen());
  }
  size_t mark = run.output().size();
  ASSERT_TRUE(run.Send("1"));
  ASSERT_TRUE(run.WaitForBytesFrom(mark, kZmodemStart, kStepMs)) << "errors: " << run.output(ProgramRun::kStderr);
  GroupGuard group;
  group.pgid = call_end_test::ChildGroupOf(run.pid());
  ASSERT_GT(group.pgid, 1) << "no protocol program running";
  mark = run.output().size();
  ASSERT_TRUE(run.Send(kRzOpening));
  ASSERT_TRUE(run.WaitForBytesFrom(mark, "ansi_dl.zip", kStepMs)) << "sz did not offer the file";

  ExpectTheEndWithinBound(run, c.trigger, std::string("sz ") + c.name, group.pgid, "sz outlived the door");
  if (HasFatalFailure()) return;
  EXPECT_TRUE(call_end_test::EndedAsOnCarrierLoss(run));
  EXPECT_TRUE(call_end_test::DropFileWrittenBack(gallery));
  EXPECT_EQ(gallery.TransferDirectories(), std::vector<std::string>{}) << "a transfer directory was left";
  EXPECT_EQ(dir.Read("Murantix.dat"), catalogue_before) << "a download that never arrived counted";
}

const SzCase kSzCases[] = {
    {"hang_up_telnet", Trigger::kHangUp, Wire::kSocket},
    {"SIGHUP_telnet", Trigger::kSighup, Wire::kSocket},
    {"hang_up_stdio_socket", Trigger::kHangUp, Wire::kStdioSocket},
    {"SIGHUP_stdio_socket", Trigger::kSighup, Wire::kStdioSocket},
};

INSTANTIATE_TEST_SUITE_P(Download, SzLeftMidTransfer, ::testing::ValuesIn(kSzCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
