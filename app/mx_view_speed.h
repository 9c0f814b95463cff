// The viewer's emulated modem speed: B at the prompt steps it through the
// speeds of the modems the art was drawn for, and the piece is shown again
// at that pace.
#pragma once

#include <cstddef>
#include <cstdint>

extern uint32_t lViewSpeed;  // bps the art is shown at; 0 = full speed

// A viewing starts at full speed.
void StartViewSpeed();
// 2400, 9600, 19200, 38400, 57600, full speed, then 2400 again.
void StepViewSpeed();
// Shows the art file at the speed in force. While it is paced Space, Q and B
// end it early and stay for the prompt.
void SendViewedArt(const char* szFileName);

// For as long as it lives the speed in force is the kit's display pace, with
// Space, Q and B as its stop keys: a canvas drawn meanwhile goes at it.
class ViewSpeedPace {
 public:
  ViewSpeedPace();
  ~ViewSpeedPace();
  ViewSpeedPace(const ViewSpeedPace&) = delete;
  ViewSpeedPace& operator=(const ViewSpeedPace&) = delete;
};

// The prompt bar's text with the speed in force; false, nothing written,
// at full speed.
bool FormatSpeedPrompt(char* szPrompt, size_t nSize, const char* szFileName, int16_t nShown, int16_t nTagged);
