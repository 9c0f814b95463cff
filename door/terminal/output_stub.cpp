// Placeholder terminal operations until they are written.
#include "door/terminal/od_terminal.h"

// Each call here discards its arguments and has no effect; only od_colour_config answers, with 7
// whatever the description says.
void od_disp(const char*, int, bool) {}
void od_disp_str(const char*) {}
void od_putch(int) {}
void od_repeat(char, uint8_t) {}
void od_printf(const char*, ...) {}
void od_set_attrib(int) {}
uint8_t od_colour_config(const char*) { return 7; }
void od_clr_scr() {}
void od_clr_line() {}
void od_set_cursor(int, int) {}
void od_emulate(const char*, int) {}
