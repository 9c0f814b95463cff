// The site's pages: the index of thumbnails in catalogue order and one page
// a piece. Every text is escaped for HTML; names in links are percent-encoded.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "cattool/web/web_piece.h"

namespace cattool {

// & < > " ' as character references; UTF-8 text otherwise as it is.
std::string EscapeHtml(std::string_view text);
// A path segment with every byte but letters, digits, - . _ ~ as %XX.
std::string EncodeUrlSegment(std::string_view segment);
// A code page 437 text as escaped UTF-8.
std::string Cp437Html(std::string_view cp437);

std::string IndexPage(const std::vector<Piece>& pieces);
std::string PiecePage(const Piece& piece);
std::string StyleSheet();

}  // namespace cattool
