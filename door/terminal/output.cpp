// Output to the caller and the local screen: text, attributes, clearing and
// cursor moves, with the control sequences the caller's terminal understands.
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "door/drivers/drivers.h"
#include "door/drivers/pc_colours.h"
#include "door/terminal/display.h"
#include "door/terminal/od_terminal.h"
#include "door/terminal/send.h"
#include "door/terminal/supervisor_link.h"
#include "door/terminal/terminal_glyphs.h"

namespace {

// Carries text, attributes, clears and cursor moves to the caller and keeps the local screen in
// step. Strings and control sequences pass through Display, which sends them between two
// supervisor passes; sequences are not echoed, so the local screen gets the same effect by a
// separate call. Where the terminal kind matters, AVATAR is tested before ANSI. current_attribute
// remembers the colours last set for the caller, with -1 for unknown, so that only differences
// need sending.
constexpr uint8_t kBright = 0x08;
constexpr uint8_t kFlashing = 0x80;

// Sends a block with a supervisor pass before and after; echoes it locally on request.
void Display(const char* data, size_t n, bool local_echo) {
  door::Supervise();
  door::SendToCaller(data, n);
  if (local_echo) door::screen().Write(data, n);
  door::Supervise();
}

void SendBytes(std::initializer_list<uint8_t> bytes) {
  Display(reinterpret_cast<const char*>(std::data(bytes)), bytes.size(), false);
}

bool CallerAvatar() { return od_control.caller_avatar != 0; }
bool CallerAnsi() { return od_control.caller_ansi != 0; }

// Appends ";n" (or "n" first) to an SGR parameter list.
void AddParameter(char* list, size_t size, int value) {
  size_t used = std::strlen(list);
  std::snprintf(list + used, size - used, used == 0 ? "%d" : ";%d", value);
}

void SetAnsiAttribute(uint8_t attr) {
  int current = od_control.current_attribute;
  char params[32] = "";
  // Blink and bright are turned off here only by a full reset, after which every part must be sent
  // again: 0x1F to 0x07 gives ESC[0;37;40m.
  bool reset = current == -1 || ((current & kFlashing) && !(attr & kFlashing)) ||
               ((current & kBright) && !(attr & kBright));
  if (reset) {
    current = -1;
    AddParameter(params, sizeof params, 0);
    if (attr & kFlashing) AddParameter(params, sizeof params, 5);
    if (attr & kBright) AddParameter(params, sizeof params, 1);
  } else {
    // Neither bit can be going off in this branch, so a difference means it comes on. 0x07 to 0x1F
    // gives ESC[1;44m, blue being 1 on the PC and 4 in ANSI.
    if ((current ^ attr) & kFlashing) AddParameter(params, sizeof params, 5);
    if ((current ^ attr) & kBright) AddParameter(params, sizeof params, 1);
  }
  if (current == -1 || ((current ^ attr) & 0x07)) AddParameter(params, sizeof params, 30 + door::AnsiColourOfPc(attr));
  if (current == -1 || ((current ^ attr) & 0x70)) {
    AddParameter(params, sizeof params, 40 + door::AnsiColourOfPc(attr >> 4));
  }
  // An unchanged attribute leaves the list empty and nothing is sent, though the local screen is
  // still set below.
  if (params[0] != '\0') {
    char sequence[40];
    int len = std::snprintf(sequence, sizeof sequence, "\x1b[%sm", params);
    Display(sequence, static_cast<size_t>(std::clamp(len, 0, static_cast<int>(sizeof sequence) - 1)), false);
  }
  od_control.current_attribute = attr;
  door::screen().SetAttribute(attr);
}

// A form feed clears a BBS terminal's screen, but a VT-style terminal (xterm,
// PuTTY, tmux) takes it as a line feed: ANSI callers get the ANSI clear and
// home after it as well. AVATAR and plain terminals clear on the form feed.
void SendClearScreen() {
  if (!CallerAvatar() && CallerAnsi()) {
    static constexpr char kClear[] = "\f\x1b[2J\x1b[H";
    Display(kClear, sizeof kClear - 1, false);
  } else {
    SendBytes({12});
  }
}

}  // namespace

void door::DisplayToCaller(const char* data, size_t n, CallerBytes kind) {
  Supervise();
  SendToCaller(data, n, kind);
  Supervise();
}

void od_disp(const char* buffer, int size, bool local_echo) {
  door::EnsureStarted();
  // Null or negative input becomes an empty block, so the supervisor still gets its two passes.
  if (buffer == nullptr || size < 0) size = 0;
  Display(buffer, static_cast<size_t>(size), local_echo);
}

void od_disp_str(const char* text) {
  door::EnsureStarted();
  if (text == nullptr) return;
  size_t n = std::strlen(text);
  Display(text, n, false);
  // Written here rather than by Display's echo, so the local copy appears after the second
  // supervisor pass.
  door::screen().Write(text, n);
}

void od_putch(int ch) {
  door::EnsureStarted();
  auto byte = static_cast<uint8_t>(ch);
  door::screen().PutChar(byte);
  door::SendToCaller(&byte, 1);
  // A single character does not pay for two supervisor passes; one runs only when the clock says
  // it is due.
  if (door::KernelDueAfterPutch(door::clock().Ticks(), door::LastSupervisorTicks())) door::Supervise();
}

