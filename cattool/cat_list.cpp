// list and export: the catalogue as a table, as CSV or as JSON.
#include <algorithm>
#include <string>

#include "app/mx_config.h"
#include "cattool/cat_commands.h"
#include "cattool/cat_csv.h"
#include "cattool/cat_gallery.h"
#include "cattool/cat_io.h"
#include "cattool/cat_json.h"
#include "cattool/cat_store.h"
#include "cattool/cat_text.h"

namespace cattool {
namespace {

// The catalogue's records, or false after saying why.
bool LoadRecords(CatalogueContents* contents) {
  // Failure is silent here because ReadExistingCatalogue has already complained, both for a read
  // error and for a catalogue that does not exist.
  if (!ReadExistingCatalogue(contents)) return false;
  // A partial record at the end is only a warning: the whole records before it are still listed or
  // exported, and the exit status stays kExitOk.
  if (contents->nTrailingBytes != 0) {
    Complain(std::string(szAnsiDatFile) + " ends in a partial record of " + std::to_string(contents->nTrailingBytes) +
             " bytes, left out");
  }
  return true;
}

// Characters on screen: every code page 437 byte is one glyph, so the UTF-8
// text has one code point per byte of the field.
size_t Glyphs(const std::string& utf8) {
  // UTF-8 continuation bytes have the top bits 10, so counting the other bytes counts code points:
  // "é" is C3 A9, of which only C3 counts, giving 1.
  return static_cast<size_t>(std::count_if(utf8.begin(), utf8.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}

// Pads by glyphs, not bytes, so accented names line up; a longer text is returned whole and pushes
// the rest of its row right.
std::string PadRight(const std::string& text, size_t width) {
  const size_t glyphs = Glyphs(text);
  return glyphs >= width ? text : text + std::string(width - glyphs, ' ');
}

// Counts bytes, which is enough for the ASCII headings and digits passed to it.
std::string PadLeft(const std::string& text, size_t width) {
  return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

constexpr size_t kNameWidth = kFileNameField - 1;
// Ten digits hold the largest 32-bit size, 2147483647.
constexpr size_t kSizeWidth = 10;
constexpr size_t kAddedWidth = 16;
constexpr size_t kDownloadsWidth = 9;
constexpr size_t kMinBaudWidth = 8;

std::string TableRow(const std::array<std::string, kColumns>& texts, size_t uploaderWidth) {
  // The texts are indexed by Column, so the order on screen is free to differ from the enum: the
  // uploader and description come last here.
  std::string row = PadRight(texts[kName], kNameWidth) + "  " + PadLeft(texts[kSize], kSizeWidth) + "  " +
                    PadRight(texts[kAdded], kAddedWidth) + "  " + PadLeft(texts[kDownloads], kDownloadsWidth) + "  " +
                    PadLeft(texts[kMinBaud], kMinBaudWidth) + "  " + PadRight(texts[kUploader], uploaderWidth) + "  " +
                    texts[kDescription];
  while (!row.empty() && row.back() == ' ') row.pop_back();
  return row;
}

}  // namespace

int RunList(const ToolOptions&) {
  CatalogueContents contents;
  if (!LoadRecords(&contents)) return kExitError;
  std::array<std::string, kColumns> heading = {"NAME", "SIZE", "ADDED", "UPLOADER", "DESCRIPTION", "DOWNLOADS",
                                               "MIN BAUD"};
  size_t uploaderWidth = heading[kUploader].size();
  // A first pass over all records finds the uploader width, since every row, the heading included,
  // needs it before it can be laid out.
  for (const DescriptionRecord& record : contents.records) {
    uploaderWidth = std::max(uploaderWidth, Glyphs(Cp437ToUtf8Text(record.szUploader)));
  }
  std::string table = TableRow(heading, uploaderWidth) + "\n";
  for (const DescriptionRecord& record : contents.records) table += TableRow(RecordTexts(record), uploaderWidth) + "\n";
  const size_t count = contents.records.size();
  table += std::to_string(count) + (count == 1 ? " entry" : " entries");
  Say(table);
  return kExitOk;
}

int RunExport(const ToolOptions& options) {
  CatalogueContents contents;
  if (!LoadRecords(&contents)) return kExitError;
  // Anything but kJson, so also kNone when no format option was given, is written as CSV.
  const std::string text = options.format == Format::kJson ? WriteJson(contents.records) : WriteCsv(contents.records);
  std::string error;
  if (!WriteOutput(options.output.empty() ? "" : FromStartDirectory(options.output), text, &error)) {
    Complain(error);
    return kExitError;
  }
  return kExitOk;
}

}  // namespace cattool
