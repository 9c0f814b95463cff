// Switching iCE colours on both screens.
#include "door/terminal/ice_colours.h"

#include <string_view>

#include "door/drivers/drivers.h"
#include "door/terminal/od_terminal.h"
#include "door/terminal/supervisor_link.h"

// Switches whether the blink bit means a bright background: the caller is told only if its
// terminal is ANSI, the local screen in either case.
void od_ice_colours(bool on) {
  door::EnsureStarted();
  if (od_control.caller_ansi != 0) {
    const std::string_view mode = on ? "\x1b[?33h" : "\x1b[?33l";
    od_disp(mode.data(), static_cast<int>(mode.size()), false);
  }
  door::screen().SetIceColours(on);
}
