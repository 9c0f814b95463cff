/*
 * Cuts the extension off a path's last component and looks it up, ignoring case, in a small
 * constant table.
 */
#include "door/terminal/art_kind.h"

#include <strings.h>

#include <array>

namespace door {

namespace {

bool EqualsNoCase(std::string_view a, std::string_view b) {
  // Equal sizes must be settled first: strncasecmp gets one length for both, and views need no
  // closing NUL.
  return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

struct KindName {
  std::string_view extension;
  ArtKind kind;
};

constexpr std::array<KindName, 4> kKinds = {{
    {"rip", ArtKind::kRip},
    {"ans", ArtKind::kAnsi},
    {"avt", ArtKind::kAvatar},
    {"asc", ArtKind::kAscii},
}};

}  // namespace

std::string_view LastExtension(std::string_view path) {
  const size_t slash = path.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const size_t dot = name.rfind('.');
  // For "A." dot + 1 equals the size, which substr accepts, giving an empty view.
  return dot == std::string_view::npos ? std::string_view{} : name.substr(dot + 1);
}

ArtKind ArtKindOfName(std::string_view path) {
  const std::string_view extension = LastExtension(path);
  for (const KindName& known : kKinds) {
    if (EqualsNoCase(extension, known.extension)) return known.kind;
  }
  return ArtKind::kOther;
}

}  // namespace door
