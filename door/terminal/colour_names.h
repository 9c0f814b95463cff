// Start values of the terminal layer's fields in od_control.
#pragma once

namespace door {

// Fills every empty entry of od_control.colour_names with its default word
// (BLACK BLUE GREEN CYAN RED MAGENTA YELLOW WHITE BROWN GREY BRIGHT FLASHING).
void FillColourNames();

// Sets the terminal layer's start values: colour quote '`', attribute prefix
// '@', the default colour words where empty, and current_attribute -1 (the
// first attribute change is sent in full). Called by od_init.
void FillTerminalDefaults();

}  // namespace door
