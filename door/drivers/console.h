// The sysop's terminal: the local screen shown on it (code page 437 as UTF-8,
// only changed cells redrawn) and its keys read in raw mode and turned into
// BIOS key codes. The terminal mode is restored on every exit path.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "door/drivers/clock.h"
#include "door/drivers/key_decoder.h"
#include "door/drivers/keyboard.h"
#include "door/drivers/local_screen.h"

namespace door {

// Shows a LocalScreen on a terminal, redrawing only what changed since the
// last Refresh(). Never lets the terminal scroll: autowrap is off while the
// picture is shown.
class ConsoleMirror {
 public:
  explicit ConsoleMirror(int out_fd);
  ConsoleMirror(const ConsoleMirror&) = delete;
  ConsoleMirror& operator=(const ConsoleMirror&) = delete;

  // Brings the terminal up to date with the screen (no-op when nothing changed).
  void Refresh(const LocalScreen& screen);
  // Forgets what the terminal shows, so the next Refresh redraws everything.
  void Invalidate();
  // Leaves the terminal in a sane state: attributes reset, cursor shown,
  // autowrap back on, cursor below the picture. The next Refresh redraws all.
  void Finish();

 private:
  static constexpr size_t kCells = LocalScreen::kColumns * LocalScreen::kRows;

  // Scrolls the terminal as the screen scrolled since the last Refresh, when
  // it moved whole rows, so the rows that moved need not be drawn again.
  void ScrollLikeTheScreen(const LocalScreen& screen);
  void DrawCells(const LocalScreen& screen, bool all);
  void PlaceCursor(const LocalScreen& screen, bool force);
  void MoveTo(int row, int col);
  void SetAttribute(uint8_t attr);
  void Emit(std::string_view bytes);
  void FlushOutput();

  int fd_;
  bool valid_ = false;   // shown_ and the terminal state below are known
  bool drawn_ = false;   // something was drawn since the last Finish
  bool failed_ = false;  // output was lost during this Refresh
  uint64_t version_ = 0;
  unsigned resume_count_ = 0;
  std::array<Cell, kCells> shown_{};
  // Rows whose cells on the terminal are not known (scrolled in), drawn whole.
  std::array<bool, LocalScreen::kRows> row_unknown_{};
  uint64_t scrolled_rows_ = 0;  // the screen's scroll count last shown
  int term_row_ = 0, term_col_ = 0;  // 0: position unknown
  int term_attr_ = -1;               // -1: unknown
  bool ice_colours_ = false;         // the screen's iCE switch as last drawn
  bool term_cursor_visible_ = true;
  std::array<char, 4096> out_{};
  size_t out_len_ = 0;
};

// The keyboard of a terminal in raw mode. The descriptor is non-blocking
// while the keyboard exists; its flags are restored on destruction. End of
// file or a read error (the terminal hung up) ends the keyboard.
class TerminalKeyboard final : public Keyboard {
 public:
  TerminalKeyboard(int in_fd, Clock* clock);
  ~TerminalKeyboard() override;
  TerminalKeyboard(const TerminalKeyboard&) = delete;
  TerminalKeyboard& operator=(const TerminalKeyboard&) = delete;

  bool KeyWaiting() override;
  uint16_t ReadKey() override;
  int PollFd() const override { return closed_ ? -1 : fd_; }
  int64_t DeadlineMillis() const override { return decoder_.Deadline(); }

 private:
  void ReadAvailable(int64_t now_ms);

  int fd_;
  Clock* clock_;
  int saved_flags_ = -1;
  bool closed_ = false;
  KeyDecoder decoder_;
};

// Puts a terminal in raw mode (no echo, no line editing, no signal keys, no
// CR/NL translation on input) and restores it by RestoreTerminalMode(), at
// exit, and on fatal signals (SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGSEGV,
// SIGBUS, SIGFPE, SIGILL, SIGABRT), which then end the process as they would
// have. SIGTSTP restores the mode while stopped; it is raw again on continue.
// Only one terminal at a time is handled. False when fd is not a terminal.
bool EnterRawMode(int fd);
// Restores the terminal mode saved by EnterRawMode; harmless when none.
void RestoreTerminalMode();

// Opens the sysop's console: the named tty, or the controlling terminal
// (standard input and output) when name is empty and they are terminals.
// Returns false when there is none.
struct ConsoleFds {
  int in_fd = -1;
  int out_fd = -1;
};
bool OpenConsole(const char* name, ConsoleFds* fds);
// Closes what OpenConsole opened (standard input and output stay open).
void CloseConsole(ConsoleFds* fds);

}  // namespace door
