#include "fuzz/fuzz_support.h"

#include <ftw.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "door/drivers/drivers.h"
#include "door/session/kernel.h"
#include "door/session/od_control.h"
#include "door/session/od_session.h"

namespace fuzz {

namespace {

std::unique_ptr<DoorDoubles>& Doubles() {
  static std::unique_ptr<DoorDoubles> doubles;
  return doubles;
}

int RemoveEntry(const char* path, const struct stat*, int, struct FTW*) { return std::remove(path); }

void RemoveScratchDir() { nftw(ScratchDir().c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS); }

}  // namespace

DoorDoubles& InstallDoorDoubles() {
  door::ResetDoorForTest();
  Doubles() = std::make_unique<DoorDoubles>();
  DoorDoubles& d = *Doubles();
  door::Drivers& drivers = door::drivers();
  drivers = door::Drivers{};
  drivers.line = &d.line;
  drivers.screen = &d.screen;
  drivers.keyboard = &d.keyboard;
  drivers.mirror = nullptr;
  drivers.clock = &d.clock;
  drivers.process = &d.process;
  drivers.injected = true;
  return d;
}

DoorDoubles& StartLocalSession() {
  DoorDoubles& d = InstallDoorDoubles();
  od_control.local_login = 1;
  od_init();
  return d;
}

void ReleaseDoorDoubles() {
  door::ResetDoorForTest();
  door::drivers() = door::Drivers{};
  Doubles().reset();
}

const std::string& ScratchDir() {
  static const std::string dir = [] {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/murantix-fuzz-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    return pattern;
  }();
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
