// Placeholder entry until start-up is written.
#include "app/murantix.h"

int16_t nScreenLines = 24;
char szCurrentDir[80];
const char szVersion[] = " Murantix version 1.02 ";

int MurantixMain(int, char**) { return 0; }
void Setup() {}
void ExitOnError(const char*) { __builtin_trap(); }
void BeforeSysopBreakin() {}
void AfterSysopBreakin() {}
void LocalUser() {}
