// The listing's search and re-ordering over catalogues of 100,000 and
// 1,000,000 entries: a search that matches nothing (the whole catalogue
// looked through), in catalogue order and in name order, and each sort, over
// and over in one list and, as a caller's first O meets it, once in a list
// just loaded. The varied names catalogue is made only when a benchmark of
// it runs.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "app/murantix.h"
#include "app/mx_list_order.h"
#include "app/mx_list_search.h"
#include "app/testing/mx_reset.h"
#include "bench/catalogue_corpus.h"

namespace {

bench::CatalogueDir gSmall(100000);
bench::CatalogueDir gLarge(1000000);
bench::CatalogueDir gVaried(1000000, bench::Names::kVaried);
const bench::CatalogueDir* gLoaded;

void LoadAgain(bench::CatalogueDir& dir) {
  if (!dir.Made()) dir.Make();
  ResetListForTest();
  dir.UseAsHome();
  ReadDescriptions();
  gLoaded = &dir;
}

void Load(bench::CatalogueDir& dir) {
  if (gLoaded != &dir) LoadAgain(dir);
}

void Search(benchmark::State& state, bench::CatalogueDir& dir, ListOrder order) {
  Load(dir);
  std::vector<uint32_t> shown;
  if (!SortListPositions(order, shown)) state.SkipWithError("no memory to sort");
  const ListSearch search("no such picture");
  for (auto _ : state) {
    const long hit = search.FindAfter(0, ListEntryCount(), shown);
    if (hit >= 0) state.SkipWithError("the search text was found");
    benchmark::DoNotOptimize(hit);
  }
}

void Sort(benchmark::State& state, bench::CatalogueDir& dir, ListOrder order) {
  Load(dir);
  std::vector<uint32_t> shown;
  for (auto _ : state) {
    if (!SortListPositions(order, shown)) state.SkipWithError("no memory to sort");
    benchmark::DoNotOptimize(shown.data());
  }
}

// Each time a list loaded afresh as the program loads it and a new table, so
// nothing the sort uses was touched before it: the load is not timed. In one
// process the pages a sort gives back serve the next one at once; a door just
// started may meet memory the system has to prepare first, which
// tools/bench_first_order.py measures in the real program.
void FirstSort(benchmark::State& state, bench::CatalogueDir& dir, ListOrder order) {
  for (auto _ : state) {
    state.PauseTiming();
    LoadAgain(dir);
    state.ResumeTiming();
    std::vector<uint32_t> shown;
    if (!SortListPositions(order, shown)) state.SkipWithError("no memory to sort");
    benchmark::DoNotOptimize(shown.data());
    state.PauseTiming();
    shown = {};
    state.ResumeTiming();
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
void BM_OrderByNameVariedMillion(benchmark::State& s) { Sort(s, gVaried, ListOrder::kName); }
void BM_FirstOrderByNameMillion(benchmark::State& s) { FirstSort(s, gLarge, ListOrder::kName); }
void BM_FirstOrderByNameVariedMillion(benchmark::State& s) { FirstSort(s, gVaried, ListOrder::kName); }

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
BENCHMARK(BM_OrderByNameVariedMillion)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FirstOrderByNameMillion)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FirstOrderByNameVariedMillion)->Unit(benchmark::kMillisecond);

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
  gVaried.Remove();
  return 0;
}
