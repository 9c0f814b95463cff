// od_printf with colour descriptions and raw attribute bytes, and the colour
// description reader. Codes are taken from the format text only: what the
// arguments bring is shown as it is.
#include <array>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "door/terminal/colour_names.h"
#include "door/terminal/format_text.h"
#include "door/terminal/od_terminal.h"
#include "door/terminal/supervisor_link.h"

namespace {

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

namespace {

// The colour description after a colour quote at start: the format's own
// bytes up to its next colour quote (argument bytes inside it are neither
// read nor shown). Sets the attribute it describes and returns the index
// after the closing quote, or the text's size when there is none.
size_t SetDescribedColour(const door::FormattedText& text, size_t start, char quote) {
  std::array<char, door::FormattedText::kCapacity + 1> description{};
  size_t length = 0;
  size_t i = start;
  for (; i < text.size() && !(text.FromFormat(i) && text.data()[i] == quote); ++i) {
    if (text.FromFormat(i)) description[length++] = text.data()[i];
  }
  description[length] = '\0';
  od_set_attrib(od_colour_config(description.data()));
  return i < text.size() ? i + 1 : text.size();
}

bool IsCode(const door::FormattedText& text, size_t i, char quote, char prefix) {
  const char c = text.data()[i];
  return text.FromFormat(i) && c != '\0' && (c == quote || c == prefix);
}

// Shows the text with the format's colour codes applied, in one run between codes.
void ShowFormatted(const door::FormattedText& text) {
  const char quote = od_control.colour_quote;
  const char prefix = od_control.attribute_prefix;
  const char* data = text.data();
  const size_t size = text.size();
  size_t run = 0;
  bool coded = false;
  for (size_t i = 0; i < size;) {
    if (!IsCode(text, i, quote, prefix)) {
      ++i;
      continue;
    }
    coded = true;
    ShowRun(data + run, data + i);
    if (i + 1 == size) return;  // a code at the very end changes nothing
    if (data[i] == quote) {
      i = SetDescribedColour(text, i + 1, quote);
      if (i == size) return;  // no closing quote, or nothing after it
    } else {
      od_set_attrib(static_cast<unsigned char>(data[i + 1]));  // the byte after the prefix, wherever it came from
      i += 2;
    }
    run = i;
  }
  if (coded) {
    ShowRun(data + run, data + size);
  } else {
    od_disp_str(data);
  }
}

}  // namespace

void od_printf(const char* format, ...) {
  door::EnsureStarted();
  if (format == nullptr) return;
  door::FormattedText text;
  va_list args;
  va_start(args, format);
  text.Format(format, args);
  va_end(args);
  ShowFormatted(text);
}
