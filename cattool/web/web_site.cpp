// placeholder
#include "cattool/cat_commands.h"
namespace cattool { int RunWeb(const ToolOptions&) { return 0; } }
