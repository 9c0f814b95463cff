// The sysop's notice box while a RIP file without a text companion is shown.
#include "door/terminal/notice_box.h"

#include <algorithm>
#include <cctype>
#include <new>

namespace door {

namespace {

// Code page 437 frame: double vertical, single horizontal lines.
constexpr uint8_t kTopLeft = 214, kHorizontal = 196, kTopRight = 183;
constexpr uint8_t kVertical = 186, kBottomLeft = 211, kBottomRight = 189;
// "┤ Sending RIP File ├" in code page 437.
constexpr std::string_view kTitle = "\xB4 Sending RIP File \xC3";
// The title has 20 characters; width 23 leaves 22 cells between the corners, so a line cell shows
// on each side of it.
constexpr int kMinWidth = 23;

}  // namespace

std::string NoticeBox::TextFor(std::string_view name, bool add_extension) {
  std::string text(name);
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // The extension is added before the cut, so it survives in a long name. An 80 character result
  // loses its first 4, and the dots then cover 3 more.
  if (add_extension) text += ".RIP";
  if (text.size() > kMaxText) {
    text.erase(0, text.size() - kMaxText);
    text.replace(0, 3, "...");
  }
  return text;
}

bool NoticeBox::Show(LocalScreen& screen, std::string_view text) {
  // A box already shown is taken down first; otherwise its own cells would be saved as the
  // background.
  Remove();
  if (text.size() > kMaxText) text = text.substr(text.size() - kMaxText);
  int length = static_cast<int>(text.size());
  // Width is the distance between the side columns, so the box covers one column more. A text of
  // 76 gives 79 and columns 1 to 80; one of 10 gives the minimum 23 and columns 29 to 52.
  int width = std::max(length + 3, kMinWidth);
  int left = 40 - width / 2;
  Rect area{left, kTop, left + width, kBottom};
  size_t cells = static_cast<size_t>(area.right - area.left + 1) * static_cast<size_t>(kBottom - kTop + 1);
  // Two bytes a cell: 24 columns by 5 rows take 240 bytes.
  covered_.reset(new (std::nothrow) uint8_t[cells * 2]);
  if (!covered_) return false;

  // Set only once the memory is there, as a non-null screen_ is what marks the box as shown. The
  // pointer is kept until Remove, so the screen must outlive the shown box.
  screen_ = &screen;
  area_ = area;
  screen.GetBlock(area_, covered_.get());
  window_ = screen.Window();
  row_ = screen.Row();
  col_ = screen.Column();
  attr_ = screen.Attribute();
  cursor_visible_ = screen.CursorVisible();
  screen.SetCursorVisible(false);

  auto put = [&](int row, int col, uint8_t ch) { screen.Set(row, col, Cell{ch, kAttribute}); };
  for (int row = area_.top; row <= area_.bottom; ++row) {
    bool edge = row == area_.top || row == area_.bottom;
    for (int col = area_.left + 1; col < area_.right; ++col) put(row, col, edge ? kHorizontal : ' ');
  }
  put(area_.top, area_.left, kTopLeft);
  put(area_.top, area_.right, kTopRight);
  put(area_.bottom, area_.left, kBottomLeft);
  put(area_.bottom, area_.right, kBottomRight);
  for (int row = area_.top + 1; row < area_.bottom; ++row) {
    put(row, area_.left, kVertical);
    put(row, area_.right, kVertical);
  }
  // The title centred on the top edge, any odd space to its right.
  int inside = area_.right - area_.left - 1;
  int title_col = area_.left + 1 + (inside - static_cast<int>(kTitle.size())) / 2;
  for (size_t i = 0; i < kTitle.size(); ++i) put(area_.top, title_col + static_cast<int>(i), static_cast<uint8_t>(kTitle[i]));
  // A text of 76 runs from column 3 to 78, leaving one blank inside each side line.
  int text_col = 40 - (length - 1) / 2;
  for (int i = 0; i < length; ++i) put(12, text_col + i, static_cast<uint8_t>(text[static_cast<size_t>(i)]));
  return true;
}

void NoticeBox::Remove() {
  // Makes repeated calls harmless, including those from Show and the destructor when no box is up.
  if (screen_ == nullptr) return;
  LocalScreen& screen = *screen_;
  screen.PutBlock(area_, covered_.get());
  screen.SetWindow(window_.left, window_.top, window_.right, window_.bottom);
  screen.SetCursor(row_, col_);
  screen.SetAttribute(attr_);
  screen.SetCursorVisible(cursor_visible_);
  covered_.reset();
  screen_ = nullptr;
}

}  // namespace door
