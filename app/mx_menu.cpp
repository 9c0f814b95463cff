// The main menu and the sysop menu: a screen file each, a few status words
// and one key that picks the command. Every command returns here and the menu
// is drawn afresh.
#include <unistd.h>

#include <cctype>

#include "app/murantix.h"
#include "door/session/od_session.h"
#include "door/terminal/od_terminal.h"
#include "door/terminal/whole_keys.h"

namespace {

constexpr char kMainMenuKeys[] = "tvudiqs";
constexpr char kSysopMenuKeys[] = "aidq";
constexpr int kLocalModeColumn = 69;
constexpr int kSysopHintRow = 8;
constexpr int kSysopHintColumn = 60;

void DrawMainMenu() {
  od_clr_scr();
  ShowScreenFile("Murantix");
  if (od_control.drop_file_kind == kDropLocal) LineOut(14, 0, nScreenLines, kLocalModeColumn, "Local Mode", 0);
  if (nSysop != 0 && od_control.caller_rip == 0) {
    LineOut(14, 0, kSysopHintRow, kSysopHintColumn, "Sysop", 0);
    LineOut(7, 0, 0, 0, " Functions", 0);
  }
}

// Clears the screen, shows a help screen and waits for any key.
void ShowHelpScreen(const char* name) {
  od_clr_scr();
  ShowScreenFile(name);
  door::GetKey();
}

[[noreturn]] void QuitDoor() {
  ShowScreenFile("mxend");
  CloseAllStreams();
  if (chdir(szCurrentDir) != 0) {
    // The door ends all the same; the BBS starts from its own directory.
  }
  od_exit(0, false);
}

}  // namespace

void ProcessMenu() {
  for (;;) {
    DrawMainMenu();
    switch (od_get_answer(kMainMenuKeys)) {
      case 't':
        ShowDescriptions();
        break;
      case 'v':
        ViewAnsi();
        break;
      case 'u':
        Upload();
        break;
      case 'd':
        DownLoad();
        break;
      case 'i':
        ShowHelpScreen("instruct");
        break;
      case 'q':
        QuitDoor();
      case 's':
        if (nSysop != 0) SysopMenu();
        break;
      default:
        break;
    }
  }
}

void SysopMenu() {
  for (;;) {
    char szPath[kScreenPathSize];
    BuildScreenPath(szPath, sizeof szPath, "mxansisy");
    char key = od_hotkey_menu(szPath, kSysopMenuKeys, true);
    if (key == 0) key = od_get_answer(kSysopMenuKeys);
    switch (std::tolower(static_cast<unsigned char>(key))) {
      case 'a':
        AddRecord();
        break;
      case 'i':
        ShowHelpScreen("systruct");
        break;
      case 'd':
        DeleteRecord();
        break;
      case 'q':
        return;
      default:
        break;
    }
  }
}
