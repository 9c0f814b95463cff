// Pop-up windows: a framed rectangle drawn over the screen, with what it
// covered kept in its record so removing it puts the screen back.
#include <cstring>
#include <new>

#include "door/drivers/drivers.h"
#include "door/terminal/od_terminal.h"
#include "door/terminal/supervisor_link.h"
#include "door/terminal/text_block.h"

namespace {

// Record layout: left, top, right, bottom, then the covered cells, then the
// cursor row and column and the attribute from before the window was drawn.
constexpr int kHeaderBytes = 4;
constexpr int kTrailerBytes = 3;

size_t CellBytes(int left, int top, int right, int bottom) {
  return 2 * static_cast<size_t>((right - left + 1) * (bottom - top + 1));
}

struct Frame {
  uint8_t top_left, top, top_right, left, bottom_left, bottom_right, bottom, right;
};

// The frame characters; the last two default to the top and left lines.
Frame FrameChars() {
  const unsigned char* box = od_control.box_chars;
  return Frame{box[0], box[1], box[2], box[3], box[4], box[5],
               box[6] != 0 ? box[6] : box[1], box[7] != 0 ? box[7] : box[3]};
}

void Show(uint8_t ch) { od_putch(ch); }

void ShowRun(uint8_t ch, int count) { od_repeat(static_cast<char>(ch), static_cast<uint8_t>(count)); }

void DrawTopEdge(const Frame& f, int left, int top, int width, const char* title, int title_length,
                 uint8_t border_attr, uint8_t title_attr) {
  od_set_cursor(top, left);
  od_set_attrib(border_attr);
  Show(f.top_left);
  if (title_length > 0) {
    // The odd space left over goes to the right of the title.
    int before = (width - title_length - 2) / 2;
    ShowRun(f.top, before);
    od_set_attrib(title_attr);
    Show(' ');
    od_disp(title, title_length, true);
    Show(' ');
    od_set_attrib(border_attr);
    ShowRun(f.top, width - before - title_length - 2);
  } else {
    ShowRun(f.top, width);
  }
  Show(f.top_right);
}

// AVATAR: one block-clear command paints the whole inside, on the caller's
// screen and, through the local emulator, on the local one.
void DrawAvatarInside(const Frame& f, int left, int top, int right, int bottom, uint8_t border_attr,
                      uint8_t inside_attr) {
  const int width = right - left - 1;
  const int rows = bottom - top - 1;
  od_set_cursor(top + 1, left);
  Show(f.left);
  const char clear_area[] = {22, 12, static_cast<char>(inside_attr), static_cast<char>(rows),
                             static_cast<char>(width)};
  od_emulate(clear_area, sizeof clear_area);
  od_set_attrib(border_attr);
  od_set_cursor(top + 1, right);
  Show(f.right);
  for (int row = top + 2; row < bottom; ++row) {
    od_set_cursor(row, left);
    Show(f.left);
    od_set_cursor(row, right);
    Show(f.right);
  }
}

void DrawAnsiInside(const Frame& f, int left, int top, int right, int bottom, uint8_t border_attr,
                    uint8_t inside_attr) {
  const int width = right - left - 1;
  for (int row = top + 1; row < bottom; ++row) {
    od_set_cursor(row, left);
    Show(f.left);
    od_set_attrib(inside_attr);
    ShowRun(' ', width);
    od_set_attrib(border_attr);
    Show(f.right);
  }
}

void DrawBottomEdge(const Frame& f, int left, int bottom, int width) {
  od_set_cursor(bottom, left);
  Show(f.bottom_left);
  ShowRun(f.bottom, width);
  // A corner in the screen's last cell must not scroll the local screen.
  door::LocalScreen& local = door::screen();
  const bool scrolling = local.Scrolling();
  local.SetScrolling(false);
  Show(f.bottom_right);
  local.SetScrolling(scrolling);
}

int TitleLength(const char* title, int width) {
  if (title == nullptr || width <= 4) return 0;
  size_t length = std::strlen(title);
  size_t room = static_cast<size_t>(width - 4);
  return static_cast<int>(length < room ? length : room);
}

}  // namespace

void* od_window_create(int left, int top, int right, int bottom, const char* title, uint8_t border_attr,
                       uint8_t title_attr, uint8_t inside_attr, int /*flags*/) {
  door::EnsureStarted();
  if (!door::CallerHasGraphics()) {
    od_control.last_error = kErrNoGraphics;
    return nullptr;
  }
  if (left < 1 || top < 1 || right > door::LocalScreen::kColumns || bottom > door::LocalScreen::kRows ||
      right - left < 2 || bottom - top < 2) {
    od_control.last_error = kErrParameter;
    return nullptr;
  }
  const size_t cell_bytes = CellBytes(left, top, right, bottom);
  auto* record = new (std::nothrow) uint8_t[kHeaderBytes + cell_bytes + kTrailerBytes];
  if (record == nullptr) {
    od_control.last_error = kErrNoMemory;
    return nullptr;
  }
  if (!od_gettext(left, top, right, bottom, record + kHeaderBytes)) {
    delete[] record;
    return nullptr;
  }
  record[0] = static_cast<uint8_t>(left);
  record[1] = static_cast<uint8_t>(top);
  record[2] = static_cast<uint8_t>(right);
  record[3] = static_cast<uint8_t>(bottom);
  const door::LocalScreen& local = door::screen();
  uint8_t* before = record + kHeaderBytes + cell_bytes;
  before[0] = static_cast<uint8_t>(local.Row());
  before[1] = static_cast<uint8_t>(local.Column());
  before[2] = local.Attribute();

  const Frame frame = FrameChars();
  const int width = right - left - 1;
  DrawTopEdge(frame, left, top, width, title, TitleLength(title, width), border_attr, title_attr);
  if (od_control.caller_avatar) {
    DrawAvatarInside(frame, left, top, right, bottom, border_attr, inside_attr);
  } else {
    DrawAnsiInside(frame, left, top, right, bottom, border_attr, inside_attr);
  }
  DrawBottomEdge(frame, left, bottom, width);
  return record;
}

int od_window_remove(void* window) {
  door::EnsureStarted();
  if (window == nullptr) return 0;
  auto* record = static_cast<uint8_t*>(window);
  const uint8_t* before = record + kHeaderBytes + CellBytes(record[0], record[1], record[2], record[3]);
  int restored = 0;
  {
    // The caller's terminal is left as it was before the window: cursor and
    // colours, so nothing painted next takes the window's.
    door::PuttextEndsWith end(before[0], before[1], before[2]);
    restored = od_puttext(record[0], record[1], record[2], record[3], record + kHeaderBytes);
  }
  delete[] record;
  return restored ? 1 : 0;
}
