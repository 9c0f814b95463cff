// The site's HTML and style sheet: plain pages without scripts.
#include "cattool/web/web_html.h"

#include <cstdio>

#include "cattool/cat_text.h"

namespace cattool {
namespace {

// Builds the site's index, piece pages and style sheet as strings, without touching the disk.
// IndexPage joins one Card per piece and PiecePage lays out a single piece in full; both take the
// record's figures from RecordFields and fall back to NoImage when there is no render. Catalogue
// text is escaped where it enters, by Cp437Html or EscapeHtml in elements and by ImageTag in its
// attributes. Head and Field insert their arguments as they are, so callers pass finished HTML.
// Links are relative and expect index.html at the root with piece/, img/ and art/ beneath it.
constexpr char kGalleryTitle[] = "Murantix art gallery";

// title must be escaped already. root is the way back to the site's root from the page: empty for
// the index, "../" for a page in piece/.
std::string Head(const std::string& title, const std::string& root) {
  return "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
         "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
         "<title>" + title + "</title>\n<link rel=\"stylesheet\" href=\"" + root + "style.css\">\n</head>\n<body>\n";
}

// Works on the decimal text, so even the lowest int64_t needs no negation. A comma goes in where a
// multiple of three digits remains: 1234567 gets one before the 2 and one before the 5, giving
// 1,234,567.
std::string WithThousands(int64_t value) {
  const std::string digits = std::to_string(value);
  const size_t first = value < 0 ? 1 : 0;
  std::string out = digits.substr(0, first);
  for (size_t i = first; i < digits.size(); ++i) {
    // i > first keeps a comma from the very front, also after a minus sign: -123456 becomes
    // -123,456.
    if (i > first && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

std::string SizeText(int64_t bytes) { return WithThousands(bytes) + (bytes == 1 ? " byte" : " bytes"); }

std::string SpeedText(uint16_t baud) { return baud == 0 ? "any" : WithThousands(baud) + " bps"; }

// A SAUCE date CCYYMMDD as YYYY-MM-DD; anything else as it is.
std::string SauceDate(const char* date) {
  // The date must be terminated. Just its shape is tested: 19950314 becomes 1995-03-14, and eight
  // digits that name no real day are split in the same way.
  const std::string text = date;
  if (text.size() == 8 && text.find_first_not_of("0123456789") == std::string::npos) {
    return text.substr(0, 4) + "-" + text.substr(4, 2) + "-" + text.substr(6, 2);
  }
  return text;
}

std::string Attribute(const std::string& text) { return EscapeHtml(text); }

// source and alt are escaped here, so pass them unescaped; text from Cp437Html would have its "&"
// escaped twice. cssClass goes in as it is and must be a plain literal.
std::string ImageTag(const std::string& source, uint32_t width, uint32_t height, const std::string& alt,
                     const char* cssClass) {
  return "<img class=\"" + std::string(cssClass) + "\" src=\"" + Attribute(source) + "\" width=\"" +
         std::to_string(width) + "\" height=\"" + std::to_string(height) + "\" alt=\"" + Attribute(alt) + "\">";
}

// The mark of a piece without an image.
std::string NoImage(const Piece& piece) {
  // Absence is looked at first: for a missing art file its own reason is shown, whatever render
  // holds.
  const std::string why = !piece.bPresent ? piece.absence : piece.render.problem;
  return "<div class=\"noimage\"><span class=\"mark\">" + EscapeHtml(!piece.bPresent ? "Art file missing" : "No image") +
         "</span><span class=\"why\">" + EscapeHtml(why) + "</span></div>";
}

std::string Field(const char* label, const std::string& html) {
  return "<dt>" + std::string(label) + "</dt><dd>" + html + "</dd>";
}

std::string RecordFields(const Piece& piece) {
  const DescriptionRecord& record = piece.record;
  return Field("Size", SizeText(record.lSize)) + Field("Downloads", WithThousands(record.nDownloads)) +
         Field("Minimum speed", SpeedText(record.nMinBaud)) +
         Field("Added", EscapeHtml(FormatAdded(record.ftAdded)));
}

std::string Card(const Piece& piece) {
  const std::string name = Cp437Html(piece.name);
  // Without bSafeName the card shows the name and picture as plain content, with no link to a
  // piece page.
  const bool linked = piece.bSafeName;
  const std::string page = linked ? "piece/" + EncodeUrlSegment(piece.name + ".html") : "";
  // Both are needed: without the art file or a finished render, the card gets the "without" class
  // and the NoImage box.
  const bool hasImage = piece.bPresent && piece.render.bRendered;
  std::string html = std::string("<article class=\"piece") + (hasImage ? "" : " without") + "\">\n";
  // The suffix is added before encoding, so the whole file name forms one path segment. The alt
  // text is plain UTF-8 because ImageTag escapes it.
  const std::string picture =
      hasImage ? ImageTag("img/" + EncodeUrlSegment(piece.name + ".thumb.png"), piece.render.thumbWidth,
                          piece.render.thumbHeight, Cp437ToUtf8Text(piece.name), "thumb")
               : NoImage(piece);
  html += linked ? "<a class=\"picture\" href=\"" + Attribute(page) + "\">" + picture + "</a>\n" : picture + "\n";
  html += "<h2>" + (linked ? "<a href=\"" + Attribute(page) + "\">" + name + "</a>" : name) + "</h2>\n";
  html += "<p class=\"description\">" + Cp437Html(piece.record.szDescription) + "</p>\n";
  html += "<dl>" + RecordFields(piece) + "</dl>\n</article>\n";
  return html;
}

std::string SauceFields(const Piece& piece) {
  if (!piece.bHasSauce) return "<p class=\"nosauce\">No SAUCE record.</p>\n";
  const SauceRecord& sauce = piece.sauce;
  std::string html = "<h2>SAUCE</h2>\n<dl class=\"sauce\">";
  html += Field("Title", Cp437Html(sauce.szTitle)) + Field("Author", Cp437Html(sauce.szAuthor)) +
          Field("Group", Cp437Html(sauce.szGroup)) + Field("Date", Cp437Html(SauceDate(sauce.szDate)));
  // The Comments field is left out when there are none. Otherwise each line ends in a newline,
  // which the pre element keeps as a line break.
  if (!piece.comments.empty()) {
    std::string lines;
    for (const std::string& line : piece.comments) lines += Cp437Html(line) + "\n";
    html += Field("Comments", "<pre>" + lines + "</pre>");
  }
  return html + "</dl>\n";
}

}  // namespace

// Quotes are replaced too, so the result can stand inside an attribute as well as between tags.
// The bytes of multi-byte UTF-8 characters are all 0x80 or above and pass through whole.
std::string EscapeHtml(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

// Works on bytes, not characters, so a code page 437 name keeps its exact bytes in the link.
// "A#1.ANS" becomes "A%231.ANS"; a slash is encoded too, so the result stays one segment.
std::string EncodeUrlSegment(std::string_view segment) {
  std::string out;
  for (const char c : segment) {
    const auto byte = static_cast<unsigned char>(c);
    const bool plain = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9') ||
                       byte == '-' || byte == '.' || byte == '_' || byte == '~';
    if (plain) {
      out += c;
    } else {
      // Room for the percent sign, two hex digits and the terminator.
      char escaped[4];
      std::snprintf(escaped, sizeof escaped, "%%%02X", byte);
      out += escaped;
    }
  }
  return out;
}

std::string Cp437Html(std::string_view cp437) { return EscapeHtml(Cp437ToUtf8Text(cp437)); }

std::string IndexPage(const std::vector<Piece>& pieces) {
  const size_t count = pieces.size();
  // The index lies at the root, so its path to the style sheet is empty.
  std::string html = Head(kGalleryTitle, "");
  html += "<header>\n<h1>" + std::string(kGalleryTitle) + "</h1>\n<p>" + WithThousands(static_cast<int64_t>(count)) +
          (count == 1 ? " piece" : " pieces") + "</p>\n</header>\n<main class=\"grid\">\n";
  for (const Piece& piece : pieces) html += Card(piece);
  return html + "</main>\n</body>\n</html>\n";
}

std::string PiecePage(const Piece& piece) {
  const std::string name = Cp437Html(piece.name);
  // name is escaped already, as Head requires. The page lies one folder down, hence "../" here and
  // in the links below.
  std::string html = Head(name + " - " + kGalleryTitle, "../");
  html += "<header>\n<p class=\"back\"><a href=\"../index.html\">" + std::string(kGalleryTitle) + "</a></p>\n<h1>" +
          name + "</h1>\n<p class=\"description\">" + Cp437Html(piece.record.szDescription) + "</p>\n</header>\n<main>\n";
  if (piece.bPresent && piece.render.bRendered) {
    html += "<div class=\"render\">" +
            ImageTag("../img/" + EncodeUrlSegment(piece.name + ".png"), piece.render.width, piece.render.height,
                     Cp437ToUtf8Text(piece.name), "full") +
            "</div>\n";
  } else {
    html += NoImage(piece) + "\n";
  }
  html += "<dl class=\"record\">" + RecordFields(piece) + "</dl>\n";
  // The download link depends on the copy alone, so a piece that could not be rendered can still
  // be offered.
  if (piece.bCopied) {
    html += "<p class=\"download\"><a href=\"../art/" + Attribute(EncodeUrlSegment(piece.name)) + "\" download>" +
            "Download " + name + "</a></p>\n";
  }
  html += SauceFields(piece);
  return html + "</main>\n</body>\n</html>\n";
}

std::string StyleSheet() {
  // The class names are those Card, NoImage, PiecePage and SauceFields write, so rename them in
  // both places. The noimage box is 240px high, the same as the limit on a picture, which keeps
  // cards with and without an image about equal.
  return R"(body { margin: 0; background: #1d2330; color: #d8dce6; font: 15px/1.4 sans-serif; }
header { padding: 16px 24px; background: #141821; }
h1 { margin: 0 0 4px; font-size: 24px; color: #ffd75f; }
a { color: #8fc7ff; }
main { padding: 16px 24px; }
.grid { display: grid; grid-template-columns: repeat(auto-fill, minmax(340px, 1fr)); gap: 20px; }
.piece { background: #262d3d; padding: 10px; border-radius: 4px; }
.piece h2 { margin: 8px 0 2px; font-size: 16px; font-family: monospace; }
.picture { display: block; max-height: 240px; overflow: hidden; }
.thumb { display: block; max-width: 100%; height: auto; image-rendering: auto; }
.description { margin: 2px 0 6px; }
dl { display: grid; grid-template-columns: max-content 1fr; gap: 0 10px; margin: 0; font-size: 13px; }
dt { color: #9aa3b5; }
dd { margin: 0; }
.noimage { height: 240px; display: flex; flex-direction: column; justify-content: center; align-items: center;
  background: #3a2020; color: #ffb0b0; text-align: center; }
.noimage .mark { font-weight: bold; font-size: 16px; }
.noimage .why { font-size: 12px; padding: 4px 8px; }
.render { margin-bottom: 16px; }
.full { max-width: 100%; height: auto; image-rendering: pixelated; background: #000; }
.record, .sauce { max-width: 640px; margin-bottom: 12px; }
pre { margin: 0; font-family: monospace; white-space: pre-wrap; }
)";
}

}  // namespace cattool
