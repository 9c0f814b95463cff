// CPU time of showing an ANSI file to a remote caller on one end of a socket
// pair (od_send_file, the local screen drawn beside it; also to a caller on
// UTF-8, the glyphs translated on the way), against cat writing the same
// file into the same kind of socket pair. The files: 4 MiB of the demo art
// (BM_DoorSendFile, BM_CatSendFile), and 4 MiB and 64 MiB of real art from
// art packs (the RealArt ones, the argument in MiB), and the same of the
// wild-art corpus (theme screens and pack pieces as BBSes carry them). In both runs a
// thread of this process reads the other end as fast as it can; the door's
// figure is the CPU time of the sending thread alone, cat's the CPU time of
// the cat process. The times are reported as the iteration times.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cstdio>
#include <ctime>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_corpus.h"
#include "door/drivers/drivers.h"
#include "door/record/od_control.h"
#include "door/session/kernel.h"
#include "door/session/od_session.h"
#include "door/terminal/od_terminal.h"
#include "door/terminal/utf8_output.h"
#include "door/testing/door_doubles.h"

namespace {

// The file of each corpus, written once.
struct CorpusFile {
  std::string path;
  size_t size = 0;
};
std::vector<CorpusFile> gFiles;

const CorpusFile& WriteCorpusFile(const std::string& corpus) {
  char pattern[] = "/tmp/murantix-display-XXXXXX";
  const int fd = mkstemp(pattern);
  if (fd < 0) std::abort();
  if (write(fd, corpus.data(), corpus.size()) != static_cast<ssize_t>(corpus.size())) std::abort();
  close(fd);
  std::string path = std::string(pattern) + ".ANS";
  if (std::rename(pattern, path.c_str()) != 0) std::abort();
  gFiles.push_back({path, corpus.size()});
  return gFiles.back();
}

const CorpusFile& DemoFile() {
  static const CorpusFile file = WriteCorpusFile(bench::Corpus());
  return file;
}

// The file of mib MiB of a corpus (bench::RealArtCorpus, bench::WildArtCorpus), written once.
template <const std::string& (*kCorpus)(size_t)>
const CorpusFile& ArtFile(size_t mib) {
  static std::map<size_t, CorpusFile> files;
  auto it = files.find(mib);
  if (it == files.end()) it = files.emplace(mib, WriteCorpusFile(kCorpus(mib << 20))).first;
  return it->second;
}

const CorpusFile& RealArtFile(size_t mib) { return ArtFile<bench::RealArtCorpus>(mib); }
const CorpusFile& WildArtFile(size_t mib) { return ArtFile<bench::WildArtCorpus>(mib); }

// Reads fd until end of file; the count read lands in *total.
std::thread Drain(int fd, std::atomic<size_t>* total) {
  return std::thread([fd, total] {
    char buffer[65536];
    size_t got = 0;
    for (;;) {
      ssize_t n = read(fd, buffer, sizeof buffer);
      if (n <= 0) break;
      got += static_cast<size_t>(n);
    }
    total->store(got);
  });
}

// User and system CPU seconds of the calling thread, for the counters.
void ThreadUsage(double* user, double* system) {
  rusage usage{};
  getrusage(RUSAGE_THREAD, &usage);
  *user = static_cast<double>(usage.ru_utime.tv_sec) + static_cast<double>(usage.ru_utime.tv_usec) / 1e6;
  *system = static_cast<double>(usage.ru_stime.tv_sec) + static_cast<double>(usage.ru_stime.tv_usec) / 1e6;
}

double ThreadCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

door::LocalScreen gScreen;
door::NoKeyboard gKeyboard;
door::SystemClock gClock;
door::SystemProcess gProcess;

// A remote ANSI caller at 38400 bps on the stdio line over fd.
std::unique_ptr<door::Line> StartSession(int fd) {
  std::unique_ptr<door::Line> line = door::MakeStdioLine(fd, fd);
  door::InstallSessionDrivers({line.get(), &gScreen, &gKeyboard, &gClock, &gProcess});
  door::StartSessionOnDrivers(38400);
  return line;
}

// The door's display; with utf8 to a caller on a UTF-8 terminal, every code
// page 437 glyph translated on the way.
void DoorSendFile(benchmark::State& state, const CorpusFile& file, bool utf8) {
  double user_total = 0, system_total = 0;
  size_t sent = 0;
  for (auto _ : state) {
    int sv[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, sv) != 0) std::abort();
    std::atomic<size_t> received{0};
    std::thread reader = Drain(sv[1], &received);
    std::unique_ptr<door::Line> line = StartSession(sv[0]);
    od_control.caller_utf8 = utf8 ? 1 : 0;
    double user_before = 0, system_before = 0;
    ThreadUsage(&user_before, &system_before);
    const double before = ThreadCpuSeconds();
    if (od_send_file(file.path.c_str()) != 1) std::abort();
    line->Pump();
    while (line->Pending() > 0 && line->Carrier()) {
      pollfd p{sv[0], POLLOUT, 0};
      poll(&p, 1, 100);
      line->Pump();
    }
    const double cpu = ThreadCpuSeconds() - before;
    double user_after = 0, system_after = 0;
    ThreadUsage(&user_after, &system_after);
    user_total += user_after - user_before;
    system_total += system_after - system_before;
    door::RemoveSessionDrivers();
    line.reset();
    close(sv[0]);
    reader.join();
    close(sv[1]);
    if (utf8 ? received.load() <= file.size : received.load() != file.size) {
      state.SkipWithError("the caller did not receive the whole file");
      break;
    }
    sent = received.load();
    state.SetIterationTime(cpu);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(file.size));
  // What reached the caller: UTF-8 is longer than code page 437.
  state.counters["sent_MiB"] = static_cast<double>(sent) / (1 << 20);
  // Where the CPU time went (tick-grained, so only a rough split).
  state.counters["user_ms"] = benchmark::Counter(user_total * 1e3, benchmark::Counter::kAvgIterations);
  state.counters["system_ms"] = benchmark::Counter(system_total * 1e3, benchmark::Counter::kAvgIterations);
}

