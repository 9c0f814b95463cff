// Viewing the tagged art full screen, one file after another, each followed
// by a prompt bar naming it. Viewing uses up the tags.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "app/murantix.h"
#include "app/mx_sauce_window.h"
#include "app/mx_view_canvas.h"
#include "app/mx_view_speed.h"
#include "door/drivers/file_system.h"
#include "door/session/od_session.h"
#include "door/terminal/kit_log.h"
#include "door/terminal/od_terminal.h"
#include "door/terminal/whole_keys.h"

namespace {

constexpr int kNoStatusLine = 8;
// The prompt's text stops short of the last column: a character written there
// moves an ANSI-BBS terminal's cursor to the next line, scrolling the screen
// when the bar is on its last row. The bar's erase colours that column.
constexpr size_t kPromptTextWidth = 79;

// Files above the caller's speed are passed over; a local session sees all.
bool FastEnoughFor(const DescriptionEntry* entry) {
  return od_control.caller_bps == 0 || EntryMinBaud(entry) <= od_control.caller_bps;
}

// A catalogued name that is no plain file (a FIFO, a device) is passed over
// and logged: reading it could wait for ever. A missing file is still shown
// as an empty screen with its prompt.
bool PlainOrMissing(const DescriptionEntry* entry) {
  const DescriptionRecord record = EntryRecord(entry);
  mode_t kind = 0;
  const int fd = door::OpenPlainFile(door::SystemFiles(), record.szFileName, 0, &kind);
  if (fd >= 0) close(fd);
  if (kind != 0) door::LogNotPlainFile(record.szFileName, kind);
  return kind == 0;
}

void DrawViewPrompt(const DescriptionEntry* entry, int16_t nShown) {
  char szPrompt[128];
  if (!FormatSpeedPrompt(szPrompt, sizeof szPrompt, EntryRecord(entry).szFileName, nShown, nTagged))
    std::snprintf(szPrompt, sizeof szPrompt, "  File: %s  (%d of %d)     Space - continue          Q - quit ",
                  EntryRecord(entry).szFileName, static_cast<int>(nShown), static_cast<int>(nTagged));
  szPrompt[kPromptTextWidth] = '\0';
  od_set_cursor(nScreenLines, 1);
  od_set_attrib(0x17);
  od_clr_line();
  ShowText(szPrompt);
  od_set_attrib(0x07);
}

// Shows one file and its prompt; false when the caller quits. I shows the
// piece's SAUCE record over it, the cursor and paging keys move over a piece
// larger than the screen, B steps the emulated modem speed and shows the
// piece again from its top, and the viewer waits again.
bool ShowTaggedFile(const DescriptionEntry* entry, int16_t nShown) {
  // The view keeps the name for as long as the piece is shown.
  const DescriptionRecord record = EntryRecord(entry);
  PieceView view;
  ShowPiece(record.szFileName, &view);
  DrawViewPrompt(entry, nShown);
  int key = 0;
  for (;;) {
    const door::Key pressed = door::GetKey();
    if (pressed.Navigation() != door::NavigationKey::kNone) {
      MovePieceView(&view, pressed.Navigation());
    } else if (pressed.Extended()) {
      // Another function key, or a sequence no key is known for: nothing.
    } else if (pressed.character == 'i' || pressed.character == 'I') {
      ShowSauceWindow(record.szFileName);
    } else if (pressed.character == 'b' || pressed.character == 'B') {
      StepViewSpeed();
      LeavePiece(&view);
      ShowPiece(record.szFileName, &view);
      DrawViewPrompt(entry, nShown);
    } else {
      key = pressed.character;
      break;
    }
  }
  LeavePiece(&view);
  return key != 'q' && key != 'Q';
}

void UntagAll() {
  UntagAllListEntries();
  nTagged = 0;
}

}  // namespace

void ViewAnsi() {
  if (nTagged == 0) {
    od_clr_scr();
    ShowScreenFile("ansiinfo");
    LineOut(7, 4, nScreenLines, 1, "  No files tagged  (hit any key)  ", 1);
    door::GetKey();
    od_set_attrib(0x07);
    return;
  }

  od_set_statusline(kNoStatusLine);
  StartViewSpeed();
  int16_t nShown = 0;
  for (const DescriptionEntry* entry = FirstListEntry; entry != nullptr; entry = NextListEntry(entry)) {
    if (!EntryTagged(entry) || !FastEnoughFor(entry) || !PlainOrMissing(entry)) continue;
    ++nShown;
    if (!ShowTaggedFile(entry, nShown)) break;
  }

  UntagAll();
  od_set_statusline(kNoStatusLine);
  od_control.skip_rip_text_window = 0;
  od_clr_scr();
}
