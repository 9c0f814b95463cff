// The hooks the door kit calls on the program's behalf: the screen saved and
// the break-in logged around a sysop chat or shell, and the local login.
#include <cstdint>

#include "app/murantix.h"
#include "door/record/od_control.h"
#include "door/session/od_session.h"
#include "door/terminal/od_terminal.h"

// The screen image kept while the sysop is in a chat or a shell: 4 header
// bytes and 25 rows of 80 cells.
unsigned char SaveScreenBuffer[4004];
int16_t BeforeSave;

void ForgetSavedScreenForTest() {
  for (unsigned char& byte : SaveScreenBuffer) byte = 0;
  BeforeSave = 0;
}

void BeforeSysopBreakin() {
  const door::LocalTime now = od_local_time();
  BeforeSave = od_save_screen(SaveScreenBuffer) != 0 ? 1 : 0;
  if (od_control.chat_active) {
    LogPrintf("  Sysop entered chat: %d:%d\n", now.hour, now.minute);
  } else {
    LogPrintf(" Sysop dropped to OS: %d:%d\n", now.hour, now.minute);
  }
  od_clr_scr();
}

void AfterSysopBreakin() {
  const door::LocalTime now = od_local_time();
  if (!BeforeSave) return;
  LogPrintf("User back in control: %d:%d\n", now.hour, now.minute);
  od_restore_screen(SaveScreenBuffer);
}

// No door information file: run the session locally.
void LocalUser() { od_control.local_login = 1; }
