// Reading and writing catalogue CSV.
#include "cattool/cat_csv.h"

namespace cattool {
namespace {

// Turns catalogue CSV text into rows, and records back into CSV text. For reading, SplitCsv runs a
// CsvReader over the text to get numbered lines of fields; ReadCsvRows then has ReadHeader
// translate the first line into column numbers and files the later fields under them. For writing,
// WriteCsv passes the text of each column through CsvField, which quotes by rules the reader
// undoes. A quote out of place or a bad header ends the reading at once, while rows with a wrong
// field count are gathered so that one run reports them all.
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// A quote anywhere forces quoting, because ReadField refuses one inside an unquoted field.
bool NeedsQuotes(std::string_view text) {
  return text.find_first_of(",\"\r\n") != std::string_view::npos ||
         (!text.empty() && (text.front() == ' ' || text.back() == ' '));
}

// Reads CSV text field by field.
class CsvReader {
 public:
  explicit CsvReader(std::string_view text) : text_(text) {
    if (text_.substr(0, kByteOrderMark.size()) == kByteOrderMark) at_ = kByteOrderMark.size();
  }

  bool Split(std::vector<CsvLine>* lines, std::string* error) {
    lines->clear();
    while (at_ < text_.size()) {
      // Only a line end right where a record would begin counts as blank; a line holding just
      // spaces becomes a record with one field.
      if (AtLineEnd()) {  // a blank line
        SkipLineEnd();
        continue;
      }
      // Takes line_ before ReadLine moves it on, so a record that spans several lines is reported
      // by its first.
      CsvLine line{line_, {}};
      if (!ReadLine(&line.fields, error)) return false;
      lines->push_back(std::move(line));
    }
    return true;
  }

 private:
  // Reads text_[at_] unchecked, so callers make sure at_ is inside the text. A CR without LF after
  // it is ordinary field text.
  bool AtLineEnd() const {
    return text_[at_] == '\n' || (text_[at_] == '\r' && at_ + 1 < text_.size() && text_[at_ + 1] == '\n');
  }
  void SkipLineEnd() {
    at_ += text_[at_] == '\r' ? 2 : 1;
    ++line_;
  }

  bool ReadLine(std::vector<std::string>* fields, std::string* error) {
    for (;;) {
      std::string field;
      if (!ReadField(&field, error)) return false;
      fields->push_back(std::move(field));
      // Tested after the push, so a comma at the very end still yields an empty last field: "a,"
      // gives "a" and "".
      if (at_ >= text_.size()) return true;
      if (AtLineEnd()) {
        SkipLineEnd();
        return true;
      }
      // ReadField succeeds only at a comma, a line end or the end of the text, and the last two
      // are handled above.
      ++at_;  // the comma
    }
  }

  bool ReadField(std::string* field, std::string* error) {
    if (at_ < text_.size() && text_[at_] == '"') return ReadQuoted(field, error);
    while (at_ < text_.size() && text_[at_] != ',' && !AtLineEnd()) {
      if (text_[at_] == '"') {
        *error = Here() + "a quote inside a field that does not start with one";
        return false;
      }
      *field += text_[at_++];
    }
    return true;
  }

  bool ReadQuoted(std::string* field, std::string* error) {
    // Kept because line_ moves on with each line break in the field, and the error should point to
    // the opening quote.
    const int started = line_;
    ++at_;
    for (;;) {
      if (at_ >= text_.size()) {
        *error = "line " + std::to_string(started) + ": a quoted field that never ends";
        return false;
      }
      const char c = text_[at_++];
      // Line ends inside quotes never reach SkipLineEnd, so they are counted here; CR LF counts
      // once, by its LF.
      if (c == '\n') ++line_;
      if (c != '"') {
        *field += c;
        continue;
      }
      // A quote followed by another stands for one quote and the field goes on: "a""b" is read as
      // a"b.
      if (at_ < text_.size() && text_[at_] == '"') {
        *field += '"';
        ++at_;
        continue;
      }
      if (at_ < text_.size() && text_[at_] != ',' && !AtLineEnd()) {
        *error = Here() + "text after a closing quote";
        return false;
      }
      return true;
    }
  }

  std::string Here() const { return "line " + std::to_string(line_) + ": "; }

  std::string_view text_;
  size_t at_ = 0;
  int line_ = 1;
};

// The columns the header names, in its order.
bool ReadHeader(const CsvLine& header, std::vector<int>* columns, std::vector<std::string>* errors) {
  const std::string where = "line " + std::to_string(header.nLine) + ": ";
  std::array<bool, kColumns> seen{};
  for (const std::string& name : header.fields) {
    const int column = ColumnByName(name);
    if (column < 0) {
      errors->push_back(where + "unknown column \"" + name + "\"");
      return false;
    }
    // A repeated column would let the later field overwrite the earlier one in the row.
    if (seen[static_cast<size_t>(column)]) {
      errors->push_back(where + "column \"" + name + "\" named twice");
      return false;
    }
    seen[static_cast<size_t>(column)] = true;
    columns->push_back(column);
  }
  if (!seen[kName]) {
    errors->push_back(where + "the header has no \"name\" column");
    return false;
  }
  return true;
}

}  // namespace

std::string CsvField(std::string_view text) {
  if (!NeedsQuotes(text)) return std::string(text);
  std::string quoted = "\"";
  for (const char c : text) {
    // Doubles each inner quote, so a"b is written as "a""b".
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + '"';
}

std::string WriteCsv(const std::vector<DescriptionRecord>& records) {
  std::string csv;
  for (int i = 0; i < kColumns; ++i) {
    if (i > 0) csv += ',';
    csv += kColumnNames[static_cast<size_t>(i)];
  }
  csv += '\n';
  for (const DescriptionRecord& record : records) {
    const std::array<std::string, kColumns> texts = RecordTexts(record);
    for (size_t i = 0; i < texts.size(); ++i) {
      if (i > 0) csv += ',';
      csv += CsvField(texts[i]);
    }
    csv += '\n';
  }
  return csv;
}

bool SplitCsv(std::string_view text, std::vector<CsvLine>* lines, std::string* error) {
  return CsvReader(text).Split(lines, error);
}

bool ReadCsvRows(std::string_view text, std::vector<CatalogueRow>* rows, std::vector<std::string>* errors) {
  rows->clear();
  std::vector<CsvLine> lines;
  std::string error;
  if (!SplitCsv(text, &lines, &error)) {
    errors->push_back(error);
    return false;
  }
  if (lines.empty()) {
    errors->push_back("line 1: no header row");
    return false;
  }
  std::vector<int> columns;
  if (!ReadHeader(lines.front(), &columns, errors)) return false;
  for (size_t i = 1; i < lines.size(); ++i) {
    const CsvLine& line = lines[i];
    // Fields are matched to columns by position, so a row of another length cannot be placed; it
    // is reported and the rest are still checked.
    if (line.fields.size() != columns.size()) {
      errors->push_back("line " + std::to_string(line.nLine) + ": " + std::to_string(line.fields.size()) +
                        " fields, the header has " + std::to_string(columns.size()));
      continue;
    }
    CatalogueRow row;
    row.nLine = line.nLine;
    // With a header of two names, columns[1] says where the second field goes. An empty field is
    // stored as an empty string, which differs from a column the header leaves out.
    for (size_t c = 0; c < columns.size(); ++c) row.values[static_cast<size_t>(columns[c])] = line.fields[c];
    rows->push_back(std::move(row));
  }
  // Looks at the whole list, so the caller must pass errors in empty for the result to speak of
  // this text alone.
  return errors->empty();
}

}  // namespace cattool
