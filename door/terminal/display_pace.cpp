// The emulated modem speed of file displays.
#include "door/terminal/display_pace.h"

#include <algorithm>
#include <array>

#include "door/drivers/drivers.h"
#include "door/terminal/key_queue.h"
#include "door/terminal/od_terminal.h"
#include "door/terminal/supervisor_link.h"

namespace door {

namespace {

constexpr int64_t kBitsPerByte = 10;

struct PaceSetting {
  uint32_t bps = 0;
  std::array<char, 16> stop_keys{};  // the first stop_count of them
  size_t stop_count = 0;
};

PaceSetting& pace_setting() {
  static PaceSetting setting;
  return setting;
}

bool paced_display_running = false;

std::string_view StopKeys() {
  const PaceSetting& s = pace_setting();
  return {s.stop_keys.data(), s.stop_count};
}

// Pumps the caller's line; true while bytes queued before stay queued.
bool LineBusy() {
  if (od_control.caller_bps == 0 || drivers().line == nullptr) return false;
  line().Pump();
  return line().Pending() > 0 && line().Carrier();
}

}  // namespace

size_t DisplayPace::CutBytes(uint32_t bps) {
  const uint64_t per_slice = static_cast<uint64_t>(bps) * kSliceMillis / (kBitsPerByte * 1000);
  return static_cast<size_t>(std::clamp<uint64_t>(per_slice, 1, PieceReader::kPieceBytes));
}

DisplayPace::DisplayPace(bool whole_pieces) : bps_(pace_setting().bps) {
  if (bps_ == 0) return;
  cut_ = whole_pieces ? PieceReader::kPieceBytes : CutBytes(bps_);
  paced_display_running = true;
}

DisplayPace::~DisplayPace() {
  if (bps_ == 0) return;
  paced_display_running = false;
  if (line_idle_) NoteCallerWatching(false);
}

int64_t DisplayPace::Due() const {
  // Rounded up: no byte goes before its time.
  const uint64_t cost = (charged_ * kBitsPerByte * 1000 + bps_ - 1) / bps_;
  return origin_ms_ + static_cast<int64_t>(cost);
}

DisplayPace::Step DisplayPace::ReadyPaced() {
  if (!line_idle_) {
    // What was queued before the display (a cleared screen, a prompt) goes
    // out first: a stop then drops only the display's own bytes, and the
    // schedule starts on an idle line.
    if (LineBusy()) {
      WaitForInputUntil(clock().Millis() + kSliceMillis);
      return Step::kWaited;
    }
    line_idle_ = true;
    origin_ms_ = clock().Millis();
    // From here the caller watches the replay: to the supervisor that is
    // activity, and no time to write its texts into the art.
    NoteCallerWatching(true);
  }
  if (key_queue().HoldsAnyOf(StopKeys())) return Step::kStopKey;
  const int64_t now = clock().Millis();
  const int64_t due = Due();
  if (now >= due) {
    if (now - due > kCatchUpMillis) {
      origin_ms_ = now;
      charged_ = 0;
    }
    return Step::kGo;
  }
  WaitForInputUntil(due);
  return Step::kWaited;
}

bool DisplayPace::HoldPaced() {
  const Step step = ReadyPaced();
  if (step == Step::kStopKey) flow_requests().stop = true;
  return step != Step::kGo;
}

std::string_view DisplayPace::TakeCut(std::string_view* bytes) {
  const std::string_view cut = bytes->substr(0, cut_);
  bytes->remove_prefix(cut.size());
  charged_ += cut.size();
  return cut;
}

bool DisplayPace::NextCut(PieceReader& reader, std::string_view* piece) {
  if (rest_.empty() && !reader.Next(&rest_)) return false;
  *piece = rest_.substr(0, cut_);
  rest_.remove_prefix(piece->size());
  charged_ += piece->size();
  return true;
}

bool PacedDisplayRunning() { return paced_display_running; }

PacedSending::PacedSending() : pace_(false), outer_(innermost_) { innermost_ = this; }

PacedSending::~PacedSending() { innermost_ = outer_; }

bool PacedSending::Send(const void* data, size_t n, CallerBytes kind, Sender send) {
  PacedSending* self = innermost_;
  if (self == nullptr || self->sending_ || !self->pace_.Paced()) return false;
  self->sending_ = true;
  std::string_view rest(static_cast<const char*>(data), n);
  while (!rest.empty() && !self->stopped_) {
    const DisplayPace::Step step = self->pace_.Ready();
    if (step == DisplayPace::Step::kStopKey) {
      // The caller is done watching: the rest goes at once.
      self->stopped_ = true;
    } else if (step == DisplayPace::Step::kWaited) {
      Supervise();
    } else {
      const std::string_view cut = self->pace_.TakeCut(&rest);
      send(cut.data(), cut.size(), kind);
    }
  }
  if (!rest.empty()) send(rest.data(), rest.size(), kind);
  self->sending_ = false;
  return true;
}

}  // namespace door

void od_set_display_pace(uint32_t bps, const char* stop_keys) {
  door::PaceSetting& s = door::pace_setting();
  s = door::PaceSetting{};
  s.bps = bps;
  if (stop_keys == nullptr) return;
  while (s.stop_count + 1 < s.stop_keys.size() && stop_keys[s.stop_count] != '\0') {
    s.stop_keys[s.stop_count] = stop_keys[s.stop_count];
    ++s.stop_count;
  }
}
