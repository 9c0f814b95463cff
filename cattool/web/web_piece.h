// One catalogue entry as the web site shows it: the record, what was found
// of its art file, and what became of its render.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include "app/mx_sauce.h"
#include "app/store/mx_record.h"

namespace cattool {

// What identifies the art file as it was rendered.
struct FileStamp {
  dev_t dev = 0;
  ino_t ino = 0;
  off_t size = 0;
  int64_t mtimeSeconds = 0;
  int64_t mtimeNanoseconds = 0;
  bool operator==(const FileStamp&) const = default;
};

// The site's images of a piece.
struct RenderOutcome {
  bool bRendered = false;
  uint32_t width = 0, height = 0;            // the full-size image
  uint32_t thumbWidth = 0, thumbHeight = 0;  // the thumbnail
  std::string problem;                       // why there is no image; empty when there is one
};

struct Piece {
  DescriptionRecord record{};
  std::string name;       // the record's file name
  bool bSafeName = false;  // a DOS 8.3 name, safe in paths and URLs
  bool bOwner = false;     // the first entry of its name: its pages and images are this entry's
  bool bPresent = false;   // the art file is a plain file that can be read
  std::string absence;     // why it is not, for the site's mark
  FileStamp stamp;
  bool bHasSauce = false;
  SauceRecord sauce{};
  std::vector<std::string> comments;  // the SAUCE comment lines, code page 437
  bool bPlaceholder = false;          // RIP and AVATAR pieces get a placeholder image
  RenderOutcome render;
  bool bCopied = false;  // the site holds a copy of the art file
};

// The site's files of a piece, relative to its directory.
std::string ImagePath(const std::string& name);
std::string ThumbnailPath(const std::string& name);
std::string ArtCopyPath(const std::string& name);
std::string PagePath(const std::string& name);

}  // namespace cattool
