// Rows to records and back.
#include "cattool/cat_rows.h"

#include <strings.h>

#include <cstdio>
#include <cstring>

#include "app/mx_workdir.h"
#include "cattool/cat_text.h"

namespace cattool {

// Converts between catalogue records and rows of optional UTF-8 texts, with this table and the
// value arrays sharing the order of the Column enum. RecordTexts goes from record to row; ApplyRow
// goes back through the Take functions, which each check one column and store nothing that fails.
// Every Take function reads its column through Given, which settles whether an empty text counts
// as a value. RecordProblems applies similar text checks to records already stored.
const std::array<std::string_view, kColumns> kColumnNames = {"name",        "size",      "added",   "uploader",
                                                             "description", "downloads", "min_baud"};

namespace {

constexpr size_t kUploaderLength = kUploaderField - 1;

std::string Where(const CatalogueRow& row, Column column) {
  return "line " + std::to_string(row.nLine) + ": " + std::string(kColumnNames[column]) + ": ";
}

// The value of a column that counts as given, or null.
const std::string* Given(const CatalogueRow& row, Column column, bool emptyIsGiven) {
  const std::optional<std::string>& value = row.values[column];
  // Numbers and dates pass false, so an empty CSV cell leaves the field alone; texts pass true, so
  // an empty cell can clear the uploader.
  if (!value.has_value() || (!emptyIsGiven && value->empty())) return nullptr;
  return &*value;
}

// Returns true with *value untouched when the column is not given, so a caller has to preset it or
// ask Given again.
bool TakeNumber(const CatalogueRow& row, Column column, int64_t min, int64_t max, int64_t* value, std::string* error) {
  const std::string* text = Given(row, column, false);
  if (text == nullptr) return true;
  std::string reason;
  if (ParseWholeNumber(*text, min, max, value, &reason)) return true;
  *error = Where(row, column) + reason;
  return false;
}

// A text column converted to code page 437 and checked against its field.
bool TakeText(const CatalogueRow& row, Column column, size_t minLength, size_t maxLength, std::string* cp437,
              bool* given, std::string* error) {
  const std::string* text = Given(row, column, true);
  *given = text != nullptr;
  if (text == nullptr) return true;
  std::string reason;
  if (!Utf8ToCp437Text(*text, cp437, &reason)) {
    *error = Where(row, column) + reason;
    return false;
  }
  // Measured after the conversion, when each character is one byte: "é" is two bytes in UTF-8 but
  // counts as 1 here.
  if (cp437->size() < minLength || cp437->size() > maxLength) {
    *error = Where(row, column) + (minLength > 0 ? std::to_string(minLength) + " to " : "up to ") +
             std::to_string(maxLength) + " characters, not " + std::to_string(cp437->size());
    return false;
  }
  return true;
}

bool TakeName(const CatalogueRow& row, bool isNew, DescriptionRecord* record, std::string* error) {
  const std::string* name = Given(row, kName, true);
  if (name == nullptr || name->empty()) {
    // An update without a name keeps the name the record has; a new entry cannot do without one.
    if (!isNew) return true;
    *error = Where(row, kName) + "missing";
    return false;
  }
  std::string reason;
  if (!CheckFileName(*name, &reason)) {
    *error = Where(row, kName) + reason;
    return false;
  }
  StoreField(record->szFileName, *name);
  return true;
}

bool TakeSize(const CatalogueRow& row, bool isNew, DescriptionRecord* record, std::string* error) {
  // Since given sizes start at 0, -1 can stand for not given.
  int64_t size = -1;
  if (!TakeNumber(row, kSize, 0, INT32_MAX, &size, error)) return false;
  if (size < 0 && isNew) {
    // Looks up the file by the name already in the record, so TakeName must have run before.
    // Updates skip this and keep their stored size.
    size = RegularFileSize(record->szFileName);
    if (size < 0 || size > INT32_MAX) {
      *error = Where(row, kSize) + "not given, and there is no art file " + record->szFileName + " to take it from";
      return false;
    }
  }
  if (size >= 0) record->lSize = static_cast<int32_t>(size);
  return true;
}

bool TakeAdded(const CatalogueRow& row, DescriptionRecord* record, std::string* error) {
  const std::string* text = Given(row, kAdded, false);
  if (text == nullptr) return true;
  std::string reason;
  if (ParseAdded(*text, &record->ftAdded, &reason)) return true;
  *error = Where(row, kAdded) + reason;
  return false;
}

}  // namespace

int ColumnByName(std::string_view name) {
  for (int i = 0; i < kColumns; ++i) {
    const std::string_view known = kColumnNames[static_cast<size_t>(i)];
    // The lengths are compared first, because strncasecmp over the given length alone would take
    // "na" for "name". It also avoids needing a terminating zero, which a string_view may lack.
    if (known.size() == name.size() && strncasecmp(known.data(), name.data(), name.size()) == 0) return i;
  }
  return -1;
}

std::array<std::string, kColumns> RecordTexts(const DescriptionRecord& record) {
  std::array<std::string, kColumns> texts;
  texts[kName] = Cp437ToUtf8Text(record.szFileName);
  texts[kSize] = std::to_string(record.lSize);
  texts[kAdded] = FormatAdded(record.ftAdded);
  texts[kUploader] = Cp437ToUtf8Text(record.szUploader);
  texts[kDescription] = Cp437ToUtf8Text(record.szDescription);
  texts[kDownloads] = std::to_string(record.nDownloads);
  texts[kMinBaud] = std::to_string(record.nMinBaud);
  return texts;
}

bool ApplyRow(const CatalogueRow& row, bool isNew, const RowDefaults& defaults, DescriptionRecord* record,
              std::string* error) {
  // All changes go to a copy that replaces *record only at the end, so a row that fails halfway
  // leaves the entry as it was.
  DescriptionRecord result = *record;
  if (isNew) {
    // A new entry starts from zeroed fields and the defaults, so downloads and min_baud not given
    // stay 0.
    result = DescriptionRecord{};
    StoreField(result.szUploader, defaults.uploader);
    result.ftAdded = defaults.ftAdded;
  }
  if (!TakeName(row, isNew, &result, error)) return false;
  std::string text;
  bool given = false;
  if (!TakeText(row, kDescription, 1, kDescriptionField, &text, &given, error)) return false;
  if (given) {
    StoreField(result.szDescription, text);
  } else if (isNew) {
    *error = Where(row, kDescription) + "missing";
    return false;
  }
  if (!TakeText(row, kUploader, 0, kUploaderLength, &text, &given, error)) return false;
  if (given) StoreField(result.szUploader, text);
  if (!TakeSize(row, isNew, &result, error) || !TakeAdded(row, &result, error)) return false;
  int64_t number = -1;
  if (!TakeNumber(row, kDownloads, INT16_MIN, INT16_MAX, &number, error)) return false;
  // Asks Given instead of testing for -1, because -1 is itself within the range allowed for
  // downloads.
  if (Given(row, kDownloads, false) != nullptr) result.nDownloads = static_cast<int16_t>(number);
  if (!TakeNumber(row, kMinBaud, 0, UINT16_MAX, &number, error)) return false;
  if (Given(row, kMinBaud, false) != nullptr) result.nMinBaud = static_cast<uint16_t>(number);
  *record = result;
  return true;
}

// Gathers every problem instead of stopping at the first, so one check can report them all.
std::vector<std::string> RecordProblems(const DescriptionRecord& record) {
  std::vector<std::string> problems;
  std::string reason;
  if (!CheckFileName(record.szFileName, &reason)) problems.push_back("name: " + reason);
  if (record.szDescription[0] == '\0') problems.push_back("description: empty");
  if (!IsPrintableCp437(record.szDescription)) problems.push_back("description: holds control characters");
  if (!IsPrintableCp437(record.szUploader)) problems.push_back("uploader: holds control characters");
  if (record.lSize < 0) problems.push_back("size: negative");
  return problems;
}

}  // namespace cattool
