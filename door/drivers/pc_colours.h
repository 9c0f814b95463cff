// The PC's colour numbers against ANSI's. The PC counts blue, green and red
// in bits 0, 1 and 2; ANSI counts red, green and blue. Swapping the two
// outer bits turns either into the other, so one table serves both ways.
#pragma once

#include <array>
#include <cstdint>

namespace door {

inline constexpr std::array<uint8_t, 8> kPcAnsiColours = {0, 4, 2, 6, 1, 5, 3, 7};

// ANSI's number (0..7, before adding 30 or 40) of PC colour 0..7; the high
// bits of pc are ignored.
constexpr int AnsiColourOfPc(unsigned pc) { return kPcAnsiColours[pc & 7]; }
// The PC's colour number of ANSI colour 0..7.
constexpr uint8_t PcColourOfAnsi(unsigned ansi) { return kPcAnsiColours[ansi & 7]; }

}  // namespace door
