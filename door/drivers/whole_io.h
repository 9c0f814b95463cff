// Whole reads and writes on a descriptor: retried after signals and short
// transfers, so callers see all or nothing. The files that must survive a
// crash go through the file-system driver; standard output and error, which
// hold nothing of the sysop's, are written straight.
#pragma once

#include <sys/types.h>

#include <cstdarg>
#include <cstddef>

namespace door {

// Reads count bytes at offset through the driver; false on an error or when
// the file ends first (errno is then EIO).
bool ReadFullyAt(int fd, void* bytes, size_t count, off_t offset);

// Writes count bytes through the driver at offset, or at the file position
// with WriteFully.
bool WriteFullyAt(int fd, const void* bytes, size_t count, off_t offset);
bool WriteFully(int fd, const void* bytes, size_t count);

// Writes count bytes to a descriptor that is no file of the door's (standard
// output or error); false when it takes no more.
bool WriteToStream(int fd, const void* bytes, size_t count);

// Writes prefix and the formatted text as one line to standard error, cut
// to fit 768 bytes.
void WriteStderrLine(const char* prefix, const char* format, va_list args);

// Reads until count bytes are in or the file ends, straight from fd; the
// number read, or -1 on an error.
ssize_t ReadUpTo(int fd, void* bytes, size_t count);

}  // namespace door
