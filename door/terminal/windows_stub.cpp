// Windows and screen images: written with the windows issue.
#include "door/terminal/od_terminal.h"

void* od_window_create(int, int, int, int, const char*, uint8_t, uint8_t, uint8_t, int) {
  return nullptr;
}
int od_window_remove(void*) { return 0; }
int od_gettext(int, int, int, int, void*) { return 0; }
int od_puttext(int, int, int, int, const void*) { return 0; }
int od_save_screen(void*) { return 0; }
int od_restore_screen(const void*) { return 0; }
