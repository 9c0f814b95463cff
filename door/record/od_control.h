// The session record shared by the program and the door kit.
//
// One global, zero in every byte at load. The program writes its settings and
// hooks before od_init(); od_init() fills the caller's data; the kit keeps its
// running values here. Field names and widths are those the program relies on.
#pragma once

#include <cstdint>

using od_hook = void (*)();
// Takes one text for the program's activity log, "\n" for each line end.
using od_log_hook = void (*)(const char* text);

// How the caller's line is reached. Chosen by a command-line option or by
// DOOR32.SYS; kAuto serves a remote caller on standard input and output.
enum class OdLineKind : uint8_t {
  kAuto = 0,
  kStdio,
  kSocket,   // inherited telnet socket (line_handle)
  kTty,      // serial device (line_device)
  kTcp,      // raw stream to line_device "HOST:PORT"
};

struct OdControl {
  // --- Caller data (filled by od_init from the door information file) ---
  char drop_file_path[60];
  uint32_t caller_bps;
  int8_t serial_port;
  char caller_name[36];
  char caller_alias[36];
  char caller_location[26];
  uint16_t caller_security;
  uint8_t caller_ansi;
  uint8_t caller_avatar;
  uint8_t caller_rip;
  // The caller's terminal takes UTF-8: code page 437 goes out as Unicode and
  // typed characters come back as code page 437. Set by the program (its
  // --utf8 option before od_init, or its configuration); od_init keeps it.
  uint8_t caller_utf8;
  int16_t time_left;
  uint16_t bbs_node;
  char bbs_name[40];
  char sysop_name[40];
  uint8_t user_flags;
  uint8_t user_flags_known;
  uint8_t page_pausing;
  uint8_t drop_file_kind;
  uint8_t local_login;

  // --- Terminal layer ---
  int16_t current_attribute;
  uint16_t last_error;
  unsigned char box_chars[8];
  uint8_t skip_rip_text_window;
  char colour_quote;
  char attribute_prefix;
  char colour_names[12][33];

  // --- Supervision ---
  uint8_t status_line_enabled;
  uint8_t chat_active;
  uint8_t remote_keyboard;
  uint8_t sysop_next;
  uint8_t wants_chat;
  uint16_t inactivity_timeout;  // seconds, 0 disables
  uint16_t inactivity_warning;  // seconds before the limit
  uint8_t last_key_local;       // source of the key od_get_key returned last

  // Texts the kit shows during supervision (set by od_init).
  const char* od_time_warning;
  const char* od_no_time;
  const char* od_inactivity_warning;
  const char* od_inactivity_timeout;
  const char* od_before_shell;
  const char* od_after_shell;
  const char* od_chat_start;
  const char* od_chat_end;
  const char* od_hanging_up;

  // Sysop keys as BIOS key codes (scan code high, character low).
  uint16_t key_chat;
  uint16_t key_dosshell;
  uint16_t key_hangup;
  uint16_t key_lockout;
  uint16_t key_drop2bbs;
  uint16_t key_keyboardoff;
  uint16_t key_sysopnext;
  uint16_t key_moretime;
  uint16_t key_lesstime;
  uint16_t key_status[3];  // F1 (line 0), F9 (line 7), F10 (line 8)

  // --- Program hooks (set before od_init) ---
  od_hook on_local_login;
  od_hook before_chat_hook;
  od_hook after_chat_hook;
  od_hook before_shell_hook;
  od_hook after_shell_hook;
  // What the kit has for the activity log: a file passed over because it is
  // no plain file, a drop file that could not be written back. Without it
  // the kit logs nothing.
  od_log_hook activity_log_hook;

  // --- Platform: how the line and the sysop's console are reached ---
  OdLineKind line_kind;
  int line_handle;           // socket descriptor for kSocket
  char line_device[256];     // tty path for kTty, "HOST:PORT" for kTcp
  char console_device[256];  // --console=TTY; empty: the controlling terminal in a local session
};

extern OdControl od_control;

// Values of drop_file_kind.
inline constexpr uint8_t kDropDorinfo = 0;
inline constexpr uint8_t kDropExitinfoBasic = 1;
inline constexpr uint8_t kDropExitinfoRa1 = 2;
inline constexpr uint8_t kDropChainTxt = 3;
inline constexpr uint8_t kDropSfdoors = 4;
inline constexpr uint8_t kDropCallinfo = 5;
inline constexpr uint8_t kDropDoorSys = 6;
inline constexpr uint8_t kDropDoorSysShort = 7;
inline constexpr uint8_t kDropExitinfoQbbs = 8;
inline constexpr uint8_t kDropDoorSysExt = 10;
inline constexpr uint8_t kDropExitinfoRa2 = 11;
inline constexpr uint8_t kDropDoor32 = 20;  // DOOR32.SYS (read only)
inline constexpr uint8_t kDropLocal = 100;

// Values of last_error.
inline constexpr uint16_t kErrNoMemory = 1;
inline constexpr uint16_t kErrNoGraphics = 2;
inline constexpr uint16_t kErrParameter = 3;
inline constexpr uint16_t kErrFileOpen = 4;
