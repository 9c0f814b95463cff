// Reading and writing the site's state file: a heading line, then one line
// of tab-separated fields a piece.
#include "cattool/web/web_state.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "cattool/cat_text.h"

namespace cattool {
namespace {

// Converts between a map of pieces and the state file's text, without opening the file itself.
// StateText writes the fields in a fixed order and ParseLine reads them back by position, so the
// two must change together with kFields. A text with another heading gives an empty state, while a
// bad line costs only its own piece.
constexpr char kHeading[] = "murantix-web 1";
constexpr size_t kFields = 15;

// Empty parts are kept, so an empty last field still counts: "a\t\t" split at tabs gives "a", ""
// and "". Text that ends in the separator therefore yields one empty part more.
std::vector<std::string> Split(const std::string& line, char separator) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (size_t at; (at = line.find(separator, start)) != std::string::npos; start = at + 1) {
    parts.push_back(line.substr(start, at - start));
  }
  parts.push_back(line.substr(start));
  return parts;
}

bool Number(const std::string& text, int64_t min, int64_t max, int64_t* value) {
  std::string reason;
  return !text.empty() && ParseWholeNumber(text, min, max, value, &reason);
}

bool ParseLine(const std::vector<std::string>& f, PieceState* piece) {
  int64_t n[12] = {};
  // One range for each of fields 1 to 12, in file order; field 0 is the name. The UINT32_MAX
  // limits let the sizes be narrowed below without loss.
  const int64_t limits[12][2] = {{0, INT64_MAX}, {0, INT64_MAX}, {0, INT64_MAX}, {INT64_MIN + 1, INT64_MAX},
                                 {0, 999999999}, {0, 1},         {0, 1},         {0, 1},
                                 {0, UINT32_MAX}, {0, UINT32_MAX}, {0, UINT32_MAX}, {0, UINT32_MAX}};
  for (size_t i = 0; i < 12; ++i) {
    if (!Number(f[i + 1], limits[i][0], limits[i][1], &n[i])) return false;
  }
  // Reached only when all twelve numbers were in range, so a refused line leaves the piece
  // untouched.
  piece->stamp = FileStamp{static_cast<dev_t>(n[0]), static_cast<ino_t>(n[1]), static_cast<off_t>(n[2]), n[3], n[4]};
  piece->bPresent = n[5] != 0;
  piece->bCopied = n[6] != 0;
  piece->render.bRendered = n[7] != 0;
  piece->render.width = static_cast<uint32_t>(n[8]);
  piece->render.height = static_cast<uint32_t>(n[9]);
  piece->render.thumbWidth = static_cast<uint32_t>(n[10]);
  piece->render.thumbHeight = static_cast<uint32_t>(n[11]);
  piece->recordHex = f[13];
  piece->render.problem = f[14];
  return true;
}

}  // namespace

std::string RecordHex(const DescriptionRecord& record) {
  // The site is public and so is this file beside it: the uploader, whom
  // the pages do not name, is left out.
  DescriptionRecord shown = record;
  // Clearing the whole array, not just its first byte, keeps leftovers behind a short name out of
  // the hex.
  std::memset(shown.szUploader, 0, sizeof shown.szUploader);
  uint8_t bytes[kRecordSize];
  EncodeRecord(shown, bytes);
  std::string hex;
  for (const uint8_t byte : bytes) {
    // Two digits and the terminating zero; byte 10 becomes "0a".
    char two[3];
    std::snprintf(two, sizeof two, "%02x", byte);
    hex += two;
  }
  return hex;
}

SiteState ParseState(const std::string& text) {
  SiteState state;
  const std::vector<std::string> lines = Split(text, '\n');
  if (lines.empty() || lines[0] != kHeading) return state;
  for (size_t i = 1; i < lines.size(); ++i) {
    const std::vector<std::string> fields = Split(lines[i], '\t');
    PieceState piece;
    std::string reason;
    // The count is tested first because ParseLine indexes up to field 14 unchecked. The empty part
    // after the final newline has one field and is dropped here too.
    if (fields.size() != kFields || !CheckFileName(fields[0], &reason) || !ParseLine(fields, &piece)) continue;
    // If a name occurs twice, the later line wins.
    state[fields[0]] = piece;
  }
  return state;
}

std::string StateText(const SiteState& state) {
  std::string text = std::string(kHeading) + "\n";
  for (const auto& [name, piece] : state) {
    const FileStamp& s = piece.stamp;
    const RenderOutcome& r = piece.render;
    std::string problem = r.problem;
    for (char& c : problem) {
      // A tab here would make a sixteenth field and a newline would break the line in two, and
      // ParseState would then drop the piece.
      if (c == '\t' || c == '\n' || c == '\r') c = ' ';
    }
    const std::vector<std::string> fields = {
        name, std::to_string(s.dev), std::to_string(s.ino), std::to_string(s.size), std::to_string(s.mtimeSeconds),
        std::to_string(s.mtimeNanoseconds), piece.bPresent ? "1" : "0", piece.bCopied ? "1" : "0",
        r.bRendered ? "1" : "0", std::to_string(r.width), std::to_string(r.height), std::to_string(r.thumbWidth),
        std::to_string(r.thumbHeight), piece.recordHex, problem};
    for (size_t i = 0; i < fields.size(); ++i) text += fields[i] + (i + 1 < fields.size() ? "\t" : "\n");
  }
  return text;
}

}  // namespace cattool
