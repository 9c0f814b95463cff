// Text conversion and field checks of the catalogue tool.
#include "cattool/cat_text.h"

#include <cstdio>
#include <ctime>

#include "app/mx_datfile.h"
#include "app/mx_workdir.h"
#include "door/drivers/cp437.h"

namespace cattool {
namespace {

// Converts catalogue text between code page 437 and UTF-8, and checks and parses the fields a
// record stores. Utf8ToCp437Text takes one code point at a time from NextCodePoint and stops at
// the first that cannot be stored. A date travels as one packed uint32_t: ParseAdded and AddedNow
// build it through PackAdded, FormatAdded opens it through UnpackAdded, and ParseAdded takes back
// both forms FormatAdded writes. The functions share no state; a failing conversion, name check or
// parse returns false with its reason in *error.
constexpr int kFirstYear = 1980;  // the DOS epoch; 128 years from it fit the 7-bit year
constexpr int kLastYear = kFirstYear + 127;
constexpr size_t kBaseLength = 8;
constexpr size_t kExtensionLength = 3;

std::string Describe(char32_t cp) {
  char text[24];
  std::snprintf(text, sizeof text, "U+%04X", static_cast<unsigned>(cp));
  return text;
}

// The next code point of utf8 from *at, or false for a malformed sequence.
bool NextCodePoint(std::string_view utf8, size_t* at, char32_t* cp) {
  // Bytes are read unsigned: with a signed char, those from 0x80 up would be negative and the
  // range tests below would go wrong. The caller must keep *at inside the text, as the first byte
  // is read unchecked.
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(utf8[i]); };
  const unsigned char first = byte(*at);
  size_t length = 0;
  char32_t value = 0;
  char32_t least = 0;
  if (first < 0x80) {
    *cp = first;
    ++*at;
    return true;
  } else if ((first & 0xE0) == 0xC0) {
    length = 2, value = first & 0x1F, least = 0x80;
  } else if ((first & 0xF0) == 0xE0) {
    length = 3, value = first & 0x0F, least = 0x800;
  } else if ((first & 0xF8) == 0xF0) {
    length = 4, value = first & 0x07, least = 0x10000;
  } else {
    return false;
  }
  // A sequence cut off by the end of the text is malformed; without this test the loop would read
  // past the view.
  if (utf8.size() - *at < length) return false;
  for (size_t i = 1; i < length; ++i) {
    const unsigned char next = byte(*at + i);
    if ((next & 0xC0) != 0x80) return false;
    // Each continuation byte adds six bits: C3 A9 starts as 0x03 and becomes 0x03 << 6 | 0x29 =
    // 0xE9.
    value = value << 6 | (next & 0x3F);
  }
  // Refuses overlong forms (C0 AF would be 0x2F, below the least of 0x80), surrogates and values
  // beyond Unicode, so a character has a single accepted spelling.
  if (value < least || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return false;
  *cp = value;
  *at += length;
  return true;
}

// Gives -1 at the first character that is no digit. The text is not checked for length, so at +
// count must lie within it.
int Digits(std::string_view text, size_t at, size_t count) {
  int value = 0;
  for (size_t i = at; i < at + count; ++i) {
    if (text[i] < '0' || text[i] > '9') return -1;
    value = value * 10 + (text[i] - '0');
  }
  return value;
}

// The remainder can be negative, hence the added 128 and the second one. 1980 % 128 is 60, so 60
// gives 1980, 127 gives 2047, 0 wraps to 2048 and 59 ends the range at 2107.
int FourDigitYear(int yearModulo128) { return kFirstYear + ((yearModulo128 - kFirstYear % 128) % 128 + 128) % 128; }

}  // namespace

std::string Cp437ToUtf8Text(std::string_view cp437) {
  std::string utf8;
  utf8.reserve(cp437.size());
  for (const char c : cp437) utf8 += door::Cp437ToUtf8(static_cast<uint8_t>(c));
  return utf8;
}

// On failure *cp437 keeps the part converted so far, so use it after true alone.
bool Utf8ToCp437Text(std::string_view utf8, std::string* cp437, std::string* error) {
  cp437->clear();
  for (size_t at = 0; at < utf8.size();) {
    char32_t cp = 0;
    if (!NextCodePoint(utf8, &at, &cp)) {
      *error = "not valid UTF-8";
      return false;
    }
    if (cp >= 0x20 && cp < 0x7F) {
      *cp437 += static_cast<char>(cp);
      continue;
    }
    // Control characters and 0x7F skip the lookup and stay at -1, which gives them their own
    // reason below.
    const int high = cp >= 0x80 ? door::UnicodeToCp437High(cp) : -1;
    if (high < 0) {
      *error = Describe(cp) + (cp < 0x20 || cp == 0x7F ? " is a control character"
                                                       : " has no printable code page 437 character");
      return false;
    }
    *cp437 += static_cast<char>(high);
  }
  return true;
}

bool IsPrintableCp437(std::string_view text) {
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) return false;
  }
  return true;
}

