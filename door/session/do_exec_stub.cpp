// The launcher of archivers: not built yet; every run fails.
#include "door/session/od_session.h"

int do_exec(const char*, const char*, int, unsigned, char* const[]) { return 256; }
