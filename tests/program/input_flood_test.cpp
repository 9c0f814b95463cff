// 100,000 bytes of noise from a telnet caller at each main prompt: telnet
// commands and broken negotiations, escape sequences, 255s, NULs, letters.
// The door must neither crash nor hang nor grow: afterwards it still answers
// and can be left, and its peak memory stays small.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "support/fault_gallery.h"
#include "support/program_runner.h"
#include "support/door_fixture.h"

namespace {

using door_test::Printable;
using fault_test::FaultGallery;
using program_test::Caller;
using program_test::ProgramRun;

constexpr size_t kFloodBytes = 100000;
constexpr int kFloodMs = 120000;
constexpr long kMemoryLimitKb = 64 * 1024;

// The noise, the same every run, without the letter Q.
std::string Noise(uint32_t seed) {
  std::mt19937 random(seed);
  auto pick = [&](uint32_t n) { return static_cast<uint32_t>(random() % n); };
  std::string out;
  const char kIacCommands[] = {'\xfb', '\xfc', '\xfd', '\xfe'};  // WILL WONT DO DONT
  while (out.size() < kFloodBytes) {
    switch (pick(9)) {
      case 0:  // a negotiation
        out += '\xff';
        out += kIacCommands[pick(4)];
        out += static_cast<char>(pick(256));
        break;
      case 1:  // a subnegotiation, sometimes never ended
        out += "\xff\xfa";
        for (uint32_t i = pick(40); i > 0; --i) out += static_cast<char>(pick(256));
        if (pick(3) != 0) out += "\xff\xf0";
        break;
      case 2:  // a lone IAC or a doubled one
        out += pick(2) == 0 ? "\xff" : "\xff\xff";
        break;
      case 3:  // an escape sequence, sometimes cut off
        out += "\x1b[";
        for (uint32_t i = pick(6); i > 0; --i) out += static_cast<char>('0' + pick(10));
        if (pick(4) != 0) out += static_cast<char>('@' + pick(63));
        break;
      case 4:
        out.append(pick(20) + 1, '\xff');
        break;
      case 5:
        out.append(pick(20) + 1, '\0');
        break;
      case 6:  // a carriage return, sometimes with a NUL
        out += pick(2) == 0 ? "\r" : std::string("\r\0", 2);
        break;
      default:  // letters and other printable bytes
        for (uint32_t i = pick(8) + 1; i > 0; --i) out += static_cast<char>(' ' + pick(95));
        break;
    }
  }
  out.resize(kFloodBytes);
  // No Q: the noise is to be taken in whole, not to end the door at once.
  for (char& c : out) {
    if (c == 'q' || c == 'Q') c = 'x';
  }
  return out;
}

// Peak resident memory of a running process in kB; -1 when it cannot be read.
long PeakMemoryKb(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
  }
  return -1;
}

// Writes the noise without blocking, reading what the door sends meanwhile.
// False when it could not be written within the time (the door stopped
// reading); true also when the door ended part-way.
bool Flood(ProgramRun& run, int fd, const std::string& noise, long* peak_kb) {
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kFloodMs);
  size_t sent = 0;
  while (sent < noise.size()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    const ssize_t n = write(fd, noise.data() + sent, std::min<size_t>(4096, noise.size() - sent));
    if (n > 0) {
      sent += static_cast<size_t>(n);
    } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
      return true;  // the door has gone: the flood's own keys ended it
    }
    bool once = false;
    run.WaitUntil([&] { return std::exchange(once, true); }, 20);
    if (run.exited()) return true;
    *peak_kb = std::max(*peak_kb, PeakMemoryKb(run.pid()));
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return true;
}

struct Case {
  const char* name;
  std::vector<std::pair<const char*, const char*>> steps;  // keys, then the text to wait for
};

TEST(InputFlood, NoiseAtEachPromptNeitherCrashesNorHangs) {
  const std::pair<const char*, const char*> menu{"a", fault_test::kMenuMark};
  const Case cases[] = {
      {"terminal question", {{"", "Rip  Ansi  Quit"}}},
      {"main menu", {menu}},
      {"listing", {menu, {"t", fault_test::kPromptBar}}},
      {"description field",
       {menu,
        {"u", "Enter name of file to upload: "},
        {"NEWART.ZIP\r", "1 ZMODEM"},
        {"1", "1 pkzip"},
        {"1", "Add this file?"},
        {"y", "Enter minimum baud rate"},
        {"\r", "Empty description aborts the entry"}}},
  };
  uint32_t seed = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FaultGallery gallery;
    ProgramRun run;
    Caller caller(run);
    int fd = -1;
    ASSERT_TRUE(gallery.StartOnSocket(run, &fd));
    bool reached = true;
    for (const auto& [keys, text] : c.steps) {
      const size_t mark = run.output().size();
      if (keys[0] != '\0') {
        ASSERT_TRUE(run.Send(keys));
      }
      reached = caller.WaitTextSince(mark, text, kStepMs);
      if (!reached) break;
    }
    ASSERT_TRUE(reached) << program_test::Dump(caller.Screen()) << run.output(ProgramRun::kStderr);

    long peak_kb = 0;
    ASSERT_TRUE(Flood(run, fd, Noise(seed++), &peak_kb)) << "the door stopped reading the line";
    // Whatever the noise led to, these keys lead back out: Enter ends a
    // field or a page, 1 picks from a window (which has no way out), N turns
    // an offer down, Q leaves a screen or the door.
    // A subnegotiation the noise left open swallows keys until IAC SE, as
    // telnet has it: the caller's side ends it first.
    ASSERT_TRUE(run.Send("\xff\xf0"));
    for (int round = 0; round < 40 && !run.exited(); ++round) {
      peak_kb = std::max(peak_kb, PeakMemoryKb(run.pid()));
      if (!run.Send("\r1nq")) {
        ADD_FAILURE() << "the line would not take more keys";
        break;
      }
      run.WaitForExit(250);
    }
    ASSERT_TRUE(run.WaitForExit(kStepMs)) << "the door no longer answers\n" << program_test::Dump(caller.Screen());
    ASSERT_TRUE(WIFEXITED(run.status())) << "ended by signal " << WTERMSIG(run.status());
    EXPECT_TRUE(WEXITSTATUS(run.status()) == 0 || WEXITSTATUS(run.status()) == 1) << WEXITSTATUS(run.status());
    EXPECT_GT(peak_kb, 0) << "no memory reading";
    EXPECT_LT(peak_kb, kMemoryLimitKb) << "peak resident memory in kB";
    EXPECT_EQ(run.output(ProgramRun::kStderr), "");
    std::printf("  %s: peak %ld kB, %zu bytes shown, exit %d\n", c.name, peak_kb, run.output().size(),
                WEXITSTATUS(run.status()));
  }
}

}  // namespace
