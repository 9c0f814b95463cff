// Copying rectangles of cells from and to the local screen. Writing a block
// also brings the caller's screen up to date, sending only the cells that
// differ from what the local screen showed before.
#include <array>
#include <cstdio>

#include "door/drivers/drivers.h"
#include "door/terminal/od_terminal.h"
#include "door/terminal/send.h"
#include "door/terminal/supervisor_link.h"
#include "door/terminal/terminal_glyphs.h"
#include "door/terminal/text_block.h"

namespace door {

namespace {

bool restore_cursor = true;

// Where od_puttext leaves the cursor and the attribute instead of where it
// found them (see PuttextEndsWith).
struct PuttextEnd {
  bool given = false;
  int row = 1, column = 1;
  uint8_t attribute = 0x07;
};
PuttextEnd puttext_end;

constexpr int kCellBytes = 2;
constexpr int kMaxBlockBytes = LocalScreen::kColumns * LocalScreen::kRows * kCellBytes;

// Where this od_puttext is to leave the cursor and the attribute. Taken at
// its start, so that one run from inside it (a sysop's break-in restoring
// the screen) finds the usual end.
PuttextEnd TakePuttextEnd(const LocalScreen& local) {
  if (!puttext_end.given) return PuttextEnd{false, local.Row(), local.Column(), local.Attribute()};
  const PuttextEnd end = puttext_end;
  puttext_end = PuttextEnd{};
  return end;
}

// Longest run of unchanged cells re-sent rather than jumped over.
int MoveThreshold() { return od_control.caller_avatar ? 4 : 7; }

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

// Sends cells to the caller, collecting runs of one attribute into one send
// and setting the attribute only where it changes between the cells sent.
class CellSender {
 public:
  ~CellSender() { Flush(); }

  void MoveTo(int row, int col) {
    Flush();
    if (od_control.caller_avatar) {
      const char move[] = {22, 8, static_cast<char>(row), static_cast<char>(col)};
      od_disp(move, sizeof move, false);
    } else {
      char move[24];
      int len = std::snprintf(move, sizeof move, "\x1b[%d;%dH", row, col);
      if (len > 0 && len < static_cast<int>(sizeof move)) od_disp(move, len, false);
    }
  }

  void Send(uint8_t ch, uint8_t attr) {
    if (!attribute_set_ || attr != attribute_) {
      Flush();
      od_set_attrib(attr);
      attribute_ = attr;
      attribute_set_ = true;
    }
    run_[length_++] = static_cast<char>(CellByteForCaller(ch));
    if (length_ == static_cast<int>(run_.size())) Flush();
  }

 private:
  void Flush() {
    if (length_ > 0) DisplayToCaller(run_.data(), static_cast<size_t>(length_), CallerBytes::kCells);
    length_ = 0;
  }

  std::array<char, LocalScreen::kColumns> run_{};
  int length_ = 0;
  uint8_t attribute_ = 0;
  bool attribute_set_ = false;
};

// Sends what changed in one row; the gaps between changes are either
// re-sent or jumped over with a cursor move, whichever is shorter.
void UpdateRow(CellSender& sender, int row, int left, int width, const uint8_t* before, const uint8_t* after) {
  const int threshold = MoveThreshold();
  bool sent_any = false;
  int p = 0;
  while (true) {
    int i = p;
    while (i < width && LookTheSame(after + i * kCellBytes, before + i * kCellBytes)) ++i;
    if (i == width) return;
    if (!sent_any || i - p > threshold) {
      sender.MoveTo(row, left + i);
      p = i;
    }
    for (; p <= i; ++p) sender.Send(after[p * kCellBytes], after[p * kCellBytes + 1]);
    sent_any = true;
  }
}

}  // namespace

KeepPuttextCursor::KeepPuttextCursor() : was_restoring_(restore_cursor) { restore_cursor = false; }
KeepPuttextCursor::~KeepPuttextCursor() { restore_cursor = was_restoring_; }

PuttextEndsWith::PuttextEndsWith(int row, int column, uint8_t attribute) {
  puttext_end = PuttextEnd{true, row, column, attribute};
}
PuttextEndsWith::~PuttextEndsWith() { puttext_end = PuttextEnd{}; }

uint8_t CellByteForCaller(uint8_t ch) {
  if (od_control.caller_utf8 != 0) return ch;
  return ShownCellByte(ch, od_control.caller_avatar != 0);
}

bool CallerHasGraphics() { return od_control.caller_ansi != 0 || od_control.caller_avatar != 0; }

}  // namespace door

int od_gettext(int left, int top, int right, int bottom, void* block) {
  door::EnsureStarted();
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
  door::EnsureStarted();
  if (!door::FitsWindow(left, top, right, bottom) || top > bottom || left > right || block == nullptr) {
    od_control.last_error = kErrParameter;
    return 0;
  }
  if (!door::CallerHasGraphics()) {
    od_control.last_error = kErrNoGraphics;
    return 0;
  }
  door::LocalScreen& local = door::screen();
  const door::PuttextEnd end = door::TakePuttextEnd(local);
  const door::Rect rect = door::OnScreen(left, top, right, bottom);
  const auto* cells = static_cast<const uint8_t*>(block);
  const bool remote = od_control.caller_bps != 0;

  // The block never exceeds the screen, so the copy of what it covers fits here.
  std::array<uint8_t, door::kMaxBlockBytes> before;
  if (remote) local.GetBlock(rect, before.data());
  local.PutBlock(rect, cells);

  if (remote) {
    const int width = right - left + 1;
    const int row_bytes = width * door::kCellBytes;
    door::CellSender sender;
    for (int row = top; row <= bottom; ++row) {
      const int offset = (row - top) * row_bytes;
      door::UpdateRow(sender, row, left, width, before.data() + offset, cells + offset);
    }
  }
  if (door::restore_cursor || end.given) od_set_cursor(end.row, end.column);
  od_set_attrib(end.attribute);
  return 1;
}
