// Finding the gallery as the door finds it: Murantix.cfg read from the start
// directory, then the art directory made current, where the art files' bare
// names and a relative home directory are taken from; the catalogue's path
// (szAnsiDatFile) is made a full path there, as the door makes it.
#pragma once

#include <string>

namespace cattool {

// configPath names Murantix.cfg (or another name for it) or the directory
// holding it; empty for the current directory. False with the reason.
bool OpenGallery(const std::string& configPath, std::string* error);

// A path given on the command line, as seen from the directory the tool was
// started in (the art directory is current by now).
std::string FromStartDirectory(const std::string& path);

}  // namespace cattool
