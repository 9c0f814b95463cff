// Where the picture in a displayed file ends: art editors append a SAUCE
// description record (128 bytes, "SAUCE00" first), often with a block of
// 64-byte comment lines ("COMNT" first) before it and a Ctrl-Z before both.
// None of that is art, so a display stops at the Ctrl-Z. The record's count
// of comment lines is often wrong; the block is found where it really is.
#pragma once

#include <cstddef>
#include <cstdint>

namespace door {

// The bytes of art in a file of file_size bytes whose last size bytes are
// tail (the whole file, or at least its last kArtTailBytes bytes):
// file_size when it has no SAUCE record. The comment block is the one the
// record's count places, or else the nearest "COMNT" at a whole number of
// 64-byte lines before the record; the art ends before it and before a
// Ctrl-Z just ahead of it (or of the record, when there is no block). When
// the record announces comments and there is neither, a Ctrl-Z a block's
// length before the record (an id, whole lines) ends the art: what follows
// it is a block whose id is damaged.
// *comment_lines, when given, is the number of lines of the block found (0
// without one), whatever the record's count says.
uint64_t ArtEnd(const uint8_t* tail, size_t size, uint64_t file_size, unsigned* comment_lines = nullptr);

// The most of a file's end a record, a full comment block and the Ctrl-Z take.
inline constexpr size_t kArtTailBytes = 1 + 5 + 255 * 64 + 128;

// The same for the open regular file fd, read at its end (its position is
// not used): its size when the end cannot be read, UINT64_MAX (no end) when
// not even the size can be found.
uint64_t ArtEndOfFile(int fd);

}  // namespace door
