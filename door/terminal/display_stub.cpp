// File display: written with the display issue.
#include "door/terminal/od_terminal.h"

int od_send_file(const char*) { return 0; }
char od_hotkey_menu(const char*, const char*, bool) { return 0; }
