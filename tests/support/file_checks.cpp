/*
 * Any failure of lstat or stat, a missing path or an unsearchable directory alike, answers false.
 */
#include "support/file_checks.h"

#include <sys/stat.h>

namespace door_test {

bool Exists(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0;
}

bool ExistsFollowingLinks(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0;
}

}  // namespace door_test
