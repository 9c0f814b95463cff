// The formatting behind od_printf: printf conversions made one at a time, so
// the text knows which of its bytes the format wrote and which an argument
// did. Only the format's own bytes may be colour codes; what an argument
// brings (a caller's description, a file name) is shown as it is.
#pragma once

#include <array>
#include <bitset>
#include <cstdarg>
#include <cstddef>

namespace door {

class FormattedText {
 public:
  // Characters kept; longer text is cut here.
  static constexpr size_t kCapacity = 511;

  // Formats as vsnprintf would, with the conversions d i u o x X c s p, f F
  // e E g G a A and %%, their flags, widths and precisions (also from *
  // arguments) and the length modifiers hh h l ll z j t L. The text ends at
  // a conversion of another kind (%n among them) or an unfinished one, since
  // no later argument can be pulled safely after it, and at the first NUL
  // (a %c of 0), as a C string would.
  void Format(const char* format, va_list args);

  const char* data() const { return text_.data(); }
  size_t size() const { return length_; }
  // The byte was written by the format text itself, not by a conversion.
  bool FromFormat(size_t i) const { return i < length_ && from_format_[i]; }

 private:
  // Appends format text up to the next '%' (or the end); returns where it stopped.
  const char* AddFormatText(const char* p);
  // Formats one conversion starting at the '%'; nullptr when it is not one
  // that can be made.
  const char* AddConversion(const char* p, va_list* args);
  size_t Room() const { return kCapacity - length_; }

  std::array<char, kCapacity + 1> text_{};
  std::bitset<kCapacity> from_format_;
  size_t length_ = 0;
};

}  // namespace door
