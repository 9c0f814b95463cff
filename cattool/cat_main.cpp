// The catalogue tool's entry: the command line, the gallery, the command.
#include <cstdio>
#include <string>

#include "cattool/cat_commands.h"
#include "cattool/cat_gallery.h"
#include "cattool/cat_io.h"

namespace cattool {

int CatalogueToolMain(int argc, char** argv) {
  ToolOptions options;
  std::string error;
  switch (ParseToolOptions(argc, argv, &options, &error)) {
    case ParseResult::kHelp:
      PrintToolUsage();
      return kExitOk;
    case ParseResult::kVersion:
      Say("murantix-catalogue 1.02");
      return kExitOk;
    case ParseResult::kUsageError:
      Complain(error + " (murantix-catalogue --help shows the usage)");
      return kExitProblems;
    case ParseResult::kRun:
      break;
  }
  // render works on the files it is given, in no gallery.
  if (options.command == "render") return RunRender(options);
  if (!OpenGallery(options.config, &error)) {
    Complain(error);
    return kExitError;
  }
  if (options.command == "list") return RunList(options);
  if (options.command == "export") return RunExport(options);
  if (options.command == "import") return RunImport(options);
  if (options.command == "check") return RunCheck(options);
  if (options.command == "add") return RunAdd(options);
  if (options.command == "web") return RunWeb(options);
  return RunRemove(options);
}

}  // namespace cattool
