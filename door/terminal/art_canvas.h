// A piece of art drawn whole into a grid of its own, as wide as the piece's
// rows (its first 1,024 columns kept) and up to 2,000 rows tall, and the
// caller's screen brought to any 80-column part of it with only what differs
// sent.
#pragma once

#include <algorithm>
#include <memory>
#include <string_view>

#include "door/drivers/local_screen.h"
#include "door/terminal/emulator.h"

namespace door {

// The canvas cell at the top left of what the caller's rows show.
struct CanvasView {
  int top = 1;
  int left = 1;
  bool operator==(const CanvasView&) const = default;
};

class ArtCanvas {
 public:
  static constexpr int kMostRows = 2000;
  static constexpr int kMostColumns = 1024;
  static constexpr int kViewColumns = LocalScreen::kColumns;

  // Draws the art of the file, up to the Ctrl-Z before a SAUCE record, into
  // a grid columns wide (at least 80), as the local emulator draws it for a
  // terminal of that width that never scrolls. A wider piece keeps its first
  // kMostColumns columns, its rows still wrapping at its own width; a taller
  // one its first kMostRows rows (fewer for a piece so wide that the grid
  // would outgrow LocalScreen::kMaxCells). False when the file cannot be
  // opened.
  bool Load(const char* path, int columns);
  // The same for art in memory.
  void Draw(std::string_view art, int columns);

  // The columns kept: the piece's width, at most kMostColumns.
  int Columns() const { return grid_ ? std::min(grid_->Columns(), kMostColumns) : kViewColumns; }
  // The rows the piece takes: to its last row with anything on it, or to
  // the row its last line feed left, at least 1.
  int Rows() const { return rows_; }
  // The lowest row the cursor reached while drawing (one past the rows kept
  // when the piece went on past the canvas).
  int DeepestRow() const { return deepest_; }
  // A cell; blank in attribute 7 outside the piece.
  Cell At(int row, int col) const;

 private:
  // A new grid and its emulator, ready to draw.
  Emulator Start(int columns);
  // True while drawing may go on.
  bool DrawPiece(Emulator& emulator, std::string_view piece);
  void Finish();

  std::unique_ptr<LocalScreen> grid_;
  int most_rows_ = kMostRows;  // the rows the grid keeps
  int rows_ = 1;
  int deepest_ = 1;
};

// What a raw display of the piece left on a screen of screen_rows rows: the
// view of the rows it scrolled up to.
CanvasView ViewAfterDisplay(const ArtCanvas& canvas, int screen_rows);

// The view held within the piece: no row past its last shown above
// view_rows rows, no column past its last at the right.
CanvasView ClampView(const ArtCanvas& canvas, CanvasView view, int view_rows);

// What the door knows of the caller's rows before a redraw of the view.
enum class CallerRows {
  kKnown,    // they show what the local screen shows
  kUnknown,  // the caller's terminal laid them out itself (a raw showing)
};

// Brings the caller's rows 1..view_rows (80 columns) from showing `shown`
// to showing `wanted`, sending only the cells that differ from the local
// screen, with the window restore's rules. A move of fewer rows than the
// view has, at the same left column, first lets the terminal scroll the
// rows it keeps (ANSI delete and insert line, AVATAR scroll area). Rows
// the door cannot know are trusted in nothing: they are cleared on both
// screens, colours reset, and drawn whole. The rows below the view are left
// as they are; the cursor and attribute stay. While a display pace is set
// (od_set_display_pace) the bytes go at its speed.
void ShowCanvasView(const ArtCanvas& canvas, CanvasView shown, CanvasView wanted, int view_rows,
                    CallerRows caller_rows = CallerRows::kKnown);

}  // namespace door
