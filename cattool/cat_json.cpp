// Reading and writing catalogue JSON.
#include "cattool/cat_json.h"

#include <cstdio>

namespace cattool {
namespace {

// Reads a catalogue from JSON and writes records as JSON. ReadJsonRows runs a JsonReader, whose
// methods walk one shared position through the text: ReadRows takes the array, ReadObject an
// entry, ReadMember a name and its value. Each returns false after Fail has set the message, and
// callers pass that straight up, so the first error ends the reading. WriteJson builds its output
// from RecordTexts and JsonString.
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// Matters for writing alone: these columns go out without quotes, so their texts must be valid
// JSON numbers. The reader takes a string or a number for any column.
bool IsNumberColumn(int column) { return column == kSize || column == kDownloads || column == kMinBaud; }

// The first byte carries the length mark and the top bits, each later byte six more bits. U+00E9
// becomes 0xC3 (0xC0 | 3) and 0xA9 (0x80 | 0x29).
void AppendUtf8(std::string* out, char32_t cp) {
  if (cp < 0x80) {
    *out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    *out += static_cast<char>(0xC0 | (cp >> 6));
    *out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    *out += static_cast<char>(0xE0 | (cp >> 12));
    *out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    *out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    *out += static_cast<char>(0xF0 | (cp >> 18));
    *out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    *out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    *out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// A reader of the one shape a catalogue has: [ {"member": value, ...}, ... ].
// Nothing nests deeper, so it needs no recursion.
class JsonReader {
 public:
  explicit JsonReader(std::string_view text) : text_(text) {
    if (text_.substr(0, kByteOrderMark.size()) == kByteOrderMark) at_ = kByteOrderMark.size();
  }

  bool ReadRows(std::vector<CatalogueRow>* rows) {
    SkipBlanks();
    if (!Expect('[', "the catalogue must be an array")) return false;
    SkipBlanks();
    if (Peek() == ']') {
      ++at_;
    } else {
      for (;;) {
        CatalogueRow row;
        // After a comma another object is required, so a trailing comma before ] is refused. Rows
        // read before an error stay in the list.
        if (!ReadObject(&row)) return false;
        rows->push_back(std::move(row));
        SkipBlanks();
        if (Peek() == ']') {
          ++at_;
          break;
        }
        if (!Expect(',', "expected , or ] after an entry")) return false;
        SkipBlanks();
      }
    }
    SkipBlanks();
    if (at_ < text_.size()) return Fail("text after the end of the array");
    return true;
  }

  const std::string& error() const { return error_; }

 private:
  // Gives '\0' at the end of the text, which matches none of the characters the parser looks for,
  // so callers need no bounds check of their own.
  char Peek() const { return at_ < text_.size() ? text_[at_] : '\0'; }

  void SkipBlanks() {
    while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\t' || text_[at_] == '\n' || text_[at_] == '\r')) {
      // The one place where lines are counted. That suffices because ReadString refuses a raw line
      // end inside a string.
      if (text_[at_] == '\n') ++line_;
      ++at_;
    }
  }

  bool Fail(const std::string& reason) {
    error_ = "line " + std::to_string(line_) + ": " + reason;
    return false;
  }

  bool Expect(char c, const char* reason) {
    if (Peek() != c) return Fail(reason);
    ++at_;
    return true;
  }

  bool ReadObject(CatalogueRow* row) {
    // Blanks have been skipped by now, so this is the line of the opening brace; errors found
    // later in the row's values refer to it.
    row->nLine = line_;
    if (!Expect('{', "each entry must be an object")) return false;
    SkipBlanks();
    // An empty object is accepted here and gives a row with no values set.
    if (Peek() == '}') {
      ++at_;
      return true;
    }
    std::array<bool, kColumns> seen{};
    for (;;) {
      if (!ReadMember(row, &seen)) return false;
      SkipBlanks();
      if (Peek() == '}') {
        ++at_;
        return true;
      }
      if (!Expect(',', "expected , or } after a member")) return false;
      SkipBlanks();
    }
  }

  bool ReadMember(CatalogueRow* row, std::array<bool, kColumns>* seen) {
    std::string name;
    if (Peek() != '"') return Fail("expected a member name in quotes");
    if (!ReadString(&name)) return false;
    const int column = ColumnByName(name);
    if (column < 0) return Fail("unknown member \"" + name + "\"");
    // Tracked apart from the value, since a member given as null leaves the value unset and would
    // otherwise not count as given.
    if ((*seen)[static_cast<size_t>(column)]) return Fail("member \"" + name + "\" given twice");
    (*seen)[static_cast<size_t>(column)] = true;
    std::optional<std::string>& value = row->values[static_cast<size_t>(column)];
    SkipBlanks();
    if (!Expect(':', "expected : after a member name")) return false;
    SkipBlanks();
    return ReadValue(name, &value);
  }

  bool ReadValue(const std::string& name, std::optional<std::string>* value) {
    const char c = Peek();
    if (c == '"') {
      std::string text;
      if (!ReadString(&text)) return false;
      *value = std::move(text);
      return true;
    }
    if (c == '-' || (c >= '0' && c <= '9')) {
      std::string number;
      if (!ReadNumber(&number)) return false;
      *value = std::move(number);
      return true;
    }
    // null leaves the column unset, unlike "", which sets it to an empty text. Anything stuck to
    // the word, as in nullx, is refused by ReadObject, which expects a comma or brace next.
    if (text_.substr(at_, 4) == "null") {
      at_ += 4;
      value->reset();
      return true;
    }
    return Fail("the value of \"" + name + "\" must be a string, a number or null");
  }

  // JSON number syntax; the text is kept as written.
  bool ReadNumber(std::string* number) {
    const size_t start = at_;
    if (Peek() == '-') ++at_;
    // A leading zero stands alone: for 01 the number ends after 0, and ReadObject then fails on
    // the 1.
    if (Peek() == '0') {
      ++at_;
    } else if (Peek() >= '1' && Peek() <= '9') {
      while (Peek() >= '0' && Peek() <= '9') ++at_;
    } else {
      return Fail("a malformed number");
    }
    if (Peek() == '.') {
      ++at_;
      if (!(Peek() >= '0' && Peek() <= '9')) return Fail("a malformed number");
      while (Peek() >= '0' && Peek() <= '9') ++at_;
    }
    if (Peek() == 'e' || Peek() == 'E') {
      ++at_;
      if (Peek() == '+' || Peek() == '-') ++at_;
      if (!(Peek() >= '0' && Peek() <= '9')) return Fail("a malformed number");
      while (Peek() >= '0' && Peek() <= '9') ++at_;
    }
    *number = std::string(text_.substr(start, at_ - start));
    return true;
  }

  bool ReadHex4(char32_t* value) {
    // at_ never passes the end of the text, so this unsigned subtraction cannot wrap.
    if (text_.size() - at_ < 4) return Fail("a \\u escape needs four hex digits");
    *value = 0;
    for (int i = 0; i < 4; ++i) {
      const char c = text_[at_++];
      int digit = -1;
      if (c >= '0' && c <= '9') digit = c - '0';
      if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
      if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
      if (digit < 0) return Fail("a \\u escape needs four hex digits");
      *value = *value << 4 | static_cast<char32_t>(digit);
    }
    return true;
  }

  bool ReadUnicodeEscape(std::string* out) {
    char32_t cp = 0;
    if (!ReadHex4(&cp)) return false;
    // A low surrogate is valid only as the second half of a pair, which is read below.
    if (cp >= 0xDC00 && cp <= 0xDFFF) return Fail("a lone low surrogate in a \\u escape");
    if (cp >= 0xD800 && cp <= 0xDBFF) {
      char32_t low = 0;
      if (text_.substr(at_, 2) != "\\u") return Fail("a lone high surrogate in a \\u escape");
      at_ += 2;
      if (!ReadHex4(&low)) return false;
      if (low < 0xDC00 || low > 0xDFFF) return Fail("a lone high surrogate in a \\u escape");
      cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
    }
    AppendUtf8(out, cp);
    return true;
  }

  bool ReadEscape(std::string* out) {
    // Reached when the text stops right after a backslash.
    if (at_ >= text_.size()) return Fail("a string that never ends");
    const char c = text_[at_++];
    switch (c) {
      case '"': *out += '"'; return true;
      case '\\': *out += '\\'; return true;
      case '/': *out += '/'; return true;
      case 'b': *out += '\b'; return true;
      case 'f': *out += '\f'; return true;
      case 'n': *out += '\n'; return true;
      case 'r': *out += '\r'; return true;
      case 't': *out += '\t'; return true;
      case 'u': return ReadUnicodeEscape(out);
      default: return Fail("an unknown escape in a string");
    }
  }

  bool ReadString(std::string* out) {
    // Callers have already seen the quote with Peek, so it is stepped over without a test.
    ++at_;  // the opening quote
    for (;;) {
      if (at_ >= text_.size()) return Fail("a string that never ends");
      const char c = text_[at_++];
      if (c == '"') return true;
      // The cast is needed where char is signed: bytes of UTF-8 sequences from 0x80 up would be
      // negative and pass for control characters.
      if (static_cast<unsigned char>(c) < 0x20) return Fail("a control character inside a string");
      if (c != '\\') {
        *out += c;
      } else if (!ReadEscape(out)) {
        return false;
      }
    }
  }

  std::string_view text_;
  size_t at_ = 0;
  int line_ = 1;
  std::string error_;
};

}  // namespace

std::string JsonString(std::string_view utf8) {
  std::string out = "\"";
  for (const char c : utf8) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (byte < 0x20 || byte == 0x7F) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", byte);
      out += escape;
    } else {
      out += c;
    }
  }
  return out + '"';
}

