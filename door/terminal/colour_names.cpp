// The terminal layer's start values in od_control.
#include "door/terminal/colour_names.h"

#include <array>
#include <cstdio>

#include "door/record/od_control.h"

namespace door {

namespace {
// The order is fixed: word i goes into colour_names[i], so RED lands at index 4.
constexpr std::array<const char*, 12> kDefaultColourNames = {
    "BLACK", "BLUE", "GREEN", "CYAN", "RED", "MAGENTA",
    "YELLOW", "WHITE", "BROWN", "GREY", "BRIGHT", "FLASHING"};
}  // namespace

void FillColourNames() {
  for (size_t i = 0; i < kDefaultColourNames.size(); ++i) {
    char* name = od_control.colour_names[i];
    // Words set before this runs survive, since only an empty entry is written; snprintf cuts the
    // default to the entry's size and still terminates it.
    if (name[0] == '\0') std::snprintf(name, sizeof od_control.colour_names[i], "%s", kDefaultColourNames[i]);
  }
}

void FillTerminalDefaults() {
  od_control.colour_quote = '`';
  od_control.attribute_prefix = '@';
  od_control.current_attribute = -1;
  FillColourNames();
}

}  // namespace door
