/*
 * Looks for the example art once per process and gives the remembered answer to later callers. The
 * installed directory is taken if it exists; otherwise the package is downloaded and unpacked
 * under a new temporary directory, whose path stays in sUnpackDir until an exit handler deletes
 * the tree. A step that fails ends the search with an empty path and its reason.
 */
#include "cattool/ansilove_examples.h"

#include <dirent.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "cattool/cattool_runner.h"

namespace cattool_test {
namespace {

constexpr char kInstalled[] = "/usr/share/doc/ansilove/examples";
constexpr int kDownloadMs = 120000;

std::string sUnpackDir;  // removed when the tests end

int RemoveEntry(const char* path, const struct stat*, int, struct FTW*) { return std::remove(path); }
// FTW_DEPTH visits a directory after its contents, so it is empty when std::remove reaches it;
// FTW_PHYS keeps the walk from following symbolic links out of the tree.
void RemoveUnpackDir() { nftw(sUnpackDir.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS); }

bool IsDirectory(const std::string& path) {
  struct stat status {};
  return stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

// The first .deb in dir.
std::string FindPackage(const std::string& dir) {
  DIR* listing = opendir(dir.c_str());
  if (listing == nullptr) return "";
  std::string found;
  while (const dirent* entry = readdir(listing)) {
    const std::string name = entry->d_name;
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".deb") == 0) found = dir + "/" + name;
  }
  closedir(listing);
  return found;
}

std::string Unpacked(std::string* why) {
  std::string pattern = (std::getenv("TMPDIR") != nullptr ? std::string(std::getenv("TMPDIR")) : "/tmp") +
                        "/murantix-ansilove.XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) {
    *why = "no temporary directory for the package";
    return "";
  }
  const std::string dir = pattern;
  sUnpackDir = dir;
  std::atexit(RemoveUnpackDir);
  // apt-get download writes into its working directory, which is why it runs in dir.
  if (RunProgram(dir, {"apt-get", "download", "-qq", "ansilove"}, kDownloadMs) != 0) {
    *why = "ansilove is not installed and apt-get download ansilove failed";
    return "";
  }
  const std::string deb = FindPackage(dir);
  if (deb.empty() || RunProgram(dir, {"dpkg", "-x", deb, dir + "/root"}, kDownloadMs) != 0) {
    *why = "the downloaded ansilove package could not be unpacked";
    return "";
  }
  const std::string examples = dir + "/root" + kInstalled;
  if (!IsDirectory(examples)) *why = "the ansilove package holds no examples";
  return IsDirectory(examples) ? examples : "";
}

}  // namespace

std::string AnsiloveExamples(std::string* why) {
  static std::string found;
  static std::string reason;
  static bool looked = false;
  if (!looked) {
    // Set before the search, so a failed download is remembered too and not tried again by the
    // next caller.
    looked = true;
    found = IsDirectory(kInstalled) ? kInstalled : Unpacked(&reason);
  }
  *why = reason;
  return found;
}

}  // namespace cattool_test
