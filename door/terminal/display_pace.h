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
#include "door/terminal/utf8_output.h"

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

  // For output that is no file: whether the next cut may go now.
  enum class Step {
    kGo,       // it may
    kWaited,   // one supervised wait was made
    kStopKey,  // one of the pace's stop keys is waiting in the key buffer
  };
  Step Ready() { return bps_ == 0 ? Step::kGo : ReadyPaced(); }
  bool Paced() const { return bps_ != 0; }
  // The next cut of bytes, charged to the schedule and taken from them.
  std::string_view TakeCut(std::string_view* bytes);

 private:
  Step ReadyPaced();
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

// While one lives, what the door sends its caller (SendToCaller) goes at the
// display pace in force when it began, in cuts as a paced file does: a
// redraw built from the door's own model of the screen, replayed like the
// file it stands for. A stop key ends only the pacing: the rest goes at once,
// so the caller's screen still becomes what the door drew, and the key stays
// for whoever reads keys next.
class PacedSending {
 public:
  PacedSending();
  ~PacedSending();
  PacedSending(const PacedSending&) = delete;
  PacedSending& operator=(const PacedSending&) = delete;

  // Sends the bytes at the pace, each cut by send; false, nothing sent, when
  // no paced sending is in force or it is already sending (what a supervisor
  // pass inside its waits sends goes at once).
  using Sender = void (*)(const void* data, size_t n, CallerBytes kind);
  static bool Send(const void* data, size_t n, CallerBytes kind, Sender send);
  // A quick look for the send path: whether one lives at all.
  static bool InForce() { return innermost_ != nullptr; }

 private:
  static inline PacedSending* innermost_ = nullptr;
  DisplayPace pace_;
  PacedSending* outer_;
  bool sending_ = false;
  bool stopped_ = false;  // a stop key ended the pacing
};

}  // namespace door
