// Terminal operations of the door kit: output, file display, windows and input.
#pragma once

#include <cstddef>
#include <cstdint>

#include "door/record/od_control.h"

// --- Output ---
void od_disp(const char* buffer, int size, bool local_echo);
void od_disp_str(const char* text);
void od_putch(int ch);
void od_repeat(char value, uint8_t times);
// Formats as printf does and shows the result with its colour codes applied:
// a colour description between colour quotes, or the attribute prefix and
// the byte after it. Codes count only where the format text itself writes
// them; what a conversion brings is shown as it is.
void od_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
void od_set_attrib(int attribute);
uint8_t od_colour_config(const char* description);
void od_clr_scr();
void od_clr_line();
// Makes the local screen's window the whole screen again and clears it; the
// caller's screen is left as it is.
void od_clear_local_screen();
void od_set_cursor(int row, int col);

// Sends bytes to the caller and applies them to the local screen through the
// local terminal emulator.
void od_emulate(const char* buffer, int size);

// --- File display ---
int od_send_file(const char* filename);
char od_hotkey_menu(const char* filename, const char* hotkeys, bool wait);
// Shows the following displays at the pace of a modem of bps bits a second
// (0: at full speed again). While one is paced, any of stop_keys (up to 15,
// exact case) waiting in the key buffer stops it as a stop key does; the key
// stays for the next input.
void od_set_display_pace(uint32_t bps, const char* stop_keys);

// --- Windows and screen images ---
void* od_window_create(int left, int top, int right, int bottom, const char* title,
                       uint8_t border_attr, uint8_t title_attr, uint8_t inside_attr, int flags);
int od_window_remove(void* window);
int od_gettext(int left, int top, int right, int bottom, void* block);
int od_puttext(int left, int top, int right, int bottom, const void* block);
int od_save_screen(void* buffer);
int od_restore_screen(const void* buffer);

// --- Input ---
int od_get_key(bool wait);
char od_get_answer(const char* allowed);
void od_input_str(char* buffer, int max_length, unsigned char min_char, unsigned char max_char);
void od_clear_keybuffer();
