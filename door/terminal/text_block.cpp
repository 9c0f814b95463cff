// Copying rectangles of cells from and to the local screen. Writing a block
// also brings the caller's screen up to date, sending only the cells that
// differ from what the local screen showed before.
#include <array>

#include "door/drivers/drivers.h"
#include "door/session/od_session.h"
#include "door/terminal/od_terminal.h"
#include "door/terminal/text_block.h"
#include "door/terminal/text_block_sender.h"

namespace door {

namespace {

constexpr int kCellBytes = 2;
constexpr int kMaxBlockBytes = LocalScreen::kColumns * LocalScreen::kRows * kCellBytes;

bool IsBlank(uint8_t ch) { return ch == ' ' || ch == 0; }

// Cells look the same on the caller's screen: identical, or the same blank
// on the same background (the foreground of a blank is invisible).
bool LookTheSame(const uint8_t* a, const uint8_t* b) {
  if (a[0] != b[0]) return false;
  if (a[1] == b[1]) return true;
  return IsBlank(a[0]) && ((a[1] ^ b[1]) & 0x70) == 0;
}

// The window-relative rectangle in absolute screen coordinates.
Rect OnScreen(int left, int top, int right, int bottom) {
  Rect w = screen().Window();
  return Rect{w.left + left - 1, w.top + top - 1, w.left + right - 1, w.top + bottom - 1};
}

bool FitsWindow(int left, int top, int right, int bottom) {
  const LocalScreen& s = screen();
  return left >= 1 && top >= 1 && right <= s.WindowColumns() && bottom <= s.WindowRows();
}

// The bytes that sending cells first to last - 1 of a row takes from the
// sender's attribute, and the attribute in force after them; -1 when one of
// them is a NUL, which may leave the cursor where it is.
int ResendBytes(const CellSender& sender, const uint8_t* cells, int first, int last, int* attribute_after) {
  int attribute = sender.State().attribute;
  int bytes = 0;
  for (int k = first; k < last; ++k) {
    const uint8_t ch = cells[k * kCellBytes];
    if (ch == 0) return -1;
    const uint8_t sent = AttributeToSend(attribute, ch, cells[k * kCellBytes + 1], sender.Avatar());
    bytes += AttributeChange(attribute, sent, sender.Avatar()).length + 1;
    attribute = sent;
  }
  *attribute_after = attribute;
  return bytes;
}

// The bytes the attribute change for a cell takes from an attribute.
int AttributeBytesFor(int from, const uint8_t* cell, bool avatar) {
  return AttributeChange(from, AttributeToSend(from, cell[0], cell[1], avatar), avatar).length;
}

// Gets the caller's cursor to cell i of a row: when it stands on the row at
// or before the cell, the cells in between may be sent again instead of a
// cursor move; whichever takes fewer bytes is done.
void ReachCell(CellSender& sender, int row, int left, int i, const uint8_t* after) {
  const CallerState& state = sender.State();
  const bool avatar = sender.Avatar();
  const uint8_t* cell = after + i * kCellBytes;
  const int move = CursorMove(state, row, left + i, avatar).length + AttributeBytesFor(state.attribute, cell, avatar);
  if (state.row == row && state.col >= left && state.col < left + i) {
    int attribute = state.attribute;
    const int first = state.col - left;
    const int resend = ResendBytes(sender, after, first, i, &attribute);
    if (resend >= 0 && resend + AttributeBytesFor(attribute, cell, avatar) <= move) {
      for (int k = first; k < i; ++k) sender.Send(after[k * kCellBytes], after[k * kCellBytes + 1]);
      return;
    }
  }
  sender.MoveTo(row, left + i);
}

// Sends what changed in one row.
void UpdateRow(CellSender& sender, int row, int left, int width, const uint8_t* before, const uint8_t* after) {
  for (int p = 0;; ++p) {
    while (p < width && LookTheSame(after + p * kCellBytes, before + p * kCellBytes)) ++p;
    if (p == width) return;
    ReachCell(sender, row, left, p, after);
    sender.Send(after[p * kCellBytes], after[p * kCellBytes + 1]);
  }
}

}  // namespace

bool CallerHasGraphics() { return od_control.caller_ansi != 0 || od_control.caller_avatar != 0; }

}  // namespace door

int od_gettext(int left, int top, int right, int bottom, void* block) {
  od_init();
  if (!door::FitsWindow(left, top, right, bottom) || block == nullptr) {
    od_control.last_error = kErrParameter;
    return 0;
  }
  if (!door::CallerHasGraphics()) {
    od_control.last_error = kErrNoGraphics;
    return 0;
  }
  door::screen().GetBlock(door::OnScreen(left, top, right, bottom), static_cast<uint8_t*>(block));
  return 1;
}

int od_puttext(int left, int top, int right, int bottom, const void* block) {
  od_init();
  const door::LocalScreen& local = door::screen();
  return door::PutTextEndingAt(left, top, right, bottom, block, {local.Row(), local.Column(), local.Attribute()});
}

namespace door {

namespace {

bool OnTheScreen(int row, int col) { return row >= 1 && row <= LocalScreen::kRows && col >= 1 && col <= LocalScreen::kColumns; }

// Brings the caller's screen from before to after over the rectangle, then
// puts the cursor and the attribute where the block write ends.
void UpdateCaller(int left, int top, int right, int bottom, const uint8_t* before, const uint8_t* after,
                  const BlockEnd& end) {
  const int width = right - left + 1;
  const int row_bytes = width * kCellBytes;
  CellSender sender;
  for (int row = top; row <= bottom; ++row) {
    const int offset = (row - top) * row_bytes;
    UpdateRow(sender, row, left, width, before + offset, after + offset);
  }
  if (OnTheScreen(end.row, end.col)) {
    sender.MoveTo(end.row, end.col);
    screen().SetCursor(end.row, end.col);
  } else {
    sender.Flush();
    od_set_cursor(end.row, end.col);
  }
  sender.SetAttribute(end.attribute);
  sender.Flush();
  screen().SetAttribute(end.attribute);
  od_control.current_attribute = end.attribute;
}

}  // namespace

int PutTextEndingAt(int left, int top, int right, int bottom, const void* block, const BlockEnd& end) {
  od_init();
  if (!FitsWindow(left, top, right, bottom) || top > bottom || left > right || block == nullptr) {
    od_control.last_error = kErrParameter;
    return 0;
  }
  if (!CallerHasGraphics()) {
    od_control.last_error = kErrNoGraphics;
    return 0;
  }
  LocalScreen& local = screen();
  const Rect rect = OnScreen(left, top, right, bottom);
  const auto* cells = static_cast<const uint8_t*>(block);
  if (od_control.caller_bps == 0) {
    local.PutBlock(rect, cells);
    od_set_cursor(end.row, end.col);
    od_set_attrib(end.attribute);
    return 1;
  }
  // The block never exceeds the screen, so the copy of what it covers fits here.
  std::array<uint8_t, kMaxBlockBytes> before;
  local.GetBlock(rect, before.data());
  local.PutBlock(rect, cells);
  UpdateCaller(left, top, right, bottom, before.data(), cells, end);
  return 1;
}

}  // namespace door
