// Measuring a transfer directory while an upload unpacks, against its bounds.
#include "app/mx_unpack_bounds.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "app/mx_config.h"
#include "door/record/od_control.h"
#include "door/session/od_session.h"

namespace {

// Recounts a directory tree from scratch on each check and compares the totals with limits on
// bytes, files, entries, depth and time. StartUnpackWatch must fill the watch first;
// CheckUnpackBounds then walks the tree and keeps the result there, and UnpackWithinBounds offers
// the same check as a yes-or-no callback.
constexpr int64_t kMinuteMillis = 60 * 1000;

bool IsDots(const char* name) { return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0')); }

// The bound the counts so far pass, or kNone.
UnpackBound PassedBy(const UnpackWatch& watch, size_t entries) {
  if (watch.nBytes > watch.nMaxBytes) return UnpackBound::kSize;
  if (watch.nFiles > kMaxUnpackedFiles || entries > kMaxUnpackedEntries) return UnpackBound::kCount;
  return UnpackBound::kNone;
}

// Adds up the directory fd (taken over) into the watch, links not followed,
// and stops as soon as a bound is passed.
UnpackBound MeasureDirectory(int fd, UnpackWatch* watch, size_t* entries, int depth, bool top) {
  DIR* listing = fdopendir(fd);
  if (listing == nullptr) {
    close(fd);
    return UnpackBound::kNone;
  }
  UnpackBound passed = UnpackBound::kNone;
  for (const struct dirent* entry = readdir(listing); entry != nullptr && passed == UnpackBound::kNone;
       entry = readdir(listing)) {
    const char* name = entry->d_name;
    // The archive is left out at the top level only; a file of that name deeper down counts.
    if (IsDots(name) || (top && std::strcmp(name, watch->szArchive) == 0)) continue;
    struct stat status {};
    if (fstatat(fd, name, &status, AT_SYMLINK_NOFOLLOW) != 0) continue;  // gone meanwhile
    // Directories and links count as entries too, while nFiles takes regular files alone.
    ++*entries;
    if (S_ISREG(status.st_mode)) {
      ++watch->nFiles;
      watch->nBytes += static_cast<uint64_t>(std::max<off_t>(status.st_size, 0));
    } else if (S_ISDIR(status.st_mode)) {
      // The top is depth 0, so this caps both the recursion and the descriptors held open at once.
      if (depth >= kMaxUnpackDepth) {
        passed = UnpackBound::kCount;
        break;
      }
      const int sub = openat(fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (sub >= 0) passed = MeasureDirectory(sub, watch, entries, depth + 1, false);
    }
    if (passed == UnpackBound::kNone) passed = PassedBy(*watch, *entries);
  }
  closedir(listing);
  return passed;
}

}  // namespace

void StartUnpackWatch(UnpackWatch* watch, const char* directory, const char* archive) {
  *watch = UnpackWatch{};
  std::snprintf(watch->szDirectory, sizeof watch->szDirectory, "%s", directory);
  std::snprintf(watch->szArchive, sizeof watch->szArchive, "%s", archive);
  // A limit of 500 gives 500,000 bytes; zero or less gives 0, which the first non-empty file
  // passes.
  watch->nMaxBytes = static_cast<uint64_t>(std::max<int32_t>(lMaxUploadSize, 0)) * 1000u;
  // Five minutes left give 300,000 ms, capped at kMaxUnpackMillis; with none left the deadline is
  // already reached.
  const int64_t left = std::max<int64_t>(od_control.time_left, 0) * kMinuteMillis;
  watch->lDeadline = od_clock_millis() + std::min(left, kMaxUnpackMillis);
  watch->passed = UnpackBound::kNone;
}

UnpackBound CheckUnpackBounds(UnpackWatch* watch, bool time) {
  // A passed bound sticks, even if files are deleted afterwards.
  if (watch->passed != UnpackBound::kNone) return watch->passed;
  watch->nBytes = 0;
  watch->nFiles = 0;
  size_t entries = 0;
  const int fd = open(watch->szDirectory, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  UnpackBound passed = fd >= 0 ? MeasureDirectory(fd, watch, &entries, 0, true) : UnpackBound::kNone;
  // Size and count take precedence over time.
  if (passed == UnpackBound::kNone && time && od_clock_millis() >= watch->lDeadline) passed = UnpackBound::kTime;
  watch->passed = passed;
  return passed;
}

bool UnpackWithinBounds(void* context) {
  return CheckUnpackBounds(static_cast<UnpackWatch*>(context), true) == UnpackBound::kNone;
}
