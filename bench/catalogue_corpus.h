// A catalogue of count generated records in a temporary home directory, for
// the list benchmarks: names A0000000.ANS on (or, varied, one to eight
// letters, digits and signs in both cases and one of a few extensions),
// descriptions "Art number N of the gallery", dates over thirty years and
// download counts scattered.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/murantix.h"

namespace bench {

// Writes a catalogue file through EncodeRecord and points the program's path globals at it.
// Constructing a CatalogueDir touches no disk: Make comes first, then UseAsHome, and the caller
// ends with Remove, as no destructor does it. Both number sequences start from fixed values, so a
// new object with the same count and naming yields the same records.
enum class Names { kNumbered, kVaried };

class CatalogueDir {
 public:
  explicit CatalogueDir(size_t count, Names names = Names::kNumbered) : count_(count), names_(names) {}
  size_t Count() const { return count_; }
  bool Made() const { return !dir_.empty(); }
  std::string CataloguePath() const { return dir_ + "/Murantix.dat"; }

  void Make() {
    char pattern[] = "/tmp/murantix-bench-XXXXXX";
    if (mkdtemp(pattern) == nullptr) std::abort();
    dir_ = pattern;
    FILE* f = std::fopen(CataloguePath().c_str(), "wb");
    if (f == nullptr) std::abort();
    std::vector<uint8_t> bytes(kRecordSize);
    DescriptionRecord r{};
    uint32_t scatter = 12345;
    for (size_t i = 0; i < count_; ++i) {
      scatter = scatter * 1103515245u + 12345u;
      r.lSize = static_cast<int32_t>(1000 + i);
      const int number = static_cast<int>(i % 10000000);  // seven digits
      // The shift leaves 24 bits, so s is never negative and neither are the remainders taken from
      // it.
      const int s = static_cast<int>(scatter >> 8);
      if (names_ == Names::kVaried) {
        VariedName(r.szFileName, sizeof r.szFileName);
      } else {
        // Eight characters, a dot and three more fill the 13-byte field exactly with the NUL.
        std::snprintf(r.szFileName, sizeof r.szFileName, "A%07d.ANS", number);
      }
      // Each divisor is the product of the ranges before it (30, 360, 10080, 241920), so the parts
      // vary independently: s = 1000000 gives 2000, month 10, day 6, 03:04. Days stop at 28 to
      // exist in every month.
      r.ftAdded = PackAdded({1990 + s % 30, 1 + s / 30 % 12, 1 + s / 360 % 28, s / 10080 % 24, s / 241920 % 60, 0});
      std::snprintf(r.szUploader, sizeof r.szUploader, "Uploader %d", number % 500);
      std::snprintf(r.szDescription, sizeof r.szDescription, "Art number %d of the gallery", number);
      r.nDownloads = static_cast<int16_t>(scatter >> 20 & 0x3FF);
      r.nMinBaud = 2400;
      EncodeRecord(r, bytes.data());
      if (std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) std::abort();
    }
    std::fclose(f);
  }

  void UseAsHome() const {
    // The home directory must end in a separator, since file names are appended to it.
    std::snprintf(szAnsiBaseDir, sizeof szAnsiBaseDir, "%s/", dir_.c_str());
    std::snprintf(szAnsiDatFile, sizeof szAnsiDatFile, "%s", CataloguePath().c_str());
  }

  void Remove() const {
    if (!Made()) return;
    std::remove(CataloguePath().c_str());
    // The lock file appears once the catalogue has been locked; rmdir removes only an empty
    // directory.
    std::remove((dir_ + "/Murantix.lck").c_str());
    rmdir(dir_.c_str());
  }

 private:
  // An empty extension still leaves the dot, as in "Ab.", and names may repeat.
  void VariedName(char* name, size_t size) {
    static constexpr char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_-!$";
    static constexpr const char* kExtensions[] = {"ANS", "ASC", "RIP", "ICE", "AVT", "TXT", "DIZ", "NFO", "", "A", "AN"};
    char stem[9] = {};
    const uint32_t length = 1 + Next() % 8;
    for (uint32_t j = 0; j < length; ++j) stem[j] = kChars[Next() % (sizeof kChars - 1)];
    std::snprintf(name, size, "%s.%s", stem, kExtensions[Next() % (sizeof kExtensions / sizeof kExtensions[0])]);
  }
  // Drops the low bits, which repeat with short periods in such a generator.
  uint32_t Next() {
    seed_ = seed_ * 1664525u + 1013904223u;
    return seed_ >> 8;
  }

  size_t count_;
  Names names_;
  uint32_t seed_ = 28;
  std::string dir_;
};

}  // namespace bench
