/*
 * Keeps the one set of driver doubles and the one scratch directory that a fuzzing process uses. A
 * session is started on fresh doubles, the input runs, and the release detaches the door from the
 * drivers before it destroys the doubles they point to.
 */
#include "fuzz/fuzz_support.h"

#include <ftw.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>


namespace fuzz {

namespace {

std::unique_ptr<DoorDoubles>& Doubles() {
  static std::unique_ptr<DoorDoubles> doubles;
  return doubles;
}

int RemoveEntry(const char* path, const struct stat*, int, struct FTW*) { return std::remove(path); }

// FTW_DEPTH hands over a directory after its contents, when it can be removed; FTW_PHYS removes
// links without following them.
void RemoveScratchDir() { nftw(ScratchDir().c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS); }

}  // namespace

DoorDoubles& InstallDoorDoubles() {
  Doubles() = std::make_unique<DoorDoubles>();
  Doubles()->Install();
  return *Doubles();
}

DoorDoubles& StartLocalSession() {
  DoorDoubles& d = InstallDoorDoubles();
  door::StartLocalSessionOnDrivers();
  return d;
}

void ReleaseDoorDoubles() {
  door::RemoveSessionDrivers();
  Doubles().reset();
}

const std::string& ScratchDir() {
  static const std::string dir = [] {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/murantix-fuzz-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    return pattern;
  }();
  // Registered once dir exists, so at exit the handler runs before dir is destroyed.
  static const bool registered = [] { return std::atexit(RemoveScratchDir) == 0; }();
  (void)registered;
  return dir;
}

void WriteFile(const std::string& path, std::string_view bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) std::abort();
  if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) std::abort();
  if (std::fclose(f) != 0) std::abort();
}

}  // namespace fuzz
