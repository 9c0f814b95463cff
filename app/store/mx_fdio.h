// Whole reads and writes on a descriptor: retried after signals and short
// transfers, so callers see all or nothing.
#pragma once

#include <sys/types.h>

#include <cstddef>

// Reads count bytes at offset; false on an error or when the file ends first
// (errno is then EIO).
bool ReadFullyAt(int fd, void* bytes, size_t count, off_t offset);

// Writes count bytes at offset, or at the file position with WriteFully.
bool WriteFullyAt(int fd, const void* bytes, size_t count, off_t offset);
bool WriteFully(int fd, const void* bytes, size_t count);
