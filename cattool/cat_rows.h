// Catalogue entries as rows of named text fields, the form the CSV and JSON
// files carry, and the checks that turn a row into a record the door loads.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/mx_datfile.h"

namespace cattool {

enum Column { kName, kSize, kAdded, kUploader, kDescription, kDownloads, kMinBaud, kColumns };

// "name", "size", "added", "uploader", "description", "downloads", "min_baud".
extern const std::array<std::string_view, kColumns> kColumnNames;
// The column of that name (any case), or -1.
int ColumnByName(std::string_view name);

// One row as read: UTF-8 texts (numbers as their digits); a column missing
// from the row is empty. An empty number or date counts as not given.
struct CatalogueRow {
  int nLine = 0;  // where the row starts in its file
  std::array<std::optional<std::string>, kColumns> values;
};

// The fields of a record as row texts.
std::array<std::string, kColumns> RecordTexts(const DescriptionRecord& record);

// What a new entry gets for the fields its row does not give.
struct RowDefaults {
  std::string uploader;  // code page 437
  uint32_t ftAdded = 0;
};

// Sets the fields the row gives in *record: the entry it updates, or a new
// entry (then the name and the description must be given; the size not
// given is that of the art file of that name in the current directory).
// False with "line N: field: reason" when a field does not fit the record.
bool ApplyRow(const CatalogueRow& row, bool isNew, const RowDefaults& defaults, DescriptionRecord* record,
              std::string* error);

// The reasons the texts of a stored record could not have come from a row
// (empty when none), for the check of an existing catalogue.
std::vector<std::string> RecordProblems(const DescriptionRecord& record);

}  // namespace cattool
