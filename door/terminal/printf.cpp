// od_printf with colour descriptions and raw attribute bytes, and the colour
// description reader.
#include <array>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "door/terminal/colour_names.h"
#include "door/terminal/od_terminal.h"
#include "door/terminal/supervisor_link.h"

namespace {

// Formats text into one static buffer, then walks it once, showing the plain stretches and turning
// embedded codes into od_set_attrib calls. A quote character encloses a colour description, which
// od_colour_config reads; a prefix character announces one raw attribute byte. Both characters
// come from od_control, and a zero switches that kind of code off.
constexpr size_t kPrintfBufferSize = 512;
// Colour words are compared on this many leading characters.
constexpr size_t kWordCompareLength = 39;

enum ColourWord { kBrown = 8, kGrey = 9, kBrightWord = 10, kFlashingWord = 11 };

bool ColourNamesEmpty() {
  for (const auto& name : od_control.colour_names) {
    if (name[0] == '\0') return true;
  }
  return false;
}

// Index of the colour word equal to word (already upper-cased), or -1.
int FindColourWord(std::string_view word) {
  for (int i = 0; i < 12; ++i) {
    const char* name = od_control.colour_names[i];
    if (word == std::string_view(name, strnlen(name, sizeof od_control.colour_names[i]))) return i;
  }
  return -1;
}

// The first plain colour replaces the foreground, later ones the background, bits 4 to 6. Starting
// at 0x07, the indexes 10, 4, 1 give 0x0F, 0x0C and then 0x1C.
uint8_t ApplyColourWord(uint8_t attr, int index, bool* foreground_set) {
  if (index == kBrightWord) return attr | 0x08;
  if (index == kFlashingWord) return attr | 0x80;
  int colour = index == kBrown ? 6 : index == kGrey ? 7 : index;
  if (!*foreground_set) {
    *foreground_set = true;
    return static_cast<uint8_t>((attr & 0xF8) | colour);
  }
  return static_cast<uint8_t>((attr & 0x8F) | (colour << 4));
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

void ShowRun(const char* start, const char* end) { od_disp(start, static_cast<int>(end - start), true); }

}  // namespace

uint8_t od_colour_config(const char* description) {
  door::EnsureStarted();
  if (ColourNamesEmpty()) door::FillColourNames();
  uint8_t attr = 0x07;
  if (description == nullptr) return attr;
  const char quote = od_control.colour_quote;
  bool foreground_set = false;
  const char* p = description;
  // Stopping at the quote lets od_printf pass a pointer into the middle of its buffer without
  // cutting the description out first.
  auto at_end = [quote](const char* q) { return *q == '\0' || (quote != '\0' && *q == quote); };
  while (!at_end(p)) {
    if (IsBlank(*p)) {
      ++p;
      continue;
    }
    std::array<char, kWordCompareLength> word;
    size_t len = 0;
    for (; !at_end(p) && !IsBlank(*p); ++p) {
      // Characters beyond the limit are dropped but still consumed, so an overlong word is not
      // read as two.
      if (len < word.size()) word[len++] = static_cast<char>(std::toupper(static_cast<unsigned char>(*p)));
    }
    int index = FindColourWord(std::string_view(word.data(), len));
    // Unknown words are skipped and leave the attribute as it was.
    if (index >= 0) attr = ApplyColourWord(attr, index, &foreground_set);
  }
  return attr;
}

void od_printf(const char* format, ...) {
  door::EnsureStarted();
  if (format == nullptr) return;
  // Lives for the whole session; text longer than 511 characters is cut there.
  static std::array<char, kPrintfBufferSize> buffer;
  va_list args;
  va_start(args, format);
  int formatted = std::vsnprintf(buffer.data(), buffer.size(), format, args);
  va_end(args);
  if (formatted < 0) return;

  const char quote = od_control.colour_quote;
  const char prefix = od_control.attribute_prefix;
  if (quote == '\0' && prefix == '\0') {
    od_disp_str(buffer.data());
    return;
  }

  const char* run = buffer.data();
  const char* p = run;
  bool coded = false;
  while (*p != '\0') {
    if (quote != '\0' && *p == quote) {
      coded = true;
      ShowRun(run, p);
      if (*++p == '\0') return;  // a quote at the very end changes nothing
      od_set_attrib(od_colour_config(p));
      // Without a closing quote the colour is still set, but the rest of the text is not shown.
      p = std::strchr(p, quote);
      if (p == nullptr || *++p == '\0') return;
      run = p;
    } else if (prefix != '\0' && *p == prefix) {
      coded = true;
      ShowRun(run, p);
      if (*++p == '\0') return;
      // Taken unseen, so a byte equal to the quote or prefix is an attribute here; the cast keeps
      // values above 127 positive.
      od_set_attrib(static_cast<unsigned char>(*p));
      run = ++p;
    } else {
      ++p;
    }
  }
  if (coded) {
    ShowRun(run, p);
  } else {
    od_disp_str(buffer.data());
  }
}
