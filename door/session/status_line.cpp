// The sysop's status line on rows 24 and 25 of the local screen, and the
// door's output window above it. Its cells are written straight into the
// screen model, so writing the last cell of row 25 scrolls nothing.
#include <array>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "door/drivers/drivers.h"
#include "door/session/od_session.h"
#include "door/session/supervisor_state.h"

namespace door {
namespace {

constexpr int kWindowRowsWithStatus = 23;
constexpr int kTopRow = 24;
constexpr int kBottomRow = 25;
constexpr uint8_t kStatusAttr = 0x70;  // black on grey
constexpr uint8_t kMarkAttr = 0xF0;    // flashing black on white

// Line 0's fixed texts and the columns of its fields.
constexpr int kNodeLabelColumn = 71;
constexpr std::string_view kNodeLabel = "[Node:";
constexpr int kNodeColumn = 77;
constexpr std::string_view kBottomText =
    "Security:        Time:                                               [F9]=Help ";
constexpr int kSecurityColumn = 11;
constexpr int kTimeColumn = 24;
constexpr int kSysopNextColumn = 35;
constexpr int kAnsiColumn = 40;
constexpr int kAvatarColumn = 47;
constexpr int kWantChatColumn = 57;
constexpr int kKeyboardColumn = 58;
constexpr std::string_view kKeyboardMark = "[Keyboard]";

constexpr std::string_view kHelpText =
    "  Alt: [C]hat [H]angup [L]ockout [J]Dos [K]eyboard-Off [D]rop to BBS            ";

using RowText = std::array<char, LocalScreen::kColumns>;

void PutText(int row, int col, std::string_view text, uint8_t attr) {
  for (char ch : text) {
    if (col > LocalScreen::kColumns) return;
    screen().Set(row, col++, Cell{static_cast<uint8_t>(ch), attr});
  }
}

void PutBlanks(int row, int col, size_t count, uint8_t attr) {
  for (size_t i = 0; i < count && col <= LocalScreen::kColumns; ++i) screen().Set(row, col++, Cell{' ', attr});
}

// The text at col when on, blanks of its width when off.
void PutMark(int row, int col, std::string_view text, bool on, uint8_t on_attr) {
  if (on) {
    PutText(row, col, text, on_attr);
  } else {
    PutBlanks(row, col, text.size(), kStatusAttr);
  }
}

void PutRow(int row, const RowText& text) { PutText(row, 1, std::string_view(text.data(), text.size()), kStatusAttr); }

template <size_t N>
std::string_view Field(const char (&field)[N]) {
  return std::string_view(field, strnlen(field, N));
}

// Row 24 of line 0 without the keyboard mark: the caller, then the node.
RowText CallerRow() {
  RowText row;
  row.fill(' ');
  kNodeLabel.copy(row.data() + kNodeLabelColumn - 1, kNodeLabel.size());
  char text[128];
  const std::string_view name = Field(od_control.caller_name);
  const std::string_view location = Field(od_control.caller_location);
  int n = std::snprintf(text, sizeof text, "%.*s of %.*s at %lu BPS", static_cast<int>(name.size()), name.data(),
                        static_cast<int>(location.size()), location.data(),
                        static_cast<unsigned long>(od_control.caller_bps));
  // The caller's line stops short of the node label.
  size_t length = n < 0 ? 0 : std::min<size_t>(static_cast<size_t>(n), kNodeLabelColumn - 1);
  std::memcpy(row.data(), text, length);
  if (od_control.bbs_node >= 1000) {
    n = std::snprintf(text, sizeof text, "?]");
  } else {
    n = std::snprintf(text, sizeof text, "%d]", od_control.bbs_node);
  }
  std::memcpy(row.data() + kNodeColumn - 1, text, static_cast<size_t>(n));
  return row;
}

// The parts of line 0 that change while it is shown.
void RefreshCallerLine() {
  char text[32];
  std::snprintf(text, sizeof text, "%d mins   ", od_control.time_left);
  PutText(kBottomRow, kTimeColumn, text, kStatusAttr);
  PutMark(kBottomRow, kSysopNextColumn, "[SN] ", od_control.sysop_next != 0, kStatusAttr);
  PutMark(kBottomRow, kAnsiColumn, "[ANSI]", od_control.caller_ansi != 0, kStatusAttr);
  PutMark(kBottomRow, kAvatarColumn, "[AVT]", od_control.caller_avatar != 0, kStatusAttr);
  PutMark(kBottomRow, kWantChatColumn, "[Want-Chat]", od_control.wants_chat != 0, kMarkAttr);
  if (od_control.remote_keyboard == 0) {
    PutText(kTopRow, kKeyboardColumn, kKeyboardMark, kMarkAttr);
  } else {
    // What the mark covered comes back.
    const RowText row = CallerRow();
    PutText(kTopRow, kKeyboardColumn, std::string_view(row.data() + kKeyboardColumn - 1, kKeyboardMark.size()),
            kStatusAttr);
  }
  PutBlanks(kBottomRow, LocalScreen::kColumns, 1, kStatusAttr);
}

void DrawCallerLine() {
  PutRow(kTopRow, CallerRow());
  PutText(kBottomRow, 1, kBottomText, kStatusAttr);
  char text[16];
  std::snprintf(text, sizeof text, "%u", static_cast<unsigned>(od_control.caller_security));
  PutText(kBottomRow, kSecurityColumn, text, kStatusAttr);
  RefreshCallerLine();
}

void DrawHelpLine() {
  PutText(kTopRow, 1, kHelpText, kStatusAttr);
  PutBlanks(kBottomRow, 1, LocalScreen::kColumns, kStatusAttr);
}

void BlankStatusRows() {
  for (int row = kWindowRowsWithStatus + 1; row <= LocalScreen::kRows; ++row) {
    PutBlanks(row, 1, LocalScreen::kColumns, 0x07);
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

// Only lines 0 and 7 have contents; the numbers between show line 0.
int Normalised(int line) {
  if (line == kStatusHelp || line == kStatusNone) return line;
  return kStatusCaller;
}

}  // namespace

void DrawStatusLine(int line) {
  if (line == kStatusCaller) DrawCallerLine();
  if (line == kStatusHelp) DrawHelpLine();
}

void RefreshStatusLine(int line) {
  if (line == kStatusCaller) RefreshCallerLine();
}

void ShowStatusLine(int line) {
  line = Normalised(line);
  SupervisorState& s = supervisor();
  if (line == kStatusNone) {
    UseWholeScreen();
  } else {
    if (s.status_line == kStatusNone) LeaveRoomForStatus();
    DrawStatusLine(line);
  }
  s.status_line = line;
}

}  // namespace door

void od_set_statusline(int line) {
  od_init();
  line = door::Normalised(line);
  if (od_control.status_line_enabled == 0 || line == door::supervisor().status_line) return;
  door::ShowStatusLine(line);
}
