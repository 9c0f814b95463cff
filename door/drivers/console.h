// The sysop's terminal: the local screen shown on it (code page 437 as UTF-8,
// only changed cells redrawn) and its keys read in raw mode and turned into
// BIOS key codes. The terminal mode is restored on every exit path.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "door/drivers/clock.h"
#include "door/drivers/keyboard.h"
#include "door/drivers/local_screen.h"

namespace door {

// Shows a LocalScreen on a terminal, redrawing only what changed since the
// last Refresh().
class ConsoleMirror {
 public:
  explicit ConsoleMirror(int out_fd);
  // Brings the terminal up to date with the screen (no-op when nothing changed).
  void Refresh(const LocalScreen& screen);
  // Forgets what the terminal shows, so the next Refresh redraws everything.
  void Invalidate();
  // Leaves the terminal in a sane state: attributes reset, cursor shown,
  // cursor below the picture.
  void Finish();

 private:
  int fd_;
  bool valid_ = false;
  uint64_t version_ = ~0ULL;
  std::array<Cell, LocalScreen::kColumns * LocalScreen::kRows> shown_{};
  int shown_row_ = -1, shown_col_ = -1;
  bool shown_cursor_ = true;
};

// Translation of terminal input bytes to BIOS key codes, kept apart from the
// descriptor so it can be tested and fuzzed alone.
class KeyDecoder {
 public:
  // Feeds one byte read at time now_ms.
  void Feed(uint8_t byte, int64_t now_ms);
  // True when a decoded key is ready (a lone ESC counts after kEscDelayMs).
  bool Ready(int64_t now_ms);
  uint16_t Take();
  // When Ready() must be asked again for a pending ESC; -1 when none.
  int64_t Deadline() const;
  static constexpr int64_t kEscDelayMs = 50;

 private:
  void Flush();  // pending bytes that form no known sequence become plain keys
  std::deque<uint16_t> keys_;
  uint8_t pending_[16] = {};
  size_t pending_len_ = 0;
  int64_t esc_time_ = -1;
};

// The keyboard of a terminal in raw mode.
class TerminalKeyboard final : public Keyboard {
 public:
  TerminalKeyboard(int in_fd, Clock* clock);
  bool KeyWaiting() override;
  uint16_t ReadKey() override;
  int PollFd() const override { return fd_; }
  int64_t DeadlineMillis() const override { return decoder_.Deadline(); }

 private:
  int fd_;
  Clock* clock_;
  KeyDecoder decoder_;
};

// Puts a terminal in raw mode and restores it on destruction, at exit and on
// fatal signals (SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGSEGV, SIGABRT ...).
// Only one terminal at a time is handled.
bool EnterRawMode(int fd);
void RestoreTerminalMode();

// Opens the sysop's console: the named tty, or the controlling terminal
// (standard input and output) when name is empty and they are terminals.
// Returns false when there is none.
struct ConsoleFds {
  int in_fd = -1;
  int out_fd = -1;
};
bool OpenConsole(const char* name, ConsoleFds* fds);

}  // namespace door
