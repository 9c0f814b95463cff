// Describing a new catalogue entry: the minimum speed and the one-line
// description of the art file in DirEntry, appended to the catalogue.
#pragma once

#include <dirent.h>

// The directory entry being processed by the import or the upload; its name
// is the name of the file in the current directory.
extern struct dirent* DirEntry;

// Asks for the minimum viewing speed and the description of DirEntry's file
// (AnsiFile.lSize already holds its size) and appends the new record to the
// catalogue and, when the list is loaded, to the list. The word DELETE offers
// to delete the file instead. Returns 0 when the entry was added, 1 when
// nothing was added.
int GetDescription();
// The same with add doing the adding of the filled-in AnsiFile instead of
// the plain append; add returns false when it did not add the entry (and
// has said why), and the result is then 1.
int GetDescription(bool (*add)());
