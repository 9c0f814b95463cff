// Mirroring the local screen to the sysop's terminal: changed cells only, CP437 as UTF-8.
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "door/drivers/console.h"
#include "door/drivers/cp437.h"
#include "door/drivers/pc_colours.h"
#include "door/drivers/terminal_mode.h"

namespace door {
namespace {

// Attributes reset, autowrap off (writing the last cell must not scroll),
// cursor home, screen cleared.
constexpr std::string_view kStartBytes = "\x1b[0m\x1b[?7l\x1b[H\x1b[2J";
// Attributes reset, cursor shown, autowrap on, cursor on the last row and
// one line down, so what follows starts below the picture.
constexpr std::string_view kFinishBytes = "\x1b[0m\x1b[?25h\x1b[?7h\x1b[25;1H\r\n";
constexpr std::string_view kShowCursor = "\x1b[?25h";
constexpr std::string_view kHideCursor = "\x1b[?25l";

// How long one write may wait for a terminal that cannot take more.
constexpr int kWriteWaitMs = 100;
constexpr int kMaxWriteWaits = 20;

}  // namespace

ConsoleMirror::ConsoleMirror(int out_fd) : fd_(out_fd) {}

void ConsoleMirror::Refresh(const LocalScreen& screen) {
  unsigned resumes = TerminalResumeCount();
  if (resumes != resume_count_) {
    resume_count_ = resumes;
    valid_ = false;  // the shell drew on the terminal while we were stopped
  }
  if (valid_ && screen.Version() == version_) return;
  failed_ = false;
  // Every cell with bit 7 changes its look when iCE colours come or go.
  bool all = !valid_;
  if (screen.IceColours() != ice_colours_) {
    ice_colours_ = screen.IceColours();
    all = true;
  }
  if (all) {
    Emit(kStartBytes);
    term_row_ = term_col_ = 1;
    term_attr_ = -1;  // the terminal's default colours need not be attribute 7
    row_unknown_.fill(false);
  } else {
    ScrollLikeTheScreen(screen);
  }
  scrolled_rows_ = screen.ScrolledRows();
  DrawCells(screen, all);
  PlaceCursor(screen, all);
  FlushOutput();
  version_ = screen.Version();
  valid_ = !failed_;
  drawn_ = true;
}

void ConsoleMirror::Invalidate() { valid_ = false; }

void ConsoleMirror::Finish() {
  if (!drawn_) return;
  failed_ = false;
  Emit(kFinishBytes);
  FlushOutput();
  drawn_ = false;
  valid_ = false;
}

// The rows that scrolled are moved on the terminal by line feeds at the
// bottom of a scrolling region of the window's rows; the region is then
// reset (which homes the cursor on some terminals: its place is forgotten).
void ConsoleMirror::ScrollLikeTheScreen(const LocalScreen& screen) {
  const uint64_t scrolled = screen.ScrolledRows() - scrolled_rows_;
  const Rect w = screen.LastScrollWindow();
  const int height = w.bottom - w.top + 1;
  if (scrolled == 0 || scrolled >= static_cast<uint64_t>(height) || w.left != 1 || w.right != LocalScreen::kColumns ||
      w.top < 1 || w.bottom > LocalScreen::kRows) {
    return;
  }
  const int n = static_cast<int>(scrolled);
  char region[48];
  int len = std::snprintf(region, sizeof region, "[%d;%dr[%d;1H", w.top, w.bottom, w.bottom);
  Emit(std::string_view(region, static_cast<size_t>(len)));
  for (int k = 0; k < n; ++k) Emit("\n");
  Emit("\x1b[r");
  term_row_ = term_col_ = 0;
  const auto width = static_cast<size_t>(LocalScreen::kColumns);
  for (int row = w.top; row + n <= w.bottom; ++row) {
    const size_t to = static_cast<size_t>(row - 1) * width;
    const size_t from = static_cast<size_t>(row + n - 1) * width;
    std::copy_n(shown_.begin() + static_cast<ptrdiff_t>(from), width, shown_.begin() + static_cast<ptrdiff_t>(to));
    row_unknown_[static_cast<size_t>(row - 1)] = row_unknown_[static_cast<size_t>(row + n - 1)];
  }
  for (int row = w.bottom - n + 1; row <= w.bottom; ++row) row_unknown_[static_cast<size_t>(row - 1)] = true;
}

void ConsoleMirror::DrawCells(const LocalScreen& screen, bool all) {
  for (int row = 1; row <= LocalScreen::kRows; ++row) {
    const bool whole_row = all || row_unknown_[static_cast<size_t>(row - 1)];
    for (int col = 1; col <= LocalScreen::kColumns; ++col) {
      if (failed_) return;
      Cell cell = screen.At(row, col);
      Cell& shown = shown_[static_cast<size_t>((row - 1) * LocalScreen::kColumns + (col - 1))];
      if (!whole_row && shown == cell) continue;
      MoveTo(row, col);
      SetAttribute(cell.attr);
      Emit(Cp437ToUtf8(cell.ch));
      shown = cell;
      if (col == LocalScreen::kColumns) {
        term_row_ = term_col_ = 0;  // terminals differ on where the cursor stands now
      } else {
        ++term_col_;
      }
    }
    row_unknown_[static_cast<size_t>(row - 1)] = false;
  }
}

void ConsoleMirror::PlaceCursor(const LocalScreen& screen, bool force) {
  MoveTo(screen.ScreenRow(), screen.ScreenColumn());
  bool visible = screen.CursorVisible();
  if (force || visible != term_cursor_visible_) Emit(visible ? kShowCursor : kHideCursor);
  term_cursor_visible_ = visible;
}

void ConsoleMirror::MoveTo(int row, int col) {
  if (row == term_row_ && col == term_col_) return;
  char move[24];
  int n = std::snprintf(move, sizeof move, "\x1b[%d;%dH", row, col);
  Emit(std::string_view(move, static_cast<size_t>(n)));
  term_row_ = row;
  term_col_ = col;
}

void ConsoleMirror::SetAttribute(uint8_t attr) {
  if (term_attr_ == attr) return;
  int fg = AnsiColourOfPc(attr) + ((attr & 0x08) != 0 ? 90 : 30);
  const bool flagged = (attr & 0x80) != 0;
  // iCE colours show bit 7 as a bright background (SGR 100-107), not as blinking.
  int bg = AnsiColourOfPc(attr >> 4u) + (flagged && ice_colours_ ? 100 : 40);
  const char* blink = flagged && !ice_colours_ ? "5;" : "";
  char sgr[24];
  int n = std::snprintf(sgr, sizeof sgr, "\x1b[0;%s%d;%dm", blink, fg, bg);
  Emit(std::string_view(sgr, static_cast<size_t>(n)));
  term_attr_ = attr;
}

void ConsoleMirror::Emit(std::string_view bytes) {
  while (!bytes.empty() && !failed_) {
    size_t n = std::min(bytes.size(), out_.size() - out_len_);
    std::memcpy(out_.data() + out_len_, bytes.data(), n);
    out_len_ += n;
    bytes.remove_prefix(n);
    if (out_len_ == out_.size()) FlushOutput();
  }
}

// Writes the buffer out. The console is local, so waiting a little for a
// terminal that is busy is fine; one that takes nothing for a while loses
// the output and gets a full redraw next time.
void ConsoleMirror::FlushOutput() {
  size_t done = 0;
  int waits = 0;
  while (done < out_len_ && !failed_) {
    ssize_t n = write(fd_, out_.data() + done, out_len_ - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && waits < kMaxWriteWaits) {
      ++waits;
      pollfd p{fd_, POLLOUT, 0};
      if (poll(&p, 1, kWriteWaitMs) <= 0) failed_ = true;
    } else {
      failed_ = true;
    }
  }
  out_len_ = 0;
  if (failed_) valid_ = false;
}

}  // namespace door
