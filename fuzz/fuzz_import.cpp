// The catalogue tool's import readers: any bytes as CSV or as JSON (the
// first byte's low bit picks), every row read turned into a record, and each
// record written back and read again unchanged.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "cattool/cat_csv.h"
#include "cattool/cat_json.h"
#include "fuzz/fuzz_support.h"

namespace {

using namespace cattool;

bool SameRecord(const DescriptionRecord& a, const DescriptionRecord& b) {
  return a.lSize == b.lSize && std::strcmp(a.szFileName, b.szFileName) == 0 && a.ftAdded == b.ftAdded &&
         std::strcmp(a.szUploader, b.szUploader) == 0 && std::strcmp(a.szDescription, b.szDescription) == 0 &&
         a.nDownloads == b.nDownloads && a.nMinBaud == b.nMinBaud;
}

std::vector<DescriptionRecord> Records(const std::vector<CatalogueRow>& rows) {
  std::vector<DescriptionRecord> records;
  for (const CatalogueRow& row : rows) {
    DescriptionRecord record{};
    std::string error;
    // Rows without a size would look for an art file: give them one.
    CatalogueRow sized = row;
    if (!sized.values[kSize].has_value() || sized.values[kSize]->empty()) sized.values[kSize] = "1";
    if (ApplyRow(sized, true, RowDefaults{"Sysop", 0}, &record, &error)) records.push_back(record);
  }
  return records;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::InputReader input(data, size);
  const bool json = (input.Byte() & 1) != 0;
  const std::string_view text = input.Rest();
  std::vector<CatalogueRow> rows;
  std::vector<std::string> errors;
  if (json) {
    ReadJsonRows(text, &rows, &errors);
  } else {
    ReadCsvRows(text, &rows, &errors);
  }
  const std::vector<DescriptionRecord> records = Records(rows);
  const std::string written = json ? WriteJson(records) : WriteCsv(records);
  std::vector<CatalogueRow> again;
  errors.clear();
  const bool read = json ? ReadJsonRows(written, &again, &errors) : ReadCsvRows(written, &again, &errors);
  if (!read) std::abort();
  const std::vector<DescriptionRecord> back = Records(again);
  if (back.size() != records.size()) std::abort();
  for (size_t i = 0; i < back.size(); ++i) {
    if (!SameRecord(back[i], records[i])) std::abort();
  }
  return 0;
}
