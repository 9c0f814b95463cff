// iCE colours: the attribute's blink bit taken as a bright background, as art
// drawn for it needs (its SAUCE record says so).
#pragma once

// Switches iCE colours on or off for the caller (ESC [ ? 33 h / l to an
// ANSI terminal) and the local screen, whose consumers then show bit 7 as a
// bright background.
void od_ice_colours(bool on);
