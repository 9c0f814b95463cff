// What the local emulator knows of bytes and colour codes, shared by its
// parser and by the search for the point where a stretch of text decides the
// screen by itself (sync_point.cpp).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>

#include "door/drivers/pc_colours.h"
#include "door/terminal/terminal_glyphs.h"

namespace door {

// What an SGR sequence does to the emulator's colour state: the bits it keeps
// and the bits it sets. Any run of codes folds into one such pair.
struct ColourChange {
  uint16_t keep = 0xFFFF;
  uint16_t set = 0;
};

namespace emulator_tables {

constexpr uint8_t kEscape = 27;
constexpr int kMaxParameterValue = 9999;

// The colour state's bits (see Emulator::colours_).
constexpr uint16_t kForeground = 0x07;
constexpr uint16_t kBright = 0x08;
constexpr uint16_t kBackground = 0x70;
constexpr uint16_t kBlink = 0x80;
constexpr uint16_t kReverse = 0x100;
constexpr uint16_t kConceal = 0x200;
constexpr uint16_t kUnderline = 0x400;
// Underline is drawn as a blue foreground, as on a colour PC, but the
// caller's terminal underlines and keeps its colour: once underline is off
// again the caller's foreground is not known until the next one is set.
constexpr uint16_t kForegroundUnknown = 0x800;
// What a PC attribute cannot hold: the caller's terminal shows something
// other than the screen's attribute while any of these is set.
constexpr uint16_t kBeyondAttribute = kReverse | kConceal | kUnderline | kForegroundUnknown;

// What each SGR code does to the colour state. Codes past the table change
// nothing.
constexpr std::array<ColourChange, 108> MakeSgrChanges() {
  std::array<ColourChange, 108> ops{};
  auto foreground = [&](int code, uint16_t colour) {
    ops[static_cast<size_t>(code)] = {0xFFFF & ~(kForeground | kForegroundUnknown), colour};
  };
  auto background = [&](int code, uint16_t colour) {
    ops[static_cast<size_t>(code)] = {0xFFFF & ~kBackground, static_cast<uint16_t>(colour << 4)};
  };
  for (int k = 0; k < 8; ++k) {
    const uint16_t pc = door::PcColourOfAnsi(static_cast<unsigned>(k));
    foreground(30 + k, pc);
    background(40 + k, pc);
    foreground(90 + k, static_cast<uint16_t>(pc | kBright));
    background(100 + k, pc);
  }
  ops[0] = {0, 7};
  ops[1] = {0xFFFF, kBright};
  ops[2] = ops[22] = {0xFFFF & ~kBright, 0};
  // Underline: shown as a blue foreground, as on a colour PC.
  ops[4] = {0xFFFF & ~kForeground, static_cast<uint16_t>(1 | kUnderline)};
  ops[24] = {0xFFFF & ~kUnderline, kForegroundUnknown};
  ops[5] = ops[6] = {0xFFFF, kBlink};
  ops[7] = {0xFFFF, kReverse};
  ops[8] = {0xFFFF, kConceal};
  ops[25] = {0xFFFF & ~kBlink, 0};
  ops[27] = {0xFFFF & ~kReverse, 0};
  ops[28] = {0xFFFF & ~kConceal, 0};
  foreground(39, 7);
  background(49, 0);
  return ops;
}
inline constexpr std::array<ColourChange, 108> kSgrChanges = MakeSgrChanges();

// The change of code after the change so far.
// One change and then another, as one.
constexpr ColourChange Followed(ColourChange first, ColourChange then) {
  return {static_cast<uint16_t>(first.keep & then.keep), static_cast<uint16_t>((first.set & then.keep) | then.set)};
}

inline ColourChange Then(ColourChange so_far, unsigned code) {
  if (code >= kSgrChanges.size()) return so_far;
  return Followed(so_far, kSgrChanges[code]);
}

// What an SGR sequence with these parameters does; none counts as a 0.
inline ColourChange SgrChangeOf(const uint16_t* params, int count) {
  ColourChange change;
  if (count == 0) change = Then(change, 0);
  for (int i = 0; i < count; ++i) change = Then(change, params[i]);
  return change;
}

// The PC attribute a colour state shows: reverse swaps foreground and
// background, concealment shows the background's colour for both.
constexpr uint8_t AttributeOfColours(uint16_t c) {
  if ((c & (kReverse | kConceal)) == 0) return static_cast<uint8_t>(c);
  unsigned fg = c & kForeground, bg = (c & kBackground) >> 4;
  unsigned bright = c & kBright;
  if ((c & kReverse) != 0) std::swap(fg, bg);
  if ((c & kConceal) != 0) {
    fg = bg;
    bright = 0;
  }
  return static_cast<uint8_t>(fg | bright | (bg << 4) | (c & kBlink));
}

}  // namespace emulator_tables
}  // namespace door
