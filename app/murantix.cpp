// Program entry: the door kit's settings, the start of the session, the
// caller's terminal choice, and the one fatal-exit routine.
#include <unistd.h>

#include <cstdio>

#include "app/command_line.h"
#include "app/murantix.h"
#include "door/session/od_session.h"
#include "door/terminal/od_terminal.h"
#include "door/terminal/whole_keys.h"

// Takes the door from its command line to the main menu. Help, version and malformed options
// return before a session starts; otherwise the hooks are set, od_init runs, Setup asks for the
// terminal and loads the configuration, and ProcessMenu takes over without returning. Setup keeps
// the start directory in szCurrentDir, which ExitOnError makes current again before it ends the
// session with 1.
int16_t nScreenLines = 24;
char szCurrentDir[80];
const char szVersion[] = " Murantix version 1.02 ";

int MurantixMain(int argc, char** argv) {
  char szMessage[400];
  switch (ParseCommandLine(argc, argv, szMessage, sizeof szMessage)) {
    case kCommandLineHelp:
      PrintUsage();
      return 0;
    case kCommandLineVersion:
      PrintVersion();
      return 0;
    case kCommandLineError:
      std::fputs(szMessage, stderr);
      return 1;
    default:
      break;
  }

  od_control.before_chat_hook = BeforeSysopBreakin;
  od_control.after_chat_hook = AfterSysopBreakin;
  od_control.before_shell_hook = BeforeSysopBreakin;
  od_control.after_shell_hook = AfterSysopBreakin;
  od_control.on_local_login = LocalUser;
  od_control.activity_log_hook = LogDoorKitText;
  od_control.skip_rip_text_window = 0;

  od_init();
  od_control.status_line_enabled = 1;
  od_set_statusline(8);
  od_control.page_pausing = 0;
  Setup();
  ProcessMenu();
}

void Setup() {
  od_clear_local_screen();
  od_clr_scr();

  od_printf("`bright white on red`\n\r  %s", szVersion);
  od_printf("\n\r\n\r\n\r`bright white on black`  You must have either Rip or Ansi enabled to use this program");
  od_printf("\n\r\n\r\n\r`bright red`  R`bright white`ip  `bright red`A`bright white`nsi  `bright red`Q`bright white`uit  ");

  od_set_attrib(3);
  switch (od_get_answer("raq")) {
    case 'r':
      // RIP turns both flags on, while the ANSI choice clears caller_rip, so the answer replaces
      // whatever was set before.
      od_control.caller_rip = 1;
      od_control.caller_ansi = 1;
      nScreenLines = 23;
      break;
    case 'a':
      od_control.caller_ansi = 1;
      od_control.caller_rip = 0;
      break;
    case 'q':
      od_exit(1, false);
    default:
      break;
  }

  // Must precede ReadConfiguration, which changes to the art directory and can itself end in
  // ExitOnError. A path of 80 or more characters leaves no room for its NUL, so getcwd fails and
  // the name is left empty.
  if (getcwd(szCurrentDir, sizeof szCurrentDir) == nullptr) szCurrentDir[0] = '\0';

  ReadConfiguration();
  OpenLog();
}

void ExitOnError(const char* message) {
  od_clr_scr();
  od_set_attrib(0x47);
  od_printf("\n\r%s", message);
  od_set_attrib(7);
  od_disp_str("\n\rhit any key");
  door::GetKey();
  CloseAllStreams();
  if (chdir(szCurrentDir) != 0) {
    // Nothing more can be done on the way out.
  }
  od_exit(1, false);
}
