// The configuration file Murantix.cfg: the values and tables it sets and the
// two line helpers the reader uses.
#pragma once

#include <cstdint>
#include <cstdio>

#include "app/store/mx_catstore.h"

inline constexpr int kConfigTextSize = 124;  // szAnsiDir, szAnsiBaseDir, szAnsiDatFile
inline constexpr int kConfigPieceLength = 124;  // characters read per piece of a line
inline constexpr int kMaxTableRows = 10;     // archivers, protocols
inline constexpr int kTableIdSize = 25;      // identifier: at most 24 characters
inline constexpr int kTablePathSize = 80;    // program path: at most 79 characters

extern int16_t nSysop;        // 1 when the caller may use sysop functions
extern int32_t lMaxZipSize;   // download limit in units of 1000 bytes
extern int32_t lMaxUploadSize;  // limit of what one upload unpacks to, in units of 1000 bytes
inline constexpr int32_t kDefaultMaxUploadSize = 65536;
extern char szAnsiDir[kConfigTextSize];      // art directory as written
extern char szAnsiBaseDir[kConfigTextSize];  // home directory with "/" appended, or empty
extern char szAnsiDatFile[kConfigTextSize];  // szAnsiBaseDir + "Murantix.dat"

// The catalogue's paths as the configuration gives them (szAnsiDatFile and
// szAnsiBaseDir), for the store.
inline CataloguePaths ConfiguredCatalogue() { return CataloguePaths{szAnsiDatFile, szAnsiBaseDir}; }

extern char szArchiveID[kMaxTableRows][kTableIdSize];
extern char szArchivePath[kMaxTableRows][kTablePathSize];
extern int16_t nNumberArchivers;
extern char szProtocolID[kMaxTableRows][kTableIdSize];
extern char szProtocolPath[kMaxTableRows][kTablePathSize];
extern int16_t nNumberProtocols;

// Opens a configuration file for reading. Only a regular file opens, so a
// FIFO of that name never holds the start. Null with *reason saying why.
FILE* OpenConfigFile(const char* name, const char** reason);

// Sets the values above from the configuration text in file (read to its
// end), as ReadConfiguration does from Murantix.cfg, without changing
// directory.
void ParseConfiguration(FILE* file);

// Makes szAnsiBaseDir and szAnsiDatFile full paths, taken from the current
// directory (the art directory by now): without a home directory they name
// the art directory itself. Called once, as soon as the art directory is
// current, so that the catalogue, its lock and backup, the log and the screen
// files stay the same files in every directory the door changes into later.
// False, with nothing changed, when the full path does not fit.
bool ResolveHomeDirectory();

// Returns the line with its comment cut off, or null when the whole line is
// to be ignored (it starts with a blank, a semicolon or the line end).
char* ParseConfigString(char* line);
// Removes trailing CR, LF and tab characters in place; returns word.
char* StripControlCharacters(char* word);

