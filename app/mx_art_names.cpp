// Looking up a name in the art directory without regard to case.
#include "app/mx_art_names.h"

#include <dirent.h>
#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstddef>
#include <string>
#include <vector>

#include "app/mx_comm.h"

namespace {

constexpr size_t kMaxKeptNames = 1 << 20;

// These three belong together: the list answers ArtNameTaken only while bArtNamesComplete is true,
// and otherwise szArtNamesPath says which directory to ask.
std::vector<std::string> vArtNames;  // folded to lower case, sorted
bool bArtNamesComplete = false;
char szArtNamesPath[kTransferPathSize];

std::string Folded(const char* name) {
  std::string folded(name);
  // The cast matters: tolower is undefined for negative values, which bytes above 127 can have as
  // plain char.
  for (char& c : folded) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return folded;
}

}  // namespace

void ReadArtDirectoryNames(const char* path) {
  ForgetArtDirectoryNames();
  std::snprintf(szArtNamesPath, sizeof szArtNamesPath, "%s", path);
  DIR* listing = opendir(path);
  // The flag is still false here, so ArtNameTaken tries the directory again by its path.
  if (listing == nullptr) return;
  bArtNamesComplete = true;
  for (const struct dirent* entry = readdir(listing); entry != nullptr; entry = readdir(listing)) {
    if (vArtNames.size() >= kMaxKeptNames) {
      // A partial list could call a used name free, so it must not count as complete.
      bArtNamesComplete = false;
      break;
    }
    vArtNames.push_back(Folded(entry->d_name));
  }
  closedir(listing);
  std::sort(vArtNames.begin(), vArtNames.end());
}

bool ArtNameTaken(const char* name) {
  if (!bArtNamesComplete) return DirectoryHasNameAnyCase(szArtNamesPath, name);
  // Needs the list sorted and the name folded exactly as the entries were.
  return std::binary_search(vArtNames.begin(), vArtNames.end(), Folded(name));
}

void ForgetArtDirectoryNames() {
  // Swapping with an empty vector releases the memory; clear() would keep the capacity.
  std::vector<std::string>().swap(vArtNames);
  bArtNamesComplete = false;
  szArtNamesPath[0] = '\0';
}

bool DirectoryHasNameAnyCase(const char* path, const char* name) {
  DIR* listing = opendir(path);
  // An unreadable directory counts as holding the name, so a doubtful name is not reported free.
  if (listing == nullptr) return true;
  bool found = false;
  for (const struct dirent* entry = readdir(listing); entry != nullptr && !found; entry = readdir(listing)) {
    found = strcasecmp(entry->d_name, name) == 0;
  }
  closedir(listing);
  return found;
}
