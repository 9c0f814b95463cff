// printf conversions made one at a time, each by snprintf from a conversion
// spelled out again, with its argument pulled by its own type.
#include "door/terminal/format_text.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <type_traits>

namespace door {

namespace {

// Widths and precisions beyond anything the text can hold are kept to this,
// so the C library never pads or works out digits without bound.
constexpr int kFieldLimit = 4096;

enum class Length : uint8_t { kNone, kChar, kShort, kLong, kLongLong, kSize, kMax, kPtrdiff, kLongDouble };

// One conversion as the format spells it, with * already taken from the arguments.
struct Conversion {
  std::array<char, 6> flags{};  // each flag once, NUL-terminated
  int width = -1;               // -1: none
  int precision = -1;           // -1: none
  Length length = Length::kNone;
  char kind = '\0';
};

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsOneOf(char c, const char* set) { return c != '\0' && std::strchr(set, c) != nullptr; }

void AddFlag(Conversion* c, char flag) {
  const size_t n = std::strlen(c->flags.data());
  if (std::memchr(c->flags.data(), flag, n) == nullptr && n + 1 < c->flags.size()) c->flags[n] = flag;
}

const char* ReadNumber(const char* p, int* value) {
  int v = 0;
  for (; IsDigit(*p); ++p) v = std::min(kFieldLimit, v * 10 + (*p - '0'));
  *value = v;
  return p;
}

const char* ReadLength(const char* p, Length* length) {
  switch (*p) {
    case 'h':
      *length = p[1] == 'h' ? Length::kChar : Length::kShort;
      return p[1] == 'h' ? p + 2 : p + 1;
    case 'l':
      *length = p[1] == 'l' ? Length::kLongLong : Length::kLong;
      return p[1] == 'l' ? p + 2 : p + 1;
    case 'z':
      *length = Length::kSize;
      return p + 1;
    case 'j':
      *length = Length::kMax;
      return p + 1;
    case 't':
      *length = Length::kPtrdiff;
      return p + 1;
    case 'L':
      *length = Length::kLongDouble;
      return p + 1;
    default:
      return p;
  }
}

const char* LengthLetters(Length length) {
  switch (length) {
    case Length::kChar: return "hh";
    case Length::kShort: return "h";
    case Length::kLong: return "l";
    case Length::kLongLong: return "ll";
    case Length::kSize: return "z";
    case Length::kMax: return "j";
    case Length::kPtrdiff: return "t";
    case Length::kLongDouble: return "L";
    case Length::kNone: break;
  }
  return "";
}

bool IsInteger(char kind) { return IsOneOf(kind, "diouxX"); }
bool IsFloating(char kind) { return IsOneOf(kind, "fFeEgGaA"); }

// The length modifiers each kind of conversion is made with here.
bool LengthFits(const Conversion& c) {
  if (IsInteger(c.kind)) return c.length != Length::kLongDouble;
  if (IsFloating(c.kind)) {
    return c.length == Length::kNone || c.length == Length::kLong || c.length == Length::kLongDouble;
  }
  if (c.kind == 'c' || c.kind == 's') return c.length == Length::kNone || c.length == Length::kLong;
  return c.length == Length::kNone;  // p
}

// Reads the conversion after its '%', pulling the int arguments of * widths
// and precisions. nullptr when the format ends inside it or it is not made here.
const char* ParseConversion(const char* p, va_list* args, Conversion* c) {
  for (; IsOneOf(*p, "-+ #0"); ++p) AddFlag(c, *p);
  if (*p == '*') {
    int width = va_arg(*args, int);
    if (width < 0) {
      AddFlag(c, '-');  // a negative width from an argument means left-justified
      width = width == INT_MIN ? kFieldLimit : -width;
    }
    c->width = std::min(width, kFieldLimit);
    ++p;
  } else if (IsDigit(*p)) {
    p = ReadNumber(p, &c->width);
  }
  if (*p == '.') {
    ++p;
    if (*p == '*') {
      const int precision = va_arg(*args, int);
      c->precision = precision < 0 ? -1 : std::min(precision, kFieldLimit);  // negative: as if none
      ++p;
    } else {
      p = ReadNumber(p, &c->precision);
    }
  }
  p = ReadLength(p, &c->length);
  if (!IsOneOf(*p, "diouxXcspfFeEgGaA")) return nullptr;
  c->kind = *p;
  return LengthFits(*c) ? p + 1 : nullptr;
}

// The conversion spelled out again, with numbers in place of *.
std::array<char, 40> OneConversionFormat(const Conversion& c) {
  std::array<char, 12> width{};
  std::array<char, 12> precision{};
  if (c.width >= 0) std::snprintf(width.data(), width.size(), "%d", c.width);
  if (c.precision >= 0) std::snprintf(precision.data(), precision.size(), ".%d", c.precision);
  std::array<char, 40> one_format{};
  std::snprintf(one_format.data(), one_format.size(), "%%%s%s%s%s%c", c.flags.data(), width.data(), precision.data(),
                LengthLetters(c.length), c.kind);
  return one_format;
}

template <typename T>
int Put(char* out, size_t size, const char* one_format, T value) {
  return std::snprintf(out, size, one_format, value);
}

template <typename Signed, typename Unsigned>
int PutInteger(const Conversion& c, const char* one_format, va_list* args, char* out, size_t size) {
  if (c.kind == 'd' || c.kind == 'i') return Put(out, size, one_format, va_arg(*args, Signed));
  return Put(out, size, one_format, va_arg(*args, Unsigned));
}

int MakeInteger(const Conversion& c, const char* one_format, va_list* args, char* out, size_t size) {
  switch (c.length) {
    case Length::kLong: return PutInteger<long, unsigned long>(c, one_format, args, out, size);
    case Length::kLongLong: return PutInteger<long long, unsigned long long>(c, one_format, args, out, size);
    case Length::kSize: return PutInteger<std::make_signed_t<size_t>, size_t>(c, one_format, args, out, size);
    case Length::kMax: return PutInteger<intmax_t, uintmax_t>(c, one_format, args, out, size);
    case Length::kPtrdiff: return PutInteger<ptrdiff_t, std::make_unsigned_t<ptrdiff_t>>(c, one_format, args, out, size);
    default: return PutInteger<int, unsigned>(c, one_format, args, out, size);  // hh and h arrive as int
  }
}

int Make(const Conversion& c, const char* one_format, va_list* args, char* out, size_t size) {
  if (IsInteger(c.kind)) return MakeInteger(c, one_format, args, out, size);
  if (IsFloating(c.kind)) {
    if (c.length == Length::kLongDouble) return Put(out, size, one_format, va_arg(*args, long double));
    return Put(out, size, one_format, va_arg(*args, double));
  }
  if (c.kind == 'c') {
    if (c.length == Length::kLong) return Put(out, size, one_format, va_arg(*args, wint_t));
    return Put(out, size, one_format, va_arg(*args, int));
  }
  if (c.kind == 's') {
    if (c.length == Length::kLong) {
      const wchar_t* wide = va_arg(*args, const wchar_t*);
      return Put(out, size, one_format, wide != nullptr ? wide : L"(null)");
    }
    const char* text = va_arg(*args, const char*);
    return Put(out, size, one_format, text != nullptr ? text : "(null)");
  }
  return Put(out, size, one_format, va_arg(*args, void*));
}

}  // namespace

void FormattedText::Format(const char* format, va_list args) {
  length_ = 0;
  from_format_.reset();
  va_list pulled;
  va_copy(pulled, args);
  const char* p = format;
  while (p != nullptr && *p != '\0' && Room() > 0) p = *p == '%' ? AddConversion(p, &pulled) : AddFormatText(p);
  va_end(pulled);
  text_[length_] = '\0';
  length_ = strnlen(text_.data(), length_);
}

const char* FormattedText::AddFormatText(const char* p) {
  for (; *p != '\0' && *p != '%' && Room() > 0; ++p) {
    from_format_[length_] = true;
    text_[length_++] = *p;
  }
  return p;
}

const char* FormattedText::AddConversion(const char* p, va_list* args) {
  if (p[1] == '%') {  // the format's own way of writing a '%'
    from_format_[length_] = true;
    text_[length_++] = '%';
    return p + 2;
  }
  Conversion c;
  const char* end = ParseConversion(p + 1, args, &c);
  if (end == nullptr) return nullptr;
  const auto one_format = OneConversionFormat(c);
  const int made = Make(c, one_format.data(), args, text_.data() + length_, Room() + 1);
  if (made < 0) return nullptr;
  length_ += std::min(static_cast<size_t>(made), Room());
  return end;
}

}  // namespace door
