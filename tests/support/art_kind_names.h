// File names and the kind of art each is, for the tests of every place that
// tells a file's kind from its name (the display, the viewer, upload and
// import): all of them must agree with this table.
#pragma once

#include <array>

#include "door/terminal/art_kind.h"

namespace door_test {

struct NamedKind {
  const char* name;  // a bare file name of at most 12 characters
  door::ArtKind kind;
};

inline constexpr std::array<NamedKind, 13> kNamedKinds = {{
    {"A.RIP.ANS", door::ArtKind::kAnsi},   // only the last extension counts
    {"B.ANS.RIP", door::ArtKind::kRip},
    {"a.rip", door::ArtKind::kRip},        // any case
    {"c.Ans", door::ArtKind::kAnsi},
    {"X.AVT", door::ArtKind::kAvatar},
    {"x.asc", door::ArtKind::kAscii},
    {"D..RIP", door::ArtKind::kRip},
    {".RIP", door::ArtKind::kRip},         // a DOS name with an empty base
    {"E.RIP.", door::ArtKind::kOther},     // an empty last extension
    {"F.RIPS", door::ArtKind::kOther},
    {"G.RI", door::ArtKind::kOther},
    {"H.ANS.TXT", door::ArtKind::kOther},
    {"RIP", door::ArtKind::kOther},        // no extension at all
}};

}  // namespace door_test
