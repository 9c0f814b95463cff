// The main menu comes with the display issue; until then the session ends here.
#include "app/murantix.h"
#include "door/session/od_session.h"

void ProcessMenu() { od_exit(0, false); }
