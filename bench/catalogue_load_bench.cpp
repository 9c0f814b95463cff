// Loading a catalogue of 100,000 and of 1,000,000 records into the list (and
// reading the first page's records), against one read() of the same file;
// the peak memory of the process is reported at the end.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/murantix.h"
#include "app/testing/mx_reset.h"
#include "bench/catalogue_corpus.h"

namespace {

constexpr size_t kRecords = 100000;
constexpr size_t kMillion = 1000000;

bench::CatalogueDir gSmall(kRecords);
bench::CatalogueDir gLarge(kMillion);

// The load the first listing makes, and the records of its first page.
void LoadAndFirstPage(benchmark::State& state, const bench::CatalogueDir& dir) {
  dir.UseAsHome();
  for (auto _ : state) {
    // Freeing the list loaded before is no part of a load.
    state.PauseTiming();
    ResetListForTest();
    state.ResumeTiming();
    ReadDescriptions();
    for (size_t i = 0; i < 15; ++i) {
      const DescriptionEntry* e = ListEntryAt(i);
      if (e == nullptr) break;
      DescriptionRecord r = EntryRecord(e);
      benchmark::DoNotOptimize(r);
    }
    benchmark::DoNotOptimize(LastListEntry);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * dir.Count()));
}

// One read of the whole file into a buffer that is there already.
void OneRead(benchmark::State& state, const bench::CatalogueDir& dir) {
  std::vector<char> buffer(dir.Count() * kRecordSize, 1);
  const std::string path = dir.CataloguePath();
  for (auto _ : state) {
    const int fd = open(path.c_str(), O_RDONLY);
    const ssize_t got = read(fd, buffer.data(), buffer.size());
    close(fd);
    benchmark::DoNotOptimize(got);
  }
}

void BM_LoadCatalogue(benchmark::State& state) { LoadAndFirstPage(state, gSmall); }
BENCHMARK(BM_LoadCatalogue)->Unit(benchmark::kMillisecond);

void BM_OneReadOfTheFile(benchmark::State& state) { OneRead(state, gSmall); }
BENCHMARK(BM_OneReadOfTheFile)->Unit(benchmark::kMillisecond);

void BM_LoadCatalogueMillion(benchmark::State& state) { LoadAndFirstPage(state, gLarge); }
BENCHMARK(BM_LoadCatalogueMillion)->Unit(benchmark::kMillisecond);

void BM_OneReadOfTheFileMillion(benchmark::State& state) { OneRead(state, gLarge); }
BENCHMARK(BM_OneReadOfTheFileMillion)->Unit(benchmark::kMillisecond);

}  // namespace

long PeakKiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

int main(int argc, char** argv) {
  gSmall.Make();
  gLarge.Make();
  const long before = PeakKiB();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  ResetListForTest();
  const long peak = PeakKiB();
  std::printf("peak resident memory: %ld KiB (%ld KiB before loading)\n", peak, before);
  gSmall.Remove();
  gLarge.Remove();
  return 0;
}
