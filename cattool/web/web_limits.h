// How much of a piece the web command renders, and what a render may take.
// Art files are the callers' uploads: a few bytes of cursor movement can ask
// libansilove for an image of gigabytes, so every render runs in a child
// process of its own under these bounds, and the site lists a piece that
// passes them without an image.
#pragma once

#include <cstddef>
#include <cstdint>

namespace cattool {

inline constexpr size_t kLargestRenderedArt = size_t{1} << 20;  // bytes of art rendered; the rest is left out
inline constexpr int kMostColumns = 1024;                         // characters a row
inline constexpr uint32_t kMostRows = 2000;                        // text rows in an image (32,000 pixels)
inline constexpr uint32_t kCellHeight = 16;                        // pixel rows of a character (the 80x25 font)
inline constexpr uint64_t kRenderMemory = uint64_t{1} << 30;       // address space of a render process
inline constexpr int kRenderCpuSeconds = 30;                       // processor time of a render process
inline constexpr int kRenderWallMillis = 60000;                    // then the render process is stopped
inline constexpr int kMostDefaultJobs = 8;                         // renders at once without --jobs

// Exit statuses of the render command beside kExitOk and kExitProblems.
inline constexpr int kRenderCannotRead = 2;  // the art or an output file could not be read or written
inline constexpr int kRenderTooLarge = 3;    // wider or taller than the bounds above
inline constexpr int kRenderFailed = 4;      // libansilove or the thumbnail failed

}  // namespace cattool
