// Placeholder input operations until they are written.
#include "door/terminal/od_terminal.h"

int od_get_key(bool) { return 0; }
char od_get_answer(const char* allowed) { return allowed[0]; }
void od_input_str(char* buffer, int, unsigned char, unsigned char) {
  if (buffer) buffer[0] = 0;
}
void od_clear_keybuffer() {}
