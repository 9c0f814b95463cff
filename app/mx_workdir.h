// Directory listings for the import and the upload, and the names of the
// art files found in them.
#pragma once

#include <dirent.h>

#include <cstddef>
#include <vector>

inline constexpr size_t kMaxWorkDirEntries = 16384;  // entries read from one listing at most
inline constexpr size_t kMaxArtNameLength = 12;      // what szFileName holds

// Every entry of the directory at path ("." and ".." included), sorted by
// name in byte order, at most kMaxWorkDirEntries of them. False when the
// directory cannot be opened.
bool ReadWorkDir(const char* path, std::vector<struct dirent>* entries);
// "." and "..".
bool IsDotEntry(const char* name);
// The name has an extension: a full stop somewhere in it.
bool HasExtension(const char* name);
// At most 12 characters, of the kind ANSI or RIP (door::ArtKindOfName: the
// last extension .ANS or .RIP, in any case).
bool IsArtFileName(const char* name);
// A character of a plain file name: letters, digits, @ ` ( ) - . ^ _
bool IsFileNameCharacter(int c);
// The name is made of file-name characters only.
bool IsPlainFileName(const char* name);
// Size of the regular file at name (never through a link), or -1 when the
// entry is anything else or missing.
long RegularFileSize(const char* name);
// The full path, without links, of the regular file that name is or that it
// points to through symbolic links. Only for the sysop's own files (art in
// the art directory, an import directory): what a caller uploaded is never
// followed. False, with path empty, when there is no such regular file or
// its path does not fit.
bool SysopFileTarget(const char* name, char* path, size_t size);
