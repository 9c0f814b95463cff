// The hooks the door kit calls on the program's behalf.
#include "app/murantix.h"
#include "door/session/od_control.h"

// Screen save and logging around a sysop break-in come with the sysop chat.
void BeforeSysopBreakin() {}

void AfterSysopBreakin() {}

// No door information file: run the session locally.
void LocalUser() { od_control.local_login = 1; }
