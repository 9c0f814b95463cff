// import: catalogue entries from CSV or JSON, merged into the catalogue or
// replacing it. Every row is checked before anything is written; a row that
// does not fit the record is reported with its line and nothing changes.
#include <strings.h>

#include <string>
#include <unordered_map>
#include <vector>

#include "cattool/cat_commands.h"
#include "cattool/cat_csv.h"
#include "cattool/cat_gallery.h"
#include "cattool/cat_io.h"
#include "cattool/cat_json.h"
#include "cattool/cat_store.h"
#include "cattool/cat_text.h"

namespace cattool {
namespace {

// Imports catalogue rows as one step that either succeeds whole or is refused. RunImport checks
// the uploader, then ReadRows picks the format, reads the input and looks for repeated names; only
// after that does ChangeCatalogue run the callback in which ApplyRows edits the records. Problems
// with rows collect in one list of errors, and a single entry there makes the callback return
// false.
bool EndsWith(const std::string& text, const char* suffix) {
  const size_t length = std::char_traits<char>::length(suffix);
  return text.size() >= length && strcasecmp(text.c_str() + text.size() - length, suffix) == 0;
}

// An explicit option wins over the file's ending, which is compared without regard to case.
// Standard input, "-", has no ending and so needs the option.
Format ImportFormat(const ToolOptions& options) {
  if (options.format != Format::kNone) return options.format;
  if (EndsWith(options.args[0], ".csv")) return Format::kCsv;
  if (EndsWith(options.args[0], ".json")) return Format::kJson;
  return Format::kNone;
}

std::string RowName(const CatalogueRow& row) { return row.values[kName].value_or(""); }

// A name given twice would make two entries of one file.
void FindRepeatedNames(const std::vector<CatalogueRow>& rows, std::vector<std::string>* errors) {
  std::unordered_map<std::string, int> firstLine;
  for (const CatalogueRow& row : rows) {
    const std::string name = RowName(row);
    if (name.empty()) continue;
    const auto [at, added] = firstLine.emplace(name, row.nLine);
    if (!added) {
      errors->push_back("line " + std::to_string(row.nLine) + ": name: " + name + " is on line " +
                        std::to_string(at->second) + " already");
    }
  }
}

struct ImportCounts {
  size_t added = 0;
  size_t updated = 0;
};

// Builds the new records from the rows and the current ones.
void ApplyRows(const std::vector<CatalogueRow>& rows, bool replace, const RowDefaults& defaults, Records* records,
               ImportCounts* counts, std::vector<std::string>* errors) {
  // Cleared before the index is built, so in replace mode no row finds an existing entry and each
  // one is added.
  if (replace) records->clear();
  std::unordered_map<std::string, size_t> byName;
  // Holds positions, not pointers, since push_back below may move the records. Should the
  // catalogue hold a name twice, the first entry is the one updated. Rows added below are not
  // indexed, which is why FindRepeatedNames has to run first.
  for (size_t i = 0; i < records->size(); ++i) byName.emplace((*records)[i].szFileName, i);
  for (const CatalogueRow& row : rows) {
    std::string error;
    const auto existing = byName.find(RowName(row));
    // A row without a name is never matched to an existing entry; it goes to ApplyRow as a new
    // one.
    if (existing != byName.end() && !RowName(row).empty()) {
      if (ApplyRow(row, false, defaults, &(*records)[existing->second], &error)) {
        ++counts->updated;
      } else {
        // Goes on after a failed row so that all bad rows are reported together.
        errors->push_back(error);
      }
      continue;
    }
    DescriptionRecord record{};
    if (ApplyRow(row, true, defaults, &record, &error)) {
      records->push_back(record);
      ++counts->added;
    } else {
      errors->push_back(error);
    }
  }
}

bool ReadRows(const ToolOptions& options, std::vector<CatalogueRow>* rows, std::vector<std::string>* errors) {
  const Format format = ImportFormat(options);
  if (format == Format::kNone) {
    errors->push_back("say --csv or --json (the file name does not end in .csv or .json)");
    return false;
  }
  std::string text, error;
  // "-" must bypass FromStartDirectory, which would turn it into a path and hide standard input
  // from ReadInput.
  if (!ReadInput(options.args[0] == "-" ? "-" : FromStartDirectory(options.args[0]), &text, &error)) {
    errors->push_back(error);
    return false;
  }
  const bool read = format == Format::kCsv ? ReadCsvRows(text, rows, errors) : ReadJsonRows(text, rows, errors);
  if (read) FindRepeatedNames(*rows, errors);
  return errors->empty();
}

void ComplainAll(const std::vector<std::string>& errors) {
  for (const std::string& error : errors) Complain(error);
}

}  // namespace

int RunImport(const ToolOptions& options) {
  std::vector<CatalogueRow> rows;
  std::vector<std::string> errors;
  RowDefaults defaults;
  std::string error;
  // The length is tested after conversion, so it counts CP437 bytes, one per character, and not
  // the longer UTF-8 form.
  if (!Utf8ToCp437Text(options.uploader, &defaults.uploader, &error) || defaults.uploader.size() >= kUploaderField ||
      !IsPrintableCp437(defaults.uploader)) {
    Complain("--uploader: up to 32 printable characters");
    return kExitProblems;
  }
  // Taken once, so all rows of an import share the same default time.
  defaults.ftAdded = AddedNow();
  if (!ReadRows(options, &rows, &errors)) {
    ComplainAll(errors);
    Complain("nothing imported");
    return kExitError;
  }
  ImportCounts counts;
  const bool changed = ChangeCatalogue(
      [&](CatalogueContents& contents, std::string* reason) {
        // Records may already be partly changed when an error turns up; returning false tells
        // ChangeCatalogue that the change is refused.
        ApplyRows(rows, options.bReplace, defaults, &contents.records, &counts, &errors);
        if (!errors.empty()) *reason = "nothing imported";
        return errors.empty();
      },
      &error);
  if (!changed) {
    // Empty when ChangeCatalogue failed for a reason of its own; then just its message is printed.
    ComplainAll(errors);
    Complain(error);
    return kExitError;
  }
  if (options.bReplace) {
    Say("catalogue replaced: " + std::to_string(counts.added) + " entries");
  } else {
    Say("imported: " + std::to_string(counts.added) + " added, " + std::to_string(counts.updated) + " updated");
  }
  return kExitOk;
}

}  // namespace cattool
