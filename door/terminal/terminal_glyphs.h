// Which bytes a caller's terminal draws as code page 437 glyphs. An ANSI-BBS
// terminal (ANSI.SYS, SyncTERM and the like) acts on NUL (ignored), bell,
// backspace, tab, line feed, form feed, carriage return and escape, and
// draws every other byte, 1 to 31 and 127 included (24 is an up arrow, 26 a
// right arrow). An AVATAR terminal also takes Ctrl-V and Ctrl-Y as commands.
// The local emulator, the UTF-8 output and every redraw of screen cells read
// this one table, so the local screen shows what the caller's terminal does.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace door {

using GlyphTable = std::array<bool, 256>;

constexpr uint8_t kAvatarCommandByte = 22;  // Ctrl-V
constexpr uint8_t kAvatarRepeatByte = 25;   // Ctrl-Y
// An AVATAR terminal's clear screen (Ctrl-L) sets this attribute (cyan on
// black) and clears in it.
constexpr uint8_t kAvatarDefaultAttribute = 0x03;

constexpr GlyphTable MakeGlyphTable(bool avatar) {
  GlyphTable glyph{};
  for (size_t c = 0; c < glyph.size(); ++c) glyph[c] = true;
  for (size_t c : {0, 7, 8, 9, 10, 12, 13, 27}) glyph[c] = false;
  if (avatar) glyph[kAvatarCommandByte] = glyph[kAvatarRepeatByte] = false;
  return glyph;
}

inline constexpr GlyphTable kAnsiGlyphs = MakeGlyphTable(false);
inline constexpr GlyphTable kAvatarGlyphs = MakeGlyphTable(true);

// The table of a terminal that takes AVATAR commands or not.
constexpr const GlyphTable& GlyphsOf(bool avatar) { return avatar ? kAvatarGlyphs : kAnsiGlyphs; }

// The byte that shows a cell holding ch on such a terminal: ch itself where
// the terminal draws it, a blank where it would act on it instead.
constexpr uint8_t ShownCellByte(uint8_t ch, bool avatar) { return GlyphsOf(avatar)[ch] ? ch : ' '; }

// A byte shown where any control might be acted on or dropped (a plain
// terminal, a text that is data): every byte below 32, and 127, as a blank,
// so the characters after it keep their columns.
constexpr bool IsTextControl(uint8_t ch) { return ch < 32 || ch == 127; }
constexpr uint8_t PlainTextByte(uint8_t ch) { return IsTextControl(ch) ? ' ' : ch; }

}  // namespace door
