// File transfers: the archivers and protocol programs of the configuration,
// the window in which the caller picks one, the commands they are given, the
// transfer directory they run in, the file copy, and the screening and
// clean-up around uploads and downloads.
#pragma once

#include <cstddef>
#include <cstdint>

#include "app/mx_config.h"
#include "app/mx_datfile.h"
#include "door/session/exec_watch.h"

inline constexpr int kArchiveFileSize = 13;       // 8.3 name and a NUL
inline constexpr int kTransferNameSize = 16;      // "TMP%d.$$$"
inline constexpr int kTransferPathSize = 4096;    // a full path
inline constexpr int kArchiverTextSize = 200;     // program or argument text of an archiver run
inline constexpr int kProtocolLineSize = 200;     // protocol command line
inline constexpr int kArchiversWindowBottom = 10;
inline constexpr int kProtocolsWindowBottom = 16;

extern char szArchiveFile[kArchiveFileSize];  // the archive of the transfer under way
extern char szTransferDir[kTransferNameSize];  // its transfer directory's bare name, or empty
extern char szArtDirPath[kTransferPathSize];   // the art directory, as a full path, the transfer started in
extern int nNextTransferNumber;   // transfer directory names count up from 1 within the run
extern int nTransferLockHandle;   // the transfer directory, locked while this session has it; -1 for none

// --- Choosing a program ---

inline constexpr int kChoiceNoWindow = -1;  // the window could not be created
inline constexpr int kChoiceEmpty = -2;     // the table has no entries

// Numbered pop-up window over the first count identifiers of table; waits
// for the key of an entry ("1" up, "0" for the first, ":" for a tenth),
// removes the window and resets the local screen to its whole, cleared
// window. Returns the chosen index, or one of the values above (no window
// is made for an empty table).
int ChooseFromTable(const char* title, int bottom, const char (*table)[kTableIdSize], int count);
// The window titled "Archivers" or "Protocols". Every failure shows its
// bottom-line message and waits for a key; the result is then -1.
// Only archivers whose program for the use is installed are offered.
enum class ArchiverUse { kPack, kUnpack };
int ChooseArchiver(ArchiverUse use);
int ChooseProtocol();
// The failure shown for an archiver whose identifier no command is known for.
void UnknownArchiverMessage(int archiver);

// --- Commands ---

// The archive extension (".zip" ...) of a known identifier (pkzip, arj, lha,
// zoo, any case), or null.
const char* ArchiveExtension(const char* id);
// Program and argument texts that pack every file of the current directory
// into szArchiveFile with archiver index.
void BuildPackCommand(int index, char* program, size_t programSize, char* arguments, size_t argumentsSize);
// Program and argument texts that unpack szArchiveFile with archiver index;
// false (nothing built) for an unknown identifier.
bool BuildUnpackCommand(int index, char* program, size_t programSize, char* arguments, size_t argumentsSize);
// The command line of protocol index, sending ("sz") or receiving ("rz")
// szArchiveFile. A name with characters the shell would act on is quoted.
void BuildProtocolCommand(int index, const char* direction, char* line, size_t size);

// Runs an archiver; 0 when it succeeded. With a watch (an unpack) the
// archiver runs under it and is stopped, with everything it started, when
// the watch says so; the result is then nonzero. Replaceable for tests; by
// default the swapping launcher.
extern int (*RunArchiver)(const char* program, const char* arguments, const door::ExecWatch* watch);
int RunArchiverWithLauncher(const char* program, const char* arguments, const door::ExecWatch* watch);
// Whether an archiver's program is installed; the choice window offers only
// those. Replaceable for tests; by default IsRunnableFile.
extern bool (*ArchiverProgramInstalled)(const char* program);
// A regular file this process may run.
bool IsRunnableFile(const char* program);

// --- Transfer directory ---

// Makes a new transfer directory "TMP<n>.$$$" in the current (art)
// directory, notes its name in szTransferDir and the art directory in
// szArtDirPath. False when no name could be had or it could not be made.
bool MakeTransferDirectory();
// Makes the art directory current again; false when that failed.
bool ChangeToArtDirectory();
// Removes the transfer directory szTransferDir names, its whole tree, makes
// the art directory current and forgets the directory; false when something
// of it stayed.
bool RemoveTransferDirectory();
// Removes every transfer directory of the current (art) directory that no
// live session holds: those of sessions that ended without clearing them
// away (killed outright, a power cut). Each removal is logged.
void RemoveAbandonedTransferDirectories();
// Opens the directory name just made and locks it for this session; the
// descriptor, or -1 when another session took it away first.
int LockNewTransferDirectory(const char* name);
// Deletes everything below the open directory fd: links and other files
// removed themselves, subdirectories on its file system emptied the same way
// and removed, whatever their depth; a mount point inside is left alone.
// True when it is empty.
bool RemoveTransferTree(int fd);
// Removes the directory at path with its whole tree, emptied through locked
// when that is the directory path names (else opened without following a
// link); true when it was there and is gone.
bool RemoveTransferDirectoryAt(const char* path, int locked);
// Full path of the transfer directory given as directory (bare, in the art
// directory, or a full path).
void TransferDirectoryPath(const char* directory, char* path, size_t size);
// Full path of name inside the transfer directory given as directory (bare,
// in the art directory, or a full path).
void TransferFilePath(const char* directory, const char* name, char* path, size_t size);

// --- Copy ---

// Copies one regular file byte for byte; 0 when complete, 1 when it failed.
int FileCopy(const char* source, const char* destination);

// Adds the described AnsiFile and its art file through AppendNewArtDescription;
// false after a refusal (the name taken meanwhile) or a failed copy was logged
// and shown and a key awaited.
bool AddNewArtFile(const NewArtPlacement& placement);
// After FileCopy failed to put a newly described file into the gallery (its
// entry is written only after the copy): the failure logged and shown, a key
// awaited.
void CopyIntoGalleryFailed(const char* name);

// Opens name for reading only when it is a regular file: no link is
// followed and no device or pipe is waited on (one is logged once). The
// descriptor, or -1.
int OpenRegularFile(const char* name);

// --- Screening and clean-up ---

// 1 when the art file name in the current directory holds a keyboard
// redefinition (for a sysop: one the sysop wants deleted) or cannot be read,
// 0 when it may be kept. Deletes nothing.
int CheckForBomb(const char* name);
// Reads the open file fd from its position as CheckForBomb does and calls
// found for every keyboard redefinition in it; true as soon as found returns
// true. The descriptor stays open.
bool ScanForKeyRedefinitions(int fd, bool (*found)());
// 1 when the catalogue already has an entry of exactly this file name.
int DoDuplicate(const char* name);
// Deletes the tagged entries' copies and szArchiveFile in the transfer
// directory (given as its name or full path), untags every entry, makes the
// art directory current and removes the transfer directory of szTransferDir
// with whatever else is left in it.
void RemoveFiles(const char* directory);

