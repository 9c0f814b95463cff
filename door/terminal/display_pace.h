// Replaying a file display at the pace of a modem: at N bits a second a byte
// costs 10/N seconds (8 data bits, a start and a stop bit). The display sends
// a piece, or a cut of one, only once the clock has reached the moment the
// bytes before it would have taken; meanwhile it waits through the
// supervisor, so the call is watched as in any other wait.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "door/terminal/display_pieces.h"

namespace door {

// The pace of one display, taken from the setting in force when it starts.
class DisplayPace {
 public:
  // Displays wake at least this often while paced, so cuts are sent at
  // about this interval: smooth to the eye, few writes.
  static constexpr int64_t kSliceMillis = 50;
  // Behind the clock by more than this (a pause, a chat, a shell), the
  // schedule starts again from now rather than sending the lost time at once.
  static constexpr int64_t kCatchUpMillis = 200;

  // whole_pieces: pieces are paced as they are, never cut (a RIP file, whose
  // text companion keeps pace with it piece by piece).
  explicit DisplayPace(bool whole_pieces);
  ~DisplayPace();
  DisplayPace(const DisplayPace&) = delete;
  DisplayPace& operator=(const DisplayPace&) = delete;

  // True when the display may not go on yet: one supervised wait has been
  // made (the display then supervises and looks at its keys again), or one
  // of the pace's stop keys is waiting in the key buffer and a stop request
  // has been noted. False at once when not paced.
  bool Hold() { return bps_ != 0 && HoldPaced(); }
  // The next piece to show, taken from reader: the piece itself, or while
  // paced the next cut of it, charged to the schedule. False at the end.
  bool Next(PieceReader& reader, std::string_view* piece) {
    return bps_ == 0 ? reader.Next(piece) : NextCut(reader, piece);
  }

  // Bytes the cut of a paced display holds at bps.
  static size_t CutBytes(uint32_t bps);

 private:
  // Hold and Next of a paced display.
  bool HoldPaced();
  bool NextCut(PieceReader& reader, std::string_view* piece);
  // The clock millisecond from which the next byte may go.
  int64_t Due() const;

  uint32_t bps_ = 0;
  bool line_idle_ = false;  // what was queued before the display has gone
  size_t cut_ = PieceReader::kPieceBytes;
  int64_t origin_ms_ = 0;   // when the schedule (re)started: once the line was idle
  uint64_t charged_ = 0;    // bytes sent since origin_ms_
  std::string_view rest_;   // what is left of the current piece
};

// True while a paced display is in progress.
bool PacedDisplayRunning();

}  // namespace door