void od_repeat(char value, uint8_t times) {
  door::EnsureStarted();
  if (times == 0) return;
  for (int i = 0; i < times; ++i) door::screen().PutChar(static_cast<uint8_t>(value));
  if (CallerAvatar()) {
    // AVATAR's repeat code does the run in three bytes, whatever its length.
    SendBytes({25, static_cast<uint8_t>(value), times});
  } else {
    // 255 is the largest value times can hold, so the run fits.
    std::array<char, 255> copies;
    std::fill_n(copies.begin(), times, value);
    Display(copies.data(), times, false);
  }
}

void od_set_attrib(int attribute) {
  door::EnsureStarted();
  door::SettleLocalDisplay();
  if (attribute == -1) return;
  auto attr = static_cast<uint8_t>(attribute);
  if (CallerAvatar()) {
    if (od_control.current_attribute == attr) return;
    od_control.current_attribute = attr;
    door::screen().SetAttribute(attr);
    SendBytes({22, 1, attr});
  } else if (CallerAnsi()) {
    SetAnsiAttribute(attr);
  } else {
    od_control.last_error = kErrNoGraphics;
  }
}

void od_clear_local_screen() {
  door::EnsureStarted();
  door::LocalScreen& screen = door::screen();
  screen.SetWindow(1, 1, door::LocalScreen::kColumns, door::LocalScreen::kRows);
  screen.ClearWindow();
}

void od_clr_scr() {
  door::EnsureStarted();
  // Bit value 2 of the user flags: the caller wants screens cleared.
  if (od_control.user_flags_known && !(od_control.user_flags & 2)) return;
  if (od_control.caller_rip) {
    static constexpr char kResetWindows[] = "!|*";
    static constexpr char kTextWindow[] = "!|w0000270M12";
    Display(kResetWindows, sizeof kResetWindows - 1, false);
    if (!od_control.skip_rip_text_window) Display(kTextWindow, sizeof kTextWindow - 1, false);
  }
  SendClearScreen();
  // The caller's terminal may have reset its colours: send the attribute in full.
  door::SettleLocalDisplay();
  int attribute = od_control.current_attribute;
  door::LocalScreen& local = door::screen();
  if (CallerAvatar()) {
    // An AVATAR terminal clears in its default attribute, and has it then.
    local.SetAttribute(door::kAvatarDefaultAttribute);
    if (attribute == -1) attribute = door::kAvatarDefaultAttribute;
  }
  local.ClearWindow();
  od_control.current_attribute = -1;
  od_set_attrib(attribute);
}

void od_clr_line() {
  door::EnsureStarted();
  door::LocalScreen& local = door::screen();
  int column = local.Column();
  // Counts the cells from the cursor up to, but not including, the last column: at column 70 of 80
  // that is 10. The plain branch below then sends 10 blanks and 10 backspaces, ending at column 70
  // again.
  int blanks = std::max(0, door::LocalScreen::kColumns - column);
  if (CallerAvatar() || CallerAnsi()) {
    int row = local.Row();
    // Through the last column, kept within the window so nothing wraps onto the next row.
    int count = std::min(blanks + 1, local.WindowColumns() - column + 1);
    // Scrolling is off while the last cell is filled, so that a blank in the bottom right corner
    // does not move the window's text up.
    local.SetScrolling(false);
    for (int i = 0; i < count; ++i) local.PutChar(' ');
    local.SetScrolling(true);
    // The blanks moved the local cursor; it returns to where the erase began, as the caller's
    // erase sequence leaves its own cursor in place.
    local.SetCursor(row, column);
    if (CallerAvatar()) {
      SendBytes({22, 7});
    } else {
      Display("\x1b[K", 3, false);
    }
  } else {
    // Blanks then backspaces; the last column is left alone so the caller's terminal does not wrap.
    std::array<char, 2 * door::LocalScreen::kColumns> erase;
    std::fill_n(erase.begin(), blanks, ' ');
    std::fill_n(erase.begin() + blanks, blanks, '\b');
    od_disp(erase.data(), 2 * blanks, true);
  }
}

void od_set_cursor(int row, int col) {
  door::EnsureStarted();
  if (row < 1 || col < 1) od_control.last_error = kErrParameter;
  if (CallerAvatar()) {
    door::screen().SetCursor(row, col);
    SendBytes({22, 8, static_cast<uint8_t>(row), static_cast<uint8_t>(col)});
  } else if (CallerAnsi()) {
    char sequence[32];
    int len = std::snprintf(sequence, sizeof sequence, "x[%d;%dH", row, col);
    // Puts Escape over the x, which only held its place: row 5, column 10 goes out as ESC[5;10H.
    sequence[0] = 27;
    Display(sequence, static_cast<size_t>(std::clamp(len, 0, static_cast<int>(sizeof sequence) - 1)), false);
    door::screen().SetCursor(row, col);
  } else {
    od_control.last_error = kErrNoGraphics;
  }
}

void od_emulate(const char* buffer, int size) {
  door::EnsureStarted();
  if (buffer == nullptr || size < 0) size = 0;
  door::Supervise();
  // Read by the caller's terminal as the emulator reads it: as a file.
  door::SendToCaller(buffer, static_cast<size_t>(size), door::CallerBytes::kFile);
  // The local screen gets the bytes through the emulator, so colour and cursor sequences act there
  // too instead of being written as text.
  door::EmulateLocal(buffer, static_cast<size_t>(size));
  door::Supervise();
}
