// Picking the file variant a display shows for the caller's terminal.
#include "door/terminal/display_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <string_view>

#include "door/drivers/file_system.h"
#include "door/record/od_control.h"
#include "door/terminal/art_kind.h"
#include "door/terminal/kit_log.h"

namespace door {

namespace {

struct Variant {
  const char* upper;
  const char* lower;
  bool allowed;
};

// Search levels 4 (RIP) down to 1 (ASC).
std::array<Variant, 4> Variants() {
  return {{
      {".RIP", ".rip", od_control.caller_rip != 0},
      {".AVT", ".avt", od_control.caller_avatar != 0},
      {".ANS", ".ans", od_control.caller_ansi != 0},
      {".ASC", ".asc", true},
  }};
}

// Only a regular file counts: a FIFO would hold the display in its open for
// ever, a directory opens but never reads. Anything else than a missing file
// is logged. Displays read nothing a crash could damage, so they open
// through the system's calls, not the file-system driver tests count.
File Open(const std::string& path) {
  mode_t kind = 0;
  const int fd = OpenPlainFile(SystemFiles(), path.c_str(), 0, &kind);
  if (fd < 0) {
    if (kind != 0) LogNotPlainFile(path.c_str(), kind);
    return nullptr;
  }
  File f(fdopen(fd, "rb"));
  if (!f) close(fd);
  return f;
}

// The first variant from level `first` (index into Variants) down that opens.
File OpenVariant(const char* name, size_t first, size_t* found) {
  std::array<Variant, 4> variants = Variants();
  for (size_t i = first; i < variants.size(); ++i) {
    if (!variants[i].allowed) continue;
    for (const char* extension : {variants[i].upper, variants[i].lower}) {
      File f = Open(std::string(name) + extension);
      if (f) {
        *found = i;
        return f;
      }
    }
  }
  return nullptr;
}

// What follows the last slash: a full stop in a directory name (a home
// directory such as /srv/bbs.d/murantix/) is no extension.
std::string_view FileNamePart(std::string_view path) {
  const size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

bool HasExtension(const char* name) { return FileNamePart(name).find('.') != std::string_view::npos; }

}  // namespace

bool OpenDisplayFiles(const char* name, DisplayFiles* files) {
  *files = DisplayFiles{};
  if (HasExtension(name)) {
    files->explicit_name = true;
    files->main = Open(name);
    if (!files->main) return false;
    const ArtKind kind = ArtKindOfName(name);
    files->rip = files->rip_only = kind == ArtKind::kRip;
    files->avatar = kind == ArtKind::kAvatar;
    return true;
  }
  size_t level = 0;
  files->main = OpenVariant(name, 0, &level);
  if (!files->main) return false;
  constexpr size_t kAvatarLevel = 1;
  files->avatar = level == kAvatarLevel;
  if (level == 0) {
    files->rip = true;
    size_t companion_level = 0;
    files->companion = OpenVariant(name, 1, &companion_level);
    files->rip_only = !files->companion;
    files->avatar = files->companion && companion_level == kAvatarLevel;
  }
  return true;
}

}  // namespace door
