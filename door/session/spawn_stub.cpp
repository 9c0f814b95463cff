// Child programs: written with the transfer issue.
#include "door/session/od_session.h"

int od_spawn(const char*) { return 0; }
int od_spawnvpe(int, const char*, char* const[], char* const[]) { return -1; }
int do_exec(const char*, const char*, int, unsigned, char* const[]) { return 256; }
