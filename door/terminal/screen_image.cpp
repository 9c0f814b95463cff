// Saving the whole local window as an image and drawing it again, for the
// sysop's break-ins.
#include <algorithm>

#include "door/drivers/drivers.h"
#include "door/terminal/od_terminal.h"
#include "door/terminal/supervisor_link.h"
#include "door/terminal/terminal_glyphs.h"
#include "door/terminal/text_block.h"

namespace {

// Image layout: cursor column, cursor row, attribute, row count, then the rows.
constexpr int kHeaderBytes = 4;
constexpr int kRowBytes = door::LocalScreen::kColumns * 2;

bool WindowSpansAllColumns() {
  door::Rect w = door::screen().Window();
  return w.left == 1 && w.right == door::LocalScreen::kColumns;
}

// Without colours or cursor moves: the characters row by row, ending with
// the cursor where it was.
void RedrawCharacters(const uint8_t* image, int rows) {
  const int cursor_column = image[0];
  const int cursor_row = image[1];
  const uint8_t* cells = image + kHeaderBytes;
  for (int row = 1; row <= rows; ++row) {
    const uint8_t* line = cells + (row - 1) * kRowBytes;
    int last = door::LocalScreen::kColumns;
    while (last > 1 && (line[(last - 1) * 2] == ' ' || line[(last - 1) * 2] == 0)) --last;
    if (row == cursor_row) last = cursor_column - 1;
    for (int col = 1; col <= last; ++col) od_putch(door::PlainTextByte(line[(col - 1) * 2]));
    if (row == cursor_row) return;
    // A full row wraps on its own. After the last row shown no line break
    // follows, so a cursor row beyond it cannot scroll the screen.
    if (last < door::LocalScreen::kColumns && row < rows) {
      od_putch('\n');
      od_putch('\r');
    }
  }
}

// Clears both screens for the redraw of an image. The caller's terminal
// clears in colours the door may not know (an ANSI one in those it has, an
// AVATAR one in its default): the clear is made in known colours, so the
// blanks the redraw leaves alone are the same on both screens. They are the
// colours of the image's last cell, when the image reaches the screen's last
// row: a BBS terminal that draws into its screen's last cell scrolls the
// screen, and a blank there is then not sent. An AVATAR terminal's clear is
// painted over in them with one clear-area command.
void ClearForRedraw(const uint8_t* image, int rows) {
  const bool last_row = rows == door::LocalScreen::kRows;
  const uint8_t attr = last_row ? image[kHeaderBytes + rows * kRowBytes - 1] : door::screen().Attribute();
  const bool avatar = od_control.caller_avatar != 0;
  if (od_control.caller_ansi != 0 && !avatar) od_set_attrib(attr);
  const bool clears = !od_control.user_flags_known || (od_control.user_flags & 2) != 0;
  od_clr_scr();
  if (avatar && clears && last_row && ((attr ^ door::kAvatarDefaultAttribute) & 0x70) != 0) {
    od_set_cursor(1, 1);
    const char fill[] = {22, 12, static_cast<char>(attr), static_cast<char>(rows), door::LocalScreen::kColumns};
    od_emulate(fill, sizeof fill);
  }
}

}  // namespace

int od_save_screen(void* buffer) {
  door::EnsureStarted();
  if (!WindowSpansAllColumns() || buffer == nullptr) {
    od_control.last_error = kErrParameter;
    return 0;
  }
  const door::LocalScreen& local = door::screen();
  auto* image = static_cast<uint8_t*>(buffer);
  image[0] = static_cast<uint8_t>(local.Column());
  image[1] = static_cast<uint8_t>(local.Row());
  image[2] = local.Attribute();
  image[3] = static_cast<uint8_t>(local.WindowRows());
  local.GetBlock(local.Window(), image + kHeaderBytes);
  return 1;
}

int od_restore_screen(const void* buffer) {
  door::EnsureStarted();
  if (!WindowSpansAllColumns() || buffer == nullptr) {
    od_control.last_error = kErrParameter;
    return 0;
  }
  const auto* image = static_cast<const uint8_t*>(buffer);
  // An image taller than the window (it shrank since the save) shows its
  // first rows, as many as the window has.
  const int rows = std::min<int>(image[3], door::screen().WindowRows());
  ClearForRedraw(image, rows);
  if (!door::CallerHasGraphics()) {
    RedrawCharacters(image, rows);
    return 1;
  }
  int result;
  {
    door::KeepPuttextCursor keep;
    result = od_puttext(1, 1, door::LocalScreen::kColumns, rows, image + kHeaderBytes);
  }
  od_set_cursor(image[1], image[0]);
  od_set_attrib(image[2]);
  return result;
}
