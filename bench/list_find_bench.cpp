// The listing's search and re-ordering over catalogues of 100,000 and
// 1,000,000 entries: a search that matches nothing (the whole catalogue
// looked through), in catalogue order and in name order, and each sort.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "app/murantix.h"
#include "app/mx_list_order.h"
#include "app/mx_list_search.h"
#include "app/testing/mx_reset.h"
#include "bench/catalogue_corpus.h"

namespace {

// Times full-list searches and sorts over two catalogues that main builds before the benchmarks
// run and removes after them. The application keeps one list at a time, so Load switches it to the
// wanted catalogue before Search or Sort starts its timed loop. The benchmarks of the small
// catalogue are registered before those of the large one, so a run in that order switches
// catalogues once.
bench::CatalogueDir gSmall(100000);
bench::CatalogueDir gLarge(1000000);
// Null until the first Load, so the first benchmark always reads its catalogue.
const bench::CatalogueDir* gLoaded;

// Google Benchmark may call one benchmark function several times while it settles the iteration
// count; a catalogue that is loaded already is kept, not read again.
void Load(const bench::CatalogueDir& dir) {
  if (gLoaded == &dir) return;
  ResetListForTest();
  dir.UseAsHome();
  ReadDescriptions();
  gLoaded = &dir;
}

void Search(benchmark::State& state, const bench::CatalogueDir& dir, ListOrder order) {
  Load(dir);
  std::vector<uint32_t> shown;
  // No return is needed on failure: after SkipWithError the loop below runs no iterations. The
  // sort stands outside the loop, so only the search is timed.
  if (!SortListPositions(order, shown)) state.SkipWithError("no memory to sort");
  const ListSearch search("no such picture");
  for (auto _ : state) {
    const long hit = search.FindAfter(0, ListEntryCount(), shown);
    // A hit would end the search early and time less than the whole catalogue, so it is reported
    // as an error.
    if (hit >= 0) state.SkipWithError("the search text was found");
    benchmark::DoNotOptimize(hit);
  }
}

void Sort(benchmark::State& state, const bench::CatalogueDir& dir, ListOrder order) {
  Load(dir);
  std::vector<uint32_t> shown;
  for (auto _ : state) {
    if (!SortListPositions(order, shown)) state.SkipWithError("no memory to sort");
    benchmark::DoNotOptimize(shown.data());
  }
}

void BM_SearchNoMatch(benchmark::State& s) { Search(s, gSmall, ListOrder::kCatalogue); }
void BM_SearchNoMatchByName(benchmark::State& s) { Search(s, gSmall, ListOrder::kName); }
void BM_OrderByName(benchmark::State& s) { Sort(s, gSmall, ListOrder::kName); }
void BM_OrderNewest(benchmark::State& s) { Sort(s, gSmall, ListOrder::kNewest); }
void BM_OrderMostDownloaded(benchmark::State& s) { Sort(s, gSmall, ListOrder::kMostDownloaded); }
void BM_SearchNoMatchMillion(benchmark::State& s) { Search(s, gLarge, ListOrder::kCatalogue); }
void BM_SearchNoMatchByNameMillion(benchmark::State& s) { Search(s, gLarge, ListOrder::kName); }
void BM_OrderByNameMillion(benchmark::State& s) { Sort(s, gLarge, ListOrder::kName); }
void BM_OrderNewestMillion(benchmark::State& s) { Sort(s, gLarge, ListOrder::kNewest); }
void BM_OrderMostDownloadedMillion(benchmark::State& s) { Sort(s, gLarge, ListOrder::kMostDownloaded); }

BENCHMARK(BM_SearchNoMatch)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchNoMatchByName)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OrderByName)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OrderNewest)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OrderMostDownloaded)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchNoMatchMillion)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchNoMatchByNameMillion)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OrderByNameMillion)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OrderNewestMillion)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OrderMostDownloadedMillion)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  gSmall.Make();
  gLarge.Make();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  ResetListForTest();
  gSmall.Remove();
  gLarge.Remove();
  return 0;
}
