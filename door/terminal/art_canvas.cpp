// The viewer's canvas of a whole piece and the redraw of the part on screen.
#include "door/terminal/art_canvas.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>

#include "door/drivers/drivers.h"
#include "door/terminal/art_end.h"
#include "door/terminal/display_file.h"
#include "door/terminal/display_pace.h"
#include "door/terminal/display_pieces.h"
#include "door/terminal/emulator.h"
#include "door/terminal/od_terminal.h"
#include "door/terminal/text_block.h"

namespace door {

namespace {

constexpr int kCellBytes = 2;
constexpr Cell kBlank{' ', 0x07};

bool IsBlankCell(Cell cell) { return (cell.ch == ' ' || cell.ch == 0) && (cell.attr & 0x70) == 0; }

// The terminal's own scroll of the view's rows by lines (up: the rows move
// up, new ones come in at the bottom). ANSI deletes the rows that go and
// inserts blank ones where the new come in, in an order that brings the
// rows below the view back to where they were.
void ScrollViewRows(bool up, int lines, int view_rows) {
  std::array<char, 48> bytes{};
  int length = 0;
  if (od_control.caller_avatar != 0) {
    bytes = {22, static_cast<char>(up ? 10 : 11), static_cast<char>(lines), 1, 1, static_cast<char>(view_rows),
             static_cast<char>(ArtCanvas::kViewColumns)};
    length = 7;
  } else {
    // The first row of the view's bottom part that goes or makes room.
    const int gap = view_rows + 1 - lines;
    std::array<char, 12> count{};
    if (lines > 1) std::snprintf(count.data(), count.size(), "%d", lines);
    const char* n = count.data();
    length = up ? std::snprintf(bytes.data(), bytes.size(), "\x1b[1;1H\x1b[%sM\x1b[%d;1H\x1b[%sL", n, gap, n)
                : std::snprintf(bytes.data(), bytes.size(), "\x1b[%d;1H\x1b[%sM\x1b[1;1H\x1b[%sL", gap, n, n);
    if (length < 0 || length >= static_cast<int>(bytes.size())) return;
  }
  // Blank rows come in in the attribute in force: grey on black for both.
  od_set_attrib(0x07);
  od_emulate(bytes.data(), length);
}

}  // namespace

Emulator ArtCanvas::Start(int columns) {
  // Drawn at the piece's own width, so its rows wrap where they were made to;
  // only the columns kept are ever read.
  columns = std::clamp(columns, kViewColumns, LocalScreen::kMaxColumns);
  most_rows_ = std::min(kMostRows, LocalScreen::kMaxCells / columns - 1);
  // One row more than kept: what a taller piece draws past the end lands there.
  grid_ = std::make_unique<LocalScreen>(columns, most_rows_ + 1);
  grid_->SetScrolling(false);
  rows_ = deepest_ = 1;
  Emulator emulator(*grid_);
  emulator.Reset();
  emulator.SetAvatarTerminal(od_control.caller_avatar != 0);
  return emulator;
}

bool ArtCanvas::DrawPiece(Emulator& emulator, std::string_view piece) {
  emulator.Feed(piece.data(), piece.size());
  deepest_ = std::max(deepest_, grid_->Row());
  return deepest_ <= most_rows_;
}

void ArtCanvas::Finish() {
  int last = std::min(deepest_ - 1, most_rows_);
  for (int row = most_rows_; row > last; --row) {
    bool blank = true;
    for (int col = 1; col <= Columns() && blank; ++col) blank = IsBlankCell(grid_->At(row, col));
    if (!blank) {
      last = row;
      break;
    }
  }
  rows_ = std::max(last, 1);
}

bool ArtCanvas::Load(const char* path, int columns) {
  DisplayFiles files;
  if (path == nullptr || !OpenDisplayFiles(path, &files)) return false;
  Emulator emulator = Start(columns);
  emulator.SetAvatarFile(files.avatar);
  PieceReader reader(files.main.get(), ArtEndOfFile(fileno(files.main.get())), PieceReader::Cut::kAtLineEnd);
  std::string_view piece;
  while (reader.Next(&piece) && DrawPiece(emulator, piece)) {
  }
  Finish();
  return true;
}

void ArtCanvas::Draw(std::string_view art, int columns) {
  Emulator emulator = Start(columns);
  // Line by line, as a file is read, so the deepest row is seen at each line's end.
  while (!art.empty()) {
    const size_t end = std::min(art.find('\n'), art.size() - 1) + 1;
    if (!DrawPiece(emulator, art.substr(0, end))) break;
    art.remove_prefix(end);
  }
  Finish();
}

Cell ArtCanvas::At(int row, int col) const {
  if (!grid_ || row < 1 || row > most_rows_ || col < 1 || col > Columns()) return kBlank;
  return grid_->At(row, col);
}

CanvasView ViewAfterDisplay(const ArtCanvas& canvas, int screen_rows) {
  return CanvasView{1 + std::max(0, canvas.DeepestRow() - screen_rows), 1};
}

CanvasView ClampView(const ArtCanvas& canvas, CanvasView view, int view_rows) {
  const int last_top = std::max(1, canvas.Rows() - view_rows + 1);
  const int last_left = std::max(1, canvas.Columns() - ArtCanvas::kViewColumns + 1);
  return CanvasView{std::clamp(view.top, 1, last_top), std::clamp(view.left, 1, last_left)};
}

namespace {

// Blanks the view's rows on both screens in grey on black, from colours
// set afresh: what the caller's terminal showed there no longer counts.
void ClearViewRows(int view_rows) {
  od_control.current_attribute = -1;
  od_set_attrib(0x07);
  for (int row = 1; row <= view_rows; ++row) {
    od_set_cursor(row, 1);
    od_clr_line();
  }
}

}  // namespace

void ShowCanvasView(const ArtCanvas& canvas, CanvasView shown, CanvasView wanted, int view_rows,
                    CallerRows caller_rows) {
  if (!CallerHasGraphics()) return;
  LocalScreen& local = screen();
  view_rows = std::clamp(view_rows, 1, local.WindowRows());
  if (local.WindowColumns() < ArtCanvas::kViewColumns) return;
  const int cursor_row = local.Row();
  const int cursor_column = local.Column();
  const uint8_t attribute = local.Attribute();
  PacedSending paced;

  const bool known = caller_rows == CallerRows::kKnown;
  const int moved = wanted.top - shown.top;
  const bool scroll = known && moved != 0 && std::abs(moved) < view_rows && wanted.left == shown.left;
  if (scroll) ScrollViewRows(moved > 0, std::abs(moved), view_rows);
  if (!known) ClearViewRows(view_rows);
  std::array<uint8_t, LocalScreen::kColumns * LocalScreen::kRows * kCellBytes> block{};
  bool differs = false;
  uint8_t* out = block.data();
  for (int row = 1; row <= view_rows; ++row) {
    for (int col = 0; col < ArtCanvas::kViewColumns; ++col) {
      const Cell cell = canvas.At(wanted.top + row - 1, wanted.left + col);
      differs = differs || !(cell == local.At(local.Window().top + row - 1, local.Window().left + col));
      *out++ = cell.ch;
      *out++ = cell.attr;
    }
  }
  // A view already on screen costs nothing, not even a cursor move.
  if (known && !scroll && !differs) return;
  {
    KeepPuttextCursor keep;
    od_puttext(1, 1, ArtCanvas::kViewColumns, view_rows, block.data());
  }
  od_set_cursor(cursor_row, cursor_column);
  od_set_attrib(attribute);
}

}  // namespace door
