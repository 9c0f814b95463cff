// Catalogue rows as CSV: a header row naming the columns, then one row per
// entry; fields separated by commas, quoted with '"' when they hold a comma,
// a quote, a line end or blanks at either end, a quote inside doubled. Texts
// are UTF-8. Lines end in LF; CR LF is read as well, and a UTF-8 byte order
// mark at the start is passed over.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "cattool/cat_rows.h"

namespace cattool {

// One field as written in a row.
std::string CsvField(std::string_view text);
// The header and one row per record.
std::string WriteCsv(const std::vector<DescriptionRecord>& records);

// Splits CSV text into records of fields, with the line each starts on.
// Blank lines are passed over. False with "line N: reason" on a quote out of
// place or a quoted field that never ends.
struct CsvLine {
  int nLine;
  std::vector<std::string> fields;
};
bool SplitCsv(std::string_view text, std::vector<CsvLine>* lines, std::string* error);

// The rows of a CSV catalogue: the header's columns must be known and
// appear once, "name" among them, and every row must have as many fields.
bool ReadCsvRows(std::string_view text, std::vector<CatalogueRow>* rows, std::vector<std::string>* errors);

}  // namespace cattool
