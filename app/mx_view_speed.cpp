// The viewer's emulated modem speed.
#include "app/mx_view_speed.h"

#include <array>
#include <cstdio>

#include "door/terminal/od_terminal.h"

// One global speed drives the viewer: StepViewSpeed changes it, ViewSpeedPace makes it the
// terminal's display pace for one scope, and FormatSpeedPrompt reports it.
uint32_t lViewSpeed = 0;

namespace {

constexpr std::array<uint32_t, 5> kViewSpeeds = {2400, 9600, 19200, 38400, 57600};

// The keys that end a paced piece: they keep their meaning at the prompt.
constexpr char kPacedStopKeys[] = " qQbB";

}  // namespace

void StartViewSpeed() { lViewSpeed = 0; }

void StepViewSpeed() {
  if (lViewSpeed == 0) {
    lViewSpeed = kViewSpeeds.front();
    return;
  }
  // Looks the current speed up, so 9600 moves on to 19200. The last entry is left out: 57600 has
  // no successor and falls through to 0.
  for (size_t i = 0; i + 1 < kViewSpeeds.size(); ++i) {
    if (kViewSpeeds[i] == lViewSpeed) {
      lViewSpeed = kViewSpeeds[i + 1];
      return;
    }
  }
  lViewSpeed = 0;
}

ViewSpeedPace::ViewSpeedPace() {
  if (lViewSpeed != 0) od_set_display_pace(lViewSpeed, kPacedStopKeys);
}

// Tests the speed afresh, so it must not change during a pace's life: a step to 0 would leave the
// pace on.
ViewSpeedPace::~ViewSpeedPace() {
  if (lViewSpeed != 0) od_set_display_pace(0, nullptr);
}

void SendViewedArt(const char* szFileName) {
  ViewSpeedPace pace;
  od_send_file(szFileName);
}

bool FormatSpeedPrompt(char* szPrompt, size_t nSize, const char* szFileName, int16_t nShown, int16_t nTagged) {
  if (lViewSpeed == 0) return false;
  std::snprintf(szPrompt, nSize, "  File: %s  (%d of %d)   Space - continue   Q - quit   %lu bps ", szFileName,
                static_cast<int>(nShown), static_cast<int>(nTagged), static_cast<unsigned long>(lViewSpeed));
  return true;
}
