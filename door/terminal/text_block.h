// What the window and screen-image code share about cell blocks.
#pragma once

namespace door {

// While one of these lives, od_puttext leaves the cursor where its redraw
// ended instead of putting it back (the screen restore places it itself).
class KeepPuttextCursor {
 public:
  KeepPuttextCursor();
  ~KeepPuttextCursor();
  KeepPuttextCursor(const KeepPuttextCursor&) = delete;
  KeepPuttextCursor& operator=(const KeepPuttextCursor&) = delete;

 private:
  bool was_restoring_;
};

// True when the caller's terminal takes ANSI or AVATAR control sequences.
bool CallerHasGraphics();

}  // namespace door
