// Showing the screen files of the home directory.
#include "app/mx_screen.h"

#include <cstdio>

#include "app/mx_config.h"
#include "door/terminal/od_terminal.h"

// Sends screen files by joining the name straight onto szAnsiBaseDir, which must therefore bring
// its own trailing slash; an overlong path is cut short.
void BuildScreenPath(char* path, size_t size, const char* name) {
  std::snprintf(path, size, "%s%s", szAnsiBaseDir, name);
}

void ShowScreenFile(const char* name) {
  char szPath[kScreenPathSize];
  BuildScreenPath(szPath, sizeof szPath, name);
  od_send_file(szPath);
}

void ShowInfoBackground() {
  od_clr_scr();
  ShowScreenFile("ansiinfo");
}
