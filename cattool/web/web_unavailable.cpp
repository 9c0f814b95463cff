// web and render in a build without libansilove or libpng.
#include "cattool/cat_commands.h"
#include "cattool/cat_io.h"

namespace cattool {

namespace {

int NotAvailable(const ToolOptions& options) {
  Complain(options.command +
           ": not available: this murantix-catalogue was built without libansilove and libpng "
           "(Debian: libansilove-dev libpng-dev)");
  return kExitError;
}

}  // namespace

int RunWeb(const ToolOptions& options) { return NotAvailable(options); }
int RunRender(const ToolOptions& options) { return NotAvailable(options); }

}  // namespace cattool
