// What kind of art a file holds, told by its name: the last extension of the
// file name (after the last slash), in any case. Every place that asks "is
// this RIP" or "is this ANSI" asks here, so a name such as A.RIP.ANS is the
// same kind wherever it is seen.
#pragma once

#include <string_view>

namespace door {

enum class ArtKind {
  kRip,     // .RIP: RIPscrip graphics
  kAnsi,    // .ANS: ANSI text art
  kAvatar,  // .AVT: AVATAR text art
  kAscii,   // .ASC: plain text
  kOther,   // any other extension, or none
};

// The kind of the file at path. A full stop in a directory name is no
// extension; a name ending in a full stop has an empty one (kOther).
ArtKind ArtKindOfName(std::string_view path);

// The last extension of the file name in path, without its full stop; empty
// when there is none.
std::string_view LastExtension(std::string_view path);

}  // namespace door
