// The one rule for a file's kind of art: its last extension, in any case,
// a full stop in a directory name being no extension.
#include <gtest/gtest.h>

#include <string>

#include "door/terminal/art_kind.h"
#include "support/art_kind_names.h"

namespace {

using door::ArtKind;
using door::ArtKindOfName;

TEST(ArtKind, TheLastExtensionOfTheFileNameDecides) {
  for (const door_test::NamedKind& named : door_test::kNamedKinds) {
    SCOPED_TRACE(named.name);
    EXPECT_EQ(ArtKindOfName(named.name), named.kind);
    // A directory part, with full stops of its own, changes nothing.
    EXPECT_EQ(ArtKindOfName(std::string("/srv/bbs.rip/art.ans/") + named.name), named.kind);
  }
  const struct {
    const char* path;
    ArtKind kind;
  } paths[] = {
      {"", ArtKind::kOther},
      {"/srv/bbs.rip/MENU", ArtKind::kOther},  // a screen file named without extension
      {"dir.ans/", ArtKind::kOther},
      {"./A.RIP", ArtKind::kRip},
      {"../x.AvT", ArtKind::kAvatar},
  };
  for (const auto& c : paths) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(ArtKindOfName(c.path), c.kind);
  }
}

}  // namespace
