// Where a piece's files go in the site.
#include "cattool/web/web_piece.h"

namespace cattool {

std::string ImagePath(const std::string& name) { return "img/" + name + ".png"; }
std::string ThumbnailPath(const std::string& name) { return "img/" + name + ".thumb.png"; }
std::string ArtCopyPath(const std::string& name) { return "art/" + name; }
std::string PagePath(const std::string& name) { return "piece/" + name + ".html"; }

}  // namespace cattool
