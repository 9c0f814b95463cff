// Catalogue rows as JSON: an array of objects, one per entry, with the
// members "name", "size", "added", "uploader", "description", "downloads"
// and "min_baud". Texts are UTF-8 (the code page 437 bytes converted), numbers
// are JSON numbers; reading also takes a number given as a string, and a
// member that is null or missing as not given.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "cattool/cat_rows.h"

namespace cattool {

// A JSON string literal: quotes, backslashes and control codes escaped,
// everything else as it is.
std::string JsonString(std::string_view utf8);
// The array, one object a line.
std::string WriteJson(const std::vector<DescriptionRecord>& records);

// Reads the array. False with "line N: reason" for anything that is not
// JSON, not an array of objects, an unknown or repeated member, or a member
// that is not a string, a number or null.
bool ReadJsonRows(std::string_view text, std::vector<CatalogueRow>* rows, std::vector<std::string>* errors);

}  // namespace cattool
