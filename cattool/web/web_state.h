// The site's state file, .murantix-web in its directory: one line a piece
// the tool made files for, with the art file's identity and size and time
// of change, the record's fields (not the uploader, whom the site does not
// name) and the outcome of its render. A second run
// renders again only what differs, and removes only files it made.
#pragma once

#include <map>
#include <string>

#include "cattool/web/web_piece.h"

namespace cattool {

inline constexpr char kStateName[] = ".murantix-web";

struct PieceState {
  FileStamp stamp;
  std::string recordHex;  // the record's 98 bytes, without the uploader
  bool bPresent = false;  // the art file was there
  RenderOutcome render;
  bool bCopied = false;
};

using SiteState = std::map<std::string, PieceState>;

// The pieces of a state file's text; lines that do not read are left out
// (those pieces are made again).
SiteState ParseState(const std::string& text);
std::string StateText(const SiteState& state);
// The record as hex digits, for the state file; the uploader's field is
// left empty.
std::string RecordHex(const DescriptionRecord& record);

}  // namespace cattool
