// Locating the gallery from its configuration.
#include "cattool/cat_gallery.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "app/mx_config.h"

namespace cattool {
namespace {

// Moves the process into the gallery in two steps: to the directory of the configuration file,
// then to the art directory, if the configuration names one. The working directory at entry goes
// into sStartDirectory before the first move, and FromStartDirectory later puts it in front of
// relative paths, so OpenGallery must run first. A failure returns at once and leaves the process
// in whichever directory it had reached.
constexpr char kConfigName[] = "Murantix.cfg";
constexpr size_t kPathSize = 4096;

std::string sStartDirectory;

struct FileCloser {
  void operator()(FILE* f) const { std::fclose(f); }
};

std::string CurrentDirectory() {
  char path[kPathSize];
  return getcwd(path, sizeof path) != nullptr ? std::string(path) : std::string();
}

// Splits the option into the directory to start in and the file's name there.
void SplitConfigPath(const std::string& configPath, std::string* directory, std::string* name) {
  struct stat status {};
  if (configPath.empty() || (stat(configPath.c_str(), &status) == 0 && S_ISDIR(status.st_mode))) {
    *directory = configPath.empty() ? "." : configPath;
    *name = kConfigName;
    return;
  }
  // "conf/my.cfg" gives "conf" and "my.cfg", "/my.cfg" keeps "/" as its directory, and "my.cfg"
  // gives ".". A path that does not exist is split too and fails later, at the chdir or the open.
  const size_t slash = configPath.rfind('/');
  *directory = slash == std::string::npos ? "." : (slash == 0 ? "/" : configPath.substr(0, slash));
  *name = slash == std::string::npos ? configPath : configPath.substr(slash + 1);
}

}  // namespace

bool OpenGallery(const std::string& configPath, std::string* error) {
  sStartDirectory = CurrentDirectory();
  std::string directory, name;
  SplitConfigPath(configPath, &directory, &name);
  if (chdir(directory.c_str()) != 0) {
    *error = "cannot change to " + directory + ": " + std::strerror(errno);
    return false;
  }
  const char* reason = "";
  std::unique_ptr<FILE, FileCloser> file(OpenConfigFile(name.c_str(), &reason));
  if (!file) {
    *error = "cannot read the configuration " + (directory == "." ? name : directory + "/" + name) + ": " + reason;
    return false;
  }
  ParseConfiguration(file.get());
  if (szAnsiDir[0] != '\0' && chdir(szAnsiDir) != 0) {
    *error = std::string("cannot change to the art directory ") + szAnsiDir + ": " + std::strerror(errno);
    return false;
  }
  if (!ResolveHomeDirectory()) {
    *error = std::string("the home directory ") + (szAnsiBaseDir[0] != '\0' ? szAnsiBaseDir : "(the art directory)") +
             " is too long as a full path";
    return false;
  }
  return true;
}

std::string FromStartDirectory(const std::string& path) {
  // With no start directory known the path comes back unchanged.
  if (path.empty() || path[0] == '/' || sStartDirectory.empty()) return path;
  return sStartDirectory + "/" + path;
}

}  // namespace cattool
