// SIGTERM (a node shut down), SIGHUP (a BBS telling the door its caller has
// gone) and SIGINT end the call as a lost carrier does, on every line a BBS
// gives the door: error level 1, the drop file written back, the log whole,
// the transfer directory of an upload removed, the sysop's terminal back in
// its modes. A catalogue rewrite that a signal interrupts is finished first.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <tuple>
#include <vector>

#include "support/call_end.h"
#include "support/fault_gallery.h"
#include "support/program_runner.h"
#include "support/scripted_session.h"
#include "support/catalogue_files.h"
#include "support/door_fixture.h"

namespace {

using call_end_test::Wire;
using fault_test::FaultGallery;
using program_test::Caller;
using program_test::Dump;
using program_test::ProgramRun;

constexpr int kExitMs = 5000;

struct Signal {
  int number;
  const char* name;
};
constexpr Signal kSignals[] = {{SIGTERM, "SIGTERM"}, {SIGHUP, "SIGHUP"}, {SIGINT, "SIGINT"}};

struct Step {
  const char* keys;
  const char* text;
};

// Where the call is when the signal comes.
struct Point {
  const char* name;
  std::vector<Step> steps;
  const char* log_tail;
  bool in_transfer;  // an upload's transfer directory is there
};

const Point kMenu{"main menu", {{"a", fault_test::kMenuMark}}, "\r\n\r\n", false};
const Point kUploadOffer{"mid-upload",
                         {{"a", fault_test::kMenuMark},
                          {"u", "Enter name of file to upload: "},
                          {"NEWART.ZIP\r", "1 ZMODEM"},
                          {"1", "1 pkzip"},
                          {"1", "Add this file?"}},
                         "Files Uploaded :  NEWART.ZIP\r\nCAT.ANS",
                         true};

bool Play(ProgramRun& run, const std::vector<Step>& steps) {
  Caller caller(run);
  for (const Step& step : steps) {
    const size_t mark = run.output().size();
    if (!run.Send(step.keys)) {
      ADD_FAILURE() << "the line would not take " << step.keys;
      return false;
    }
    if (!caller.WaitTextSince(mark, step.text, kStepMs)) {
      ADD_FAILURE() << "no \"" << step.text << "\" after " << step.keys << "\n"
                    << Dump(caller.Screen()) << "errors: " << run.output(ProgramRun::kStderr);
      return false;
    }
  }
  return true;
}

class EndSignal : public ::testing::TestWithParam<std::tuple<Wire, const Point*>> {};

TEST_P(EndSignal, EndsTheCallAsALostCarrierDoes) {
  const auto [wire, point] = GetParam();
  for (const Signal& signal : kSignals) {
    SCOPED_TRACE(signal.name);
    FaultGallery gallery;
    program_test::SysopConsole console;
    ProgramRun run;
    ASSERT_TRUE(call_end_test::StartDoor(run, gallery, wire, console));
    if (!Play(run, point->steps)) continue;
    EXPECT_EQ(gallery.TransferDirectories().empty(), !point->in_transfer);

    const auto sent = std::chrono::steady_clock::now();
    ASSERT_EQ(kill(run.pid(), signal.number), 0);
    ASSERT_TRUE(run.WaitForExit(kExitMs)) << "still running after " << signal.name;
    std::printf("[ figures  ] %s, %s: door ended %.0f ms after %s\n", call_end_test::WireName(wire), point->name,
                call_end_test::MillisSince(sent), signal.name);
    EXPECT_TRUE(call_end_test::EndedAsOnCarrierLoss(run));
    EXPECT_TRUE(call_end_test::DropFileWrittenBack(gallery));
    EXPECT_TRUE(call_end_test::LogEndsWith(gallery, point->log_tail));
    EXPECT_EQ(gallery.TransferDirectories(), std::vector<std::string>{}) << "a transfer directory was left";
    EXPECT_TRUE(console.TermiosUnchanged()) << "the console's modes were not restored";
  }
}

INSTANTIATE_TEST_SUITE_P(Lines, EndSignal,
                         ::testing::Combine(::testing::Values(Wire::kPipes, Wire::kSocket, Wire::kConnect),
                                            ::testing::Values(&kMenu, &kUploadOffer)),
                         [](const auto& info) {
                           std::string name = std::string(call_end_test::WireName(std::get<0>(info.param))) + "_" +
                                              std::get<1>(info.param)->name;
                           for (char& c : name) {
                             if (c == ' ' || c == '-') c = '_';
                           }
                           return name;
                         });

// The sysop at his terminal in a local session: the signals end it the same
// way, and the terminal gets its modes back.
TEST(EndSignalLocal, EndsTheSessionAndRestoresTheTerminal) {
  for (const Signal& signal : kSignals) {
    SCOPED_TRACE(signal.name);
    FaultGallery gallery;
    unlink((gallery.dir() / "DOOR.SYS").c_str());
    program_test::PtyRun run(gallery.dir().path(), {});
    ASSERT_TRUE(run.started());
    auto menu_shown = [&] { return program_test::MirrorOf(run.output()).Row(2).find(fault_test::kMenuMark); };
    ASSERT_TRUE(run.WaitForWords({"Rip  Ansi  Quit"}, kStepMs)) << Dump(program_test::MirrorOf(run.output()));
    ASSERT_TRUE(run.Send("a"));
    ASSERT_TRUE(run.WaitUntil([&] { return menu_shown() != std::string::npos; }, kStepMs))
        << Dump(program_test::MirrorOf(run.output()));

    ASSERT_EQ(kill(run.pid(), signal.number), 0);
    ASSERT_TRUE(run.WaitForExit(kExitMs)) << "still running after " << signal.name;
    EXPECT_TRUE(call_end_test::EndedAsOnCarrierLoss(run));
    EXPECT_TRUE(run.TermiosUnchanged()) << "the terminal's modes were not restored";
    EXPECT_NE(gallery.Log().find(" 0 \r\n"), std::string::npos) << door_test::Printable(gallery.Log());
  }
}

// Holds the catalogue's lock as another node would, with an open file
// description lock on the lock file.
class OtherNodeLock {
 public:
  explicit OtherNodeLock(const std::string& path) : fd_(open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666)) {
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    held_ = fd_ >= 0 && fcntl(fd_, F_OFD_SETLK, &lock) == 0;
  }
  ~OtherNodeLock() { Release(); }
  OtherNodeLock(const OtherNodeLock&) = delete;
  OtherNodeLock& operator=(const OtherNodeLock&) = delete;
  bool held() const { return held_; }
  void Release() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
    held_ = false;
  }
  // True when some process waits for a lock on this file (a "->" line of
  // /proc/locks names its inode).
  bool SomeoneWaits() const {
    struct stat status {};
    if (fd_ < 0 || fstat(fd_, &status) != 0) return false;
    const std::string inode = ":" + std::to_string(status.st_ino) + " ";
    std::ifstream file("/proc/locks");
    const std::string locks((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    size_t at = 0;
    while ((at = locks.find("->", at)) != std::string::npos) {
      const size_t end = locks.find('\n', at);
      if (locks.substr(at, end - at).find(inode) != std::string::npos) return true;
      at = end;
    }
    return false;
  }

 private:
  int fd_;
  bool held_ = false;
};

// A SIGTERM that comes while the door waits to rewrite the catalogue after an
// edit: the rewrite is finished once the lock is free, and only then does the
// call end.
TEST(EndSignalRewrite, ARewriteInProgressIsFinishedFirst) {
  FaultGallery gallery;
  program_test::SysopConsole console;
  ProgramRun run;
  ASSERT_TRUE(call_end_test::StartDoor(run, gallery, Wire::kStdioSocket, console));
  std::vector<fault_test::ScriptStep> steps = fault_test::EditSession("CHANGED BY A DYING NODE");
  const fault_test::ScriptStep leave_page = steps[6];
  steps.resize(6);  // up to the description typed, on the listing page
  const fault_test::ScriptResult played = fault_test::PlayScript(run, steps, kStepMs);
  ASSERT_EQ(played.steps_done, steps.size()) << played.failure;

  OtherNodeLock lock(gallery.dir() / "Murantix.lck");
  ASSERT_TRUE(lock.held());
  ASSERT_TRUE(run.Send(leave_page.keys));
  ASSERT_TRUE(run.WaitUntil([&] { return lock.SomeoneWaits(); }, kStepMs)) << "the door never waited for the lock";
  ASSERT_EQ(kill(run.pid(), SIGTERM), 0);
  EXPECT_FALSE(run.WaitForExit(300)) << "the door ended while its rewrite waited for the lock";
  lock.Release();

  ASSERT_TRUE(run.WaitForExit(kExitMs));
  EXPECT_TRUE(call_end_test::EndedAsOnCarrierLoss(run));
  const std::string catalogue = gallery.dir().Read("Murantix.dat");
  EXPECT_EQ(door_test::CatalogueDescription(catalogue, 0), "CHANGED BY A DYING NODE");
  EXPECT_EQ(gallery.dir().Read("mxansdat.bak"), fault_test::SessionCatalogues()[0]);
  EXPECT_TRUE(call_end_test::DropFileWrittenBack(gallery));
}

}  // namespace