void BM_DoorSendFile(benchmark::State& state) { DoorSendFile(state, DemoFile(), false); }
BENCHMARK(BM_DoorSendFile)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
void BM_DoorSendFileRealArt(benchmark::State& state) {
  DoorSendFile(state, RealArtFile(static_cast<size_t>(state.range(0))), false);
}
BENCHMARK(BM_DoorSendFileRealArt)->Arg(4)->Arg(64)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
void BM_DoorSendFileWildArt(benchmark::State& state) {
  DoorSendFile(state, WildArtFile(static_cast<size_t>(state.range(0))), false);
}
BENCHMARK(BM_DoorSendFileWildArt)->Arg(4)->Arg(64)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_DoorSendFileUtf8(benchmark::State& state) { DoorSendFile(state, DemoFile(), true); }
BENCHMARK(BM_DoorSendFileUtf8)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// The translation alone: the whole corpus through the UTF-8 translator in
// the pieces the line path hands it.
void BM_Utf8Translate(benchmark::State& state) {
  const std::string& corpus = bench::Corpus();
  std::array<uint8_t, 8192> out{};
  size_t made = 0;
  for (auto _ : state) {
    door::Utf8Output utf8;
    const auto* in = reinterpret_cast<const uint8_t*>(corpus.data());
    size_t n = corpus.size();
    made = 0;
    while (n > 0 || utf8.Expanding()) {
      const door::Utf8Output::Step step = utf8.Translate(in, n, door::CallerBytes::kFile, false, out.data(), out.size());
      in += step.used;
      n -= step.used;
      made += step.made;
      benchmark::DoNotOptimize(out.data());
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(corpus.size()));
  state.counters["sent_MiB"] = static_cast<double>(made) / (1 << 20);
}
BENCHMARK(BM_Utf8Translate)->Unit(benchmark::kMillisecond);

// Reads fd until end of file at about bytes_per_ms (a slow caller), counting.
std::thread SlowDrain(int fd, size_t bytes_per_ms, std::atomic<size_t>* total) {
  return std::thread([fd, bytes_per_ms, total] {
    std::vector<char> buffer(bytes_per_ms);
    size_t got = 0;
    for (;;) {
      ssize_t n = read(fd, buffer.data(), buffer.size());
      if (n <= 0) break;
      got += static_cast<size_t>(n);
      timespec pause{0, 1000000};
      nanosleep(&pause, nullptr);
    }
    total->store(got);
  });
}

// A sysop watching on a console while 1 MiB of art scrolls by for a slow
// caller (16 KiB a millisecond): the bytes the console mirror writes against
// the bytes the caller receives.
void ConsoleMirror(benchmark::State& state, const CorpusFile& file) {
  double mirror_total = 0, caller_total = 0;
  for (auto _ : state) {
    int line_pair[2], console_pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, line_pair) != 0) std::abort();
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, console_pair) != 0) std::abort();
    std::atomic<size_t> received{0}, mirrored{0};
    std::thread caller = SlowDrain(line_pair[1], 16384, &received);
    std::thread console = Drain(console_pair[1], &mirrored);
    std::unique_ptr<door::Line> line = StartSession(line_pair[0]);
    od_control.caller_utf8 = 0;
    door::ConsoleMirror mirror(console_pair[0]);
    door::drivers().mirror = &mirror;
    const double before = ThreadCpuSeconds();
    if (od_send_file(file.path.c_str()) != 1) std::abort();
    line->Pump();
    while (line->Pending() > 0 && line->Carrier()) {
      pollfd p{line_pair[0], POLLOUT, 0};
      poll(&p, 1, 100);
      line->Pump();
    }
    state.SetIterationTime(ThreadCpuSeconds() - before);
    door::drivers().mirror = nullptr;
    door::RemoveSessionDrivers();
    line.reset();
    close(line_pair[0]);
    close(console_pair[0]);
    caller.join();
    console.join();
    close(line_pair[1]);
    close(console_pair[1]);
    if (received.load() != file.size) {
      state.SkipWithError("the caller did not receive the whole file");
      break;
    }
    mirror_total += static_cast<double>(mirrored.load());
    caller_total += static_cast<double>(received.load());
  }
  state.counters["mirror_bytes"] = benchmark::Counter(mirror_total, benchmark::Counter::kAvgIterations);
  state.counters["caller_bytes"] = benchmark::Counter(caller_total, benchmark::Counter::kAvgIterations);
}
void BM_ConsoleMirrorRealArt(benchmark::State& state) { ConsoleMirror(state, RealArtFile(1)); }
BENCHMARK(BM_ConsoleMirrorRealArt)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
void BM_ConsoleMirrorWildArt(benchmark::State& state) { ConsoleMirror(state, WildArtFile(1)); }
BENCHMARK(BM_ConsoleMirrorWildArt)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