bool CheckFileName(std::string_view name, std::string* error) {
  const std::string text(name);
  if (name.empty()) {
    *error = "the name is empty";
    return false;
  }
  if (name.find('/') != std::string_view::npos || name.find('\\') != std::string_view::npos) {
    *error = "a name holds no directory";
    return false;
  }
  // A zero byte inside the name would end the C string early and hide the rest from
  // IsPlainFileName, so the two lengths must agree.
  if (text.size() != std::char_traits<char>::length(text.c_str()) || !IsPlainFileName(text.c_str())) {
    *error = "only letters, digits and @ ` ( ) - . ^ _ may stand in a name";
    return false;
  }
  const size_t dot = name.find('.');
  const std::string_view base = name.substr(0, dot);
  const std::string_view extension = dot == std::string_view::npos ? std::string_view{} : name.substr(dot + 1);
  // "README.TXT" and "README" fit; "README." fails for its empty extension, ".TXT" for its empty
  // base and "A.B.C" for the second full stop.
  const bool fits = !base.empty() && base.size() <= kBaseLength && extension.find('.') == std::string_view::npos &&
                    extension.size() <= kExtensionLength && (dot == std::string_view::npos || !extension.empty());
  if (!fits) {
    *error = "not an 8.3 name (up to 8 characters, a full stop and up to 3 more)";
    return false;
  }
  static_assert(kBaseLength + 1 + kExtensionLength < kFileNameField);
  return true;
}

std::string FormatAdded(uint32_t ftAdded) {
  const door::LocalTime when = UnpackAdded(ftAdded);
  // The packed parts fill the low 27 bits. A set higher bit or a part out of range would be lost
  // in the date form, so such a field is written as hex and survives a round trip.
  const bool exact = (ftAdded >> 27) == 0 && when.month >= 1 && when.month <= 12 && when.day >= 1 && when.hour <= 23 &&
                     when.minute <= 59;
  char text[64];  // room for any int, as g++ reckons it
  if (exact) {
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d", FourDigitYear(when.year), when.month, when.day,
                  when.hour, when.minute);
  } else {
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(ftAdded));
  }
  return text;
}

bool ParseAdded(std::string_view text, uint32_t* ftAdded, std::string* error) {
  // One to eight hex digits after "0x", so the shifts below cannot push a digit out of 32 bits.
  if (text.size() > 2 && text.size() <= 10 && text.substr(0, 2) == "0x" &&
      text.find_first_not_of("0123456789abcdefABCDEF", 2) == std::string_view::npos) {
    uint32_t raw = 0;
    for (const char c : text.substr(2)) {
      // Setting bit 0x20 makes a letter lower case: "F" becomes "f" and gives 5 + 10 = 15.
      const int digit = c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
      raw = raw << 4 | static_cast<uint32_t>(digit);
    }
    *ftAdded = raw;
    return true;
  }
  // YYYY-MM-DD HH:MM
  const bool shaped = text.size() == 16 && text[4] == '-' && text[7] == '-' && text[10] == ' ' && text[13] == ':';
  door::LocalTime when{};
  // The fixed length of 16 keeps these reads inside the text.
  if (shaped) {
    when.year = Digits(text, 0, 4);
    when.month = Digits(text, 5, 2);
    when.day = Digits(text, 8, 2);
    when.hour = Digits(text, 11, 2);
    when.minute = Digits(text, 14, 2);
  }
  if (!shaped || when.year < 0 || when.month < 0 || when.day < 0 || when.hour < 0 || when.minute < 0) {
    *error = "not a date of the form YYYY-MM-DD HH:MM (or the stored field as 0x and 8 hex digits)";
    return false;
  }
  if (when.year < kFirstYear || when.year > kLastYear || when.month < 1 || when.month > 12 || when.day < 1 ||
      when.day > 31 || when.hour > 23 || when.minute > 59) {
    *error = "date out of range (years 1980 to 2107)";
    return false;
  }
  *ftAdded = PackAdded(when);
  return true;
}

uint32_t AddedNow() {
  const time_t now = time(nullptr);
  struct tm local {};
  localtime_r(&now, &local);
  door::LocalTime when{};
  // struct tm counts years from 1900 and months from 0: 124 and 2 stand for March 2024.
  when.year = local.tm_year + 1900;
  when.month = local.tm_mon + 1;
  when.day = local.tm_mday;
  when.hour = local.tm_hour;
  when.minute = local.tm_min;
  return PackAdded(when);
}

bool ParseWholeNumber(std::string_view text, int64_t min, int64_t max, int64_t* value, std::string* error) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  const bool negative = !text.empty() && text.front() == '-';
  if (negative) text.remove_prefix(1);
  int64_t magnitude = 0;
  bool overflow = false;
  for (const char c : text) {
    if (c < '0' || c > '9') {
      *error = "not a whole number";
      return false;
    }
    // Tested before multiplying, so that magnitude * 10 + 9 stays within int64_t. The loop runs on
    // after an overflow, so a later stray character is still reported as not a number.
    if (magnitude > (INT64_MAX - 9) / 10) overflow = true;
    if (!overflow) magnitude = magnitude * 10 + (c - '0');
  }
  // Reached for blank text and for a lone "-".
  if (text.empty()) {
    *error = "not a whole number";
    return false;
  }
  const int64_t result = negative ? -magnitude : magnitude;
  if (overflow || result < min || result > max) {
    *error = "out of range (" + std::to_string(min) + " to " + std::to_string(max) + ")";
    return false;
  }
  *value = result;
  return true;
}

}  // namespace cattool