std::string WriteJson(const std::vector<DescriptionRecord>& records) {
  if (records.empty()) return "[]\n";
  std::string json = "[\n";
  for (size_t r = 0; r < records.size(); ++r) {
    const std::array<std::string, kColumns> texts = RecordTexts(records[r]);
    json += "  {";
    for (size_t i = 0; i < texts.size(); ++i) {
      if (i > 0) json += ", ";
      json += JsonString(kColumnNames[i]) + ": ";
      // RecordTexts returns its texts in column order, so i serves both as the index of the name
      // and as the column number.
      json += IsNumberColumn(static_cast<int>(i)) ? texts[i] : JsonString(texts[i]);
    }
    // JSON allows no comma after the last entry: with three records, r = 0 and 1 get one and r = 2
    // does not.
    json += r + 1 < records.size() ? "},\n" : "}\n";
  }
  return json + "]\n";
}

bool ReadJsonRows(std::string_view text, std::vector<CatalogueRow>* rows, std::vector<std::string>* errors) {
  rows->clear();
  JsonReader reader(text);
  // The reader stops at its first error, so at most one message is added here, unlike the CSV side
  // with its list of bad rows.
  if (reader.ReadRows(rows)) return true;
  errors->push_back(reader.error());
  return false;
}

}  // namespace cattool
