// Loading a catalogue of 100,000 records into the list, against one read()
// of the same file; the peak memory of the process is reported at the end.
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

namespace {

constexpr int kRecords = 100000;

std::string gDir;

void MakeCatalogue() {
  char pattern[] = "/tmp/murantix-bench-XXXXXX";
  gDir = mkdtemp(pattern);
  std::snprintf(szAnsiBaseDir, sizeof szAnsiBaseDir, "%s/", gDir.c_str());
  std::snprintf(szAnsiDatFile, sizeof szAnsiDatFile, "%s", (gDir + "/Murantix.dat").c_str());
  FILE* f = std::fopen(szAnsiDatFile, "wb");
  if (f == nullptr) std::abort();
  uint8_t bytes[kRecordSize];
  DescriptionRecord r{};
  for (int i = 0; i < kRecords; ++i) {
    r.lSize = 1000 + i;
    std::snprintf(r.szFileName, sizeof r.szFileName, "A%07d.ANS", i);
    r.ftAdded = PackAdded({1994, 12, 21, 14, 5, 0});
    std::snprintf(r.szUploader, sizeof r.szUploader, "Uploader %d", i % 500);
    std::snprintf(r.szDescription, sizeof r.szDescription, "Art number %d of the gallery", i);
    r.nDownloads = static_cast<int16_t>(i % 300);
    r.nMinBaud = 2400;
    EncodeRecord(r, bytes);
    if (std::fwrite(bytes, 1, sizeof bytes, f) != sizeof bytes) std::abort();
  }
  std::fclose(f);
}

void BM_LoadCatalogue(benchmark::State& state) {
  for (auto _ : state) {
    ResetListForTest();
    ReadDescriptions();
    benchmark::DoNotOptimize(LastListEntry);
  }
  state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(BM_LoadCatalogue)->Unit(benchmark::kMillisecond);

void BM_OneReadOfTheFile(benchmark::State& state) {
  std::vector<char> buffer(static_cast<size_t>(kRecords) * kRecordSize);
  for (auto _ : state) {
    const int fd = open(szAnsiDatFile, O_RDONLY);
    const ssize_t got = read(fd, buffer.data(), buffer.size());
    close(fd);
    benchmark::DoNotOptimize(got);
  }
}
BENCHMARK(BM_OneReadOfTheFile)->Unit(benchmark::kMillisecond);

}  // namespace

long PeakKiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

int main(int argc, char** argv) {
  MakeCatalogue();
  const long before = PeakKiB();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  ResetListForTest();
  const long peak = PeakKiB();
  std::printf("peak resident memory: %ld KiB (%ld KiB before loading)\n", peak, before);
  std::remove(szAnsiDatFile);
  std::remove((gDir + "/Murantix.lck").c_str());
  rmdir(gDir.c_str());
  return 0;
}
