// The bounds of an upload's unpack: the total size of the unpacked files
// (MaximumUploadSize), their number, and the time the unpack may take (the
// caller's time left, at most ten minutes). The transfer directory is
// measured while the archiver runs and once more when it has ended.
#pragma once

#include <cstddef>
#include <cstdint>

#include "app/mx_comm.h"

inline constexpr size_t kMaxUnpackedFiles = 1000;     // regular files
inline constexpr size_t kMaxUnpackedEntries = 4096;   // entries of any kind, directories included
inline constexpr int kMaxUnpackDepth = 32;            // directories within directories
inline constexpr int64_t kMaxUnpackMillis = 10 * 60 * 1000;

enum class UnpackBound { kNone, kSize, kCount, kTime };

struct UnpackWatch {
  char szDirectory[kTransferPathSize];  // the transfer directory, a full path
  char szArchive[kArchiveFileSize];     // the archive in it, not counted
  uint64_t nMaxBytes;
  int64_t lDeadline;                    // the door clock's milliseconds
  UnpackBound passed;                   // the first bound passed, once one was
  uint64_t nBytes;                      // at the last measurement (as far as it went)
  size_t nFiles;
};

// Starts the watch over directory, holding archive, from now: the size bound
// from lMaxUploadSize, the time bound from the caller's time left.
void StartUnpackWatch(UnpackWatch* watch, const char* directory, const char* archive);
// Measures the directory (and with time, the clock); notes and returns the
// first bound passed, kNone while all hold.
UnpackBound CheckUnpackBounds(UnpackWatch* watch, bool time);
// For the launcher's watch: true while every bound holds (context: the
// UnpackWatch).
bool UnpackWithinBounds(void* context);
