// remove: catalogue entries by name (every entry of that name), and with
// --delete-files their art files in the art directory once the catalogue
// without them is in place. A name that is not in the catalogue changes
// nothing.
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "cattool/cat_commands.h"
#include "cattool/cat_io.h"
#include "cattool/cat_store.h"
#include "cattool/cat_text.h"
#include "door/drivers/file_system.h"

namespace cattool {
namespace {

bool RemoveEntries(const std::set<std::string>& names, CatalogueContents& contents, std::string* error) {
  std::set<std::string> found;
  Records kept;
  for (const DescriptionRecord& record : contents.records) {
    if (names.count(record.szFileName) != 0) {
      found.insert(record.szFileName);
    } else {
      kept.push_back(record);
    }
  }
  std::string missing;
  for (const std::string& name : names) {
    if (found.count(name) == 0) missing += (missing.empty() ? "" : ", ") + name;
  }
  if (!missing.empty()) {
    *error = "not in the catalogue: " + missing + "; nothing removed";
    return false;
  }
  contents.records = std::move(kept);
  return true;
}

// Deletes the art file of a removed entry: only a bare name, in the art
// directory; false after saying why when it is there and stays.
bool DeleteArtFile(const std::string& name) {
  std::string reason;
  if (!CheckFileName(name, &reason)) return true;
  if (door::files().Unlink(name.c_str()) == 0) return true;
  if (errno == ENOENT) {
    Say(name + ": there was no art file to delete");
    return true;
  }
  Complain(name + ": cannot delete the art file: " + std::strerror(errno));
  return false;
}

}  // namespace

int RunRemove(const ToolOptions& options) {
  const std::set<std::string> names(options.args.begin(), options.args.end());
  std::string error;
  if (!ChangeCatalogue([&](CatalogueContents& contents, std::string* reason) { return RemoveEntries(names, contents, reason); },
                       &error)) {
    Complain(error);
    return kExitError;
  }
  bool deleted = true;
  for (const std::string& name : names) {
    Say("removed " + name);
    if (options.bDeleteFiles && !DeleteArtFile(name)) deleted = false;
  }
  return deleted ? kExitOk : kExitError;
}

}  // namespace cattool
