// The catalogue tool's commands; each returns the exit status.
#pragma once

#include "cattool/cat_options.h"

namespace cattool {

int RunList(const ToolOptions& options);
int RunExport(const ToolOptions& options);
int RunImport(const ToolOptions& options);
int RunCheck(const ToolOptions& options);
int RunAdd(const ToolOptions& options);
int RunRemove(const ToolOptions& options);
// web and render; without libansilove both say they are not available.
int RunWeb(const ToolOptions& options);
int RunRender(const ToolOptions& options);

// The whole tool: command line, gallery, command.
int CatalogueToolMain(int argc, char** argv);

}  // namespace cattool
