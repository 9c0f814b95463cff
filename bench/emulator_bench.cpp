// Throughput of the local terminal emulator against libvterm on the same
// bytes, fed in pieces of 255 bytes as the file display reads them; both draw
// on an 80 x 25 screen model. Two corpora of 4 MiB: the demo art and the
// harbour scene repeated (BM_DoorEmulator, BM_Libvterm), and real art from
// art packs, the examples of the Debian package ansilove (the RealArt ones).
#include <benchmark/benchmark.h>

extern "C" {
#include <vterm.h>
}

#include <algorithm>
#include <cstdio>
#include <string>

#include "bench/bench_corpus.h"
#include "door/drivers/local_screen.h"
#include "door/terminal/emulator.h"

namespace {

constexpr size_t kPiece = 255;
constexpr int kRows = door::LocalScreen::kRows;
constexpr int kColumns = door::LocalScreen::kColumns;
using bench::Corpus;

template <typename Feed>
void FeedInPieces(const std::string& corpus, Feed feed) {
  for (size_t at = 0; at < corpus.size(); at += kPiece) {
    feed(corpus.data() + at, std::min(kPiece, corpus.size() - at));
  }
}

const std::string& RealArt() { return bench::RealArtCorpus(bench::kCorpusBytes); }
const std::string& WildArt() { return bench::WildArtCorpus(bench::kCorpusBytes); }

void DoorEmulator(benchmark::State& state, const std::string& corpus) {
  door::LocalScreen screen;
  door::Emulator emulator(screen);
  for (auto _ : state) {
    emulator.Reset();
    FeedInPieces(corpus, [&](const char* p, size_t n) { emulator.Feed(p, n); });
    benchmark::DoNotOptimize(screen.At(1, 1));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(corpus.size()));
}
void BM_DoorEmulator(benchmark::State& state) { DoorEmulator(state, Corpus()); }
BENCHMARK(BM_DoorEmulator)->Unit(benchmark::kMillisecond);
void BM_DoorEmulatorRealArt(benchmark::State& state) { DoorEmulator(state, RealArt()); }
BENCHMARK(BM_DoorEmulatorRealArt)->Unit(benchmark::kMillisecond);
void BM_DoorEmulatorWildArt(benchmark::State& state) { DoorEmulator(state, WildArt()); }
BENCHMARK(BM_DoorEmulatorWildArt)->Unit(benchmark::kMillisecond);

// The same with drawing deferred, as a display does for a screen nobody
// watches: the screen is drawn once, at the end.
void DoorEmulatorDeferred(benchmark::State& state, const std::string& corpus) {
  door::LocalScreen screen;
  door::Emulator emulator(screen);
  emulator.SetDeferredDrawing(true);
  for (auto _ : state) {
    emulator.Reset();
    FeedInPieces(corpus, [&](const char* p, size_t n) { emulator.Feed(p, n); });
    benchmark::DoNotOptimize(screen.At(1, 1));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(corpus.size()));
  // The share of the bytes the emulator skipped rather than followed.
  state.counters["skipped"] = static_cast<double>(emulator.BytesSkipped()) /
                              (static_cast<double>(corpus.size()) * static_cast<double>(state.iterations()));
}
void BM_DoorEmulatorDeferredRealArt(benchmark::State& state) { DoorEmulatorDeferred(state, RealArt()); }
BENCHMARK(BM_DoorEmulatorDeferredRealArt)->Unit(benchmark::kMillisecond);
void BM_DoorEmulatorDeferredWildArt(benchmark::State& state) { DoorEmulatorDeferred(state, WildArt()); }
BENCHMARK(BM_DoorEmulatorDeferredWildArt)->Unit(benchmark::kMillisecond);

int CountDamage(VTermRect, void* user) {
  ++*static_cast<int64_t*>(user);
  return 1;
}

// libvterm's screen layer with a damage callback, in 8-bit mode (the art is
// code page 437, not UTF-8). The argument is the damage merge: cell by cell
// (libvterm's default) or the whole screen, flushed after every piece.
void Libvterm(benchmark::State& state, const std::string& corpus) {
  const auto merge = static_cast<VTermDamageSize>(state.range(0));
  VTerm* vt = vterm_new(kRows, kColumns);
  vterm_set_utf8(vt, 0);
  VTermScreen* screen = vterm_obtain_screen(vt);
  VTermScreenCallbacks callbacks{};
  callbacks.damage = CountDamage;
  int64_t damage = 0;
  vterm_screen_set_callbacks(screen, &callbacks, &damage);
  vterm_screen_set_damage_merge(screen, merge);
  for (auto _ : state) {
    vterm_screen_reset(screen, 1);
    FeedInPieces(corpus, [&](const char* p, size_t n) {
      vterm_input_write(vt, p, n);
      if (merge != VTERM_DAMAGE_CELL) vterm_screen_flush_damage(screen);
    });
    benchmark::DoNotOptimize(damage);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(corpus.size()));
  state.counters["damage_calls"] =
      benchmark::Counter(static_cast<double>(damage), benchmark::Counter::kAvgIterations);
  vterm_free(vt);
}
void BM_Libvterm(benchmark::State& state) { Libvterm(state, Corpus()); }
void BM_LibvtermRealArt(benchmark::State& state) { Libvterm(state, RealArt()); }
void BM_LibvtermWildArt(benchmark::State& state) { Libvterm(state, WildArt()); }
BENCHMARK(BM_LibvtermWildArt)->Arg(VTERM_DAMAGE_CELL)->ArgName("merge")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibvtermRealArt)
    ->Arg(VTERM_DAMAGE_CELL)
    ->Arg(VTERM_DAMAGE_SCREEN)
    ->ArgName("merge")
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Libvterm)
    ->Arg(VTERM_DAMAGE_CELL)
    ->Arg(VTERM_DAMAGE_SCREEN)
    ->ArgName("merge")
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  std::printf("corpus: %zu bytes in pieces of %zu\n", Corpus().size(), kPiece);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
