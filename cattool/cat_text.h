// The catalogue's texts outside the door: code page 437 bytes as UTF-8 and
// back, the checks a field must pass to be stored, and the date of addition
// as text.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace cattool {

// Every byte as the UTF-8 of its code page 437 glyph (the control range as
// the PC shows it, so nothing reaches a terminal as a control code).
std::string Cp437ToUtf8Text(std::string_view cp437);

// UTF-8 text to code page 437 bytes. Only printable characters convert: the
// ASCII range from blank to "~" and the characters of the upper half. False,
// with the reason, for bad UTF-8 or any other character.
bool Utf8ToCp437Text(std::string_view utf8, std::string* cp437, std::string* error);

// Bytes a stored text may hold: no control codes (0x00-0x1F, 0x7F), since
// the door shows descriptions to callers as they are.
bool IsPrintableCp437(std::string_view text);

// A bare DOS 8.3 file name (letters, digits, ! # $ % & ' ( ) - @ ^ _ ` { } ~):
// 1 to 8 characters, then
// optionally "." and 1 to 3 more. False with the reason otherwise.
bool CheckFileName(std::string_view name, std::string* error);

// The date of addition as "YYYY-MM-DD HH:MM", the century chosen so that the
// year falls in 1980-2107; a field that no such text gives back exactly
// (parts out of range, or the unused high bits set) as "0x" and 8 hex digits.
std::string FormatAdded(uint32_t ftAdded);
// Either form above. False with the reason otherwise.
bool ParseAdded(std::string_view text, uint32_t* ftAdded, std::string* error);
// The packed date of this moment, in local time.
uint32_t AddedNow();

// Copies text into a fixed record field, cut to fit and terminated.
template <size_t N>
void StoreField(char (&field)[N], const std::string& text) {
  std::snprintf(field, N, "%s", text.c_str());
}

// A decimal whole number from min to max; blanks around it are allowed.
bool ParseWholeNumber(std::string_view text, int64_t min, int64_t max, int64_t* value, std::string* error);

}  // namespace cattool