void CatSendFile(benchmark::State& state, const CorpusFile& file) {
  for (auto _ : state) {
    int sv[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, sv) != 0) std::abort();
    std::atomic<size_t> received{0};
    std::thread reader = Drain(sv[1], &received);
    const pid_t pid = fork();
    if (pid == 0) {
      dup2(sv[0], STDOUT_FILENO);
      close(sv[0]);
      close(sv[1]);
      execlp("cat", "cat", file.path.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    close(sv[0]);
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    reader.join();
    close(sv[1]);
    if (received.load() != file.size) {
      state.SkipWithError("cat did not send the whole file");
      break;
    }
    const double cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                       static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    state.SetIterationTime(cpu);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(file.size));
}
void BM_CatSendFile(benchmark::State& state) { CatSendFile(state, DemoFile()); }
BENCHMARK(BM_CatSendFile)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
void BM_CatSendFileRealArt(benchmark::State& state) {
  CatSendFile(state, RealArtFile(static_cast<size_t>(state.range(0))));
}
BENCHMARK(BM_CatSendFileRealArt)->Arg(4)->Arg(64)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
void BM_CatSendFileWildArt(benchmark::State& state) {
  CatSendFile(state, WildArtFile(static_cast<size_t>(state.range(0))));
}
BENCHMARK(BM_CatSendFileWildArt)->Arg(4)->Arg(64)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  for (const CorpusFile& file : gFiles) std::remove(file.path.c_str());
  return 0;
}
