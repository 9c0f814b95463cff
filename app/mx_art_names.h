// Names taken in the art directory, compared without regard to case: an
// upload brings no file in under a name the gallery uses already, whether
// the sysop has catalogued that file or not.
#pragma once

// Reads the names of the directory at path for ArtNameTaken. Names beyond a
// large number are not kept; ArtNameTaken then asks the directory itself.
void ReadArtDirectoryNames(const char* path);
// True when the directory read by ReadArtDirectoryNames has an entry of
// this name in any case, or when it could not be read.
bool ArtNameTaken(const char* name);
// Frees what ReadArtDirectoryNames kept.
void ForgetArtDirectoryNames();

// The same question asked of the directory at path as it is now, entry by
// entry; true also when it cannot be read.
bool DirectoryHasNameAnyCase(const char* path, const char* name);
