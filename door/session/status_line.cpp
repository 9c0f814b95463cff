// The sysop's status line on rows 24 and 25 of the local screen, and the
// door's output window above it.
#include "door/drivers/drivers.h"
#include "door/session/od_session.h"
#include "door/session/supervisor_state.h"

namespace door {
namespace {

constexpr int kWindowRowsWithStatus = 23;

void BlankStatusRows() {
  for (int row = kWindowRowsWithStatus + 1; row <= LocalScreen::kRows; ++row) {
    for (int col = 1; col <= LocalScreen::kColumns; ++col) screen().Set(row, col, Cell{' ', 0x07});
  }
}

// The door's output gets all 25 rows; the cursor stays where it is.
void UseWholeScreen() {
  LocalScreen& s = screen();
  const int row = s.ScreenRow();
  const int col = s.ScreenColumn();
  s.SetWindow(1, 1, LocalScreen::kColumns, LocalScreen::kRows);
  s.SetCursor(row, col);
  BlankStatusRows();
}

// The door's output keeps rows 1 to 23; text the cursor would leave below
// them moves up first.
void LeaveRoomForStatus() {
  LocalScreen& s = screen();
  int row = s.ScreenRow();
  const int col = s.ScreenColumn();
  if (row > kWindowRowsWithStatus) {
    s.SetWindow(1, 1, LocalScreen::kColumns, LocalScreen::kRows);
    s.ScrollUp(row - kWindowRowsWithStatus);
    row = kWindowRowsWithStatus;
  }
  s.SetWindow(1, 1, LocalScreen::kColumns, kWindowRowsWithStatus);
  s.SetCursor(row, col);
}

}  // namespace

void DrawStatusLine(int /*line*/) {}

void RefreshStatusLine(int /*line*/) {}

}  // namespace door

void od_set_statusline(int line) {
  od_init();
  if (line < 0 || line > door::kStatusNone) line = door::kStatusCaller;
  door::SupervisorState& s = door::supervisor();
  if (od_control.status_line_enabled == 0 || line == s.status_line) return;
  if (line == door::kStatusNone) {
    door::UseWholeScreen();
  } else {
    if (s.status_line == door::kStatusNone) door::LeaveRoomForStatus();
    door::DrawStatusLine(line);
  }
  s.status_line = line;
}
