// Placeholder entry until start-up is written.
#include <unistd.h>

#include "app/murantix.h"
#include "door/session/od_session.h"
#include "door/terminal/od_terminal.h"

int16_t nScreenLines = 24;
char szCurrentDir[80];
const char szVersion[] = " Murantix version 1.02 ";

int MurantixMain(int, char**) { return 0; }
void Setup() {}
void ExitOnError(const char* message) {
  od_clr_scr();
  od_set_attrib(0x47);
  od_printf("\n\r%s", message);
  od_set_attrib(7);
  od_disp_str("\n\rhit any key");
  od_get_key(true);
  CloseAllStreams();
  if (chdir(szCurrentDir) != 0) {
    // Nothing more can be done on the way out.
  }
  od_exit(1, false);
}
void BeforeSysopBreakin() {}
void AfterSysopBreakin() {}
void LocalUser() {}
