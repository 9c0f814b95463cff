// The web site as a browser shows it: headless Chromium screenshots of the
// index and of a piece's page, checked for the art's pixels where the
// images are, and every image the pages name there and decoding.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cattool/cattool_runner.h"
#include "cattool/web_fixture.h"

namespace {

using cattool_test::DecodePng;
using cattool_test::Image;
using cattool_test::WebTest;

constexpr int kBrowserMs = 90000;
constexpr uint32_t kWindowWidth = 1280, kWindowHeight = 900;

// The 16 colours of the PC's palette as libansilove draws them: art pixels.
// The page's own colours are none of them, and no text is drawn in them.
bool IsArtColour(uint32_t rgb) {
  static constexpr uint32_t kPalette[] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA,
                                          0xAA5500, 0xAAAAAA, 0x555555, 0x5555FF, 0x55FF55, 0x55FFFF,
                                          0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};
  for (uint32_t colour : kPalette) {
    if (rgb == colour) return true;
  }
  return false;
}

size_t ArtPixels(const Image& shot) {
  size_t count = 0;
  for (uint32_t y = 0; y < shot.height; ++y) {
    for (uint32_t x = 0; x < shot.width; ++x) count += IsArtColour(shot.At(x, y)) ? 1 : 0;
  }
  return count;
}

std::string FindChromium() {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path != nullptr ? path : "/usr/bin:/bin");
  for (std::string dir; std::getline(dirs, dir, ':');) {
    for (const char* name : {"chromium", "chromium-browser"}) {
      const std::string candidate = dir + "/" + name;
      if (access(candidate.c_str(), X_OK) == 0) return candidate;
    }
  }
  return "";
}

std::string SourceFile(const std::string& relative) {
  std::ifstream in(std::string(MURANTIX_SOURCE_DIR) + "/" + relative, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string PercentDecoded(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

struct ImageTag {
  std::string source;
  uint32_t width, height;
};

// The value of attribute name="..." in tag.
std::string AttributeOf(const std::string& tag, const std::string& name) {
  const size_t at = tag.find(" " + name + "=\"");
  if (at == std::string::npos) return "";
  const size_t start = at + name.size() + 3;
  return tag.substr(start, tag.find('"', start) - start);
}

std::vector<ImageTag> ImageTags(const std::string& page) {
  std::vector<ImageTag> tags;
  for (size_t at = page.find("<img "); at != std::string::npos; at = page.find("<img ", at + 1)) {
    const std::string tag = page.substr(at, page.find('>', at) - at);
    const std::string width = AttributeOf(tag, "width"), height = AttributeOf(tag, "height");
    tags.push_back({AttributeOf(tag, "src"), static_cast<uint32_t>(width.empty() ? 0 : std::stoul(width)),
                    static_cast<uint32_t>(height.empty() ? 0 : std::stoul(height))});
  }
  return tags;
}

class WebBrowserTest : public WebTest {
 protected:
  void SetUp() override {
    WebTest::SetUp();
    chromium = FindChromium();
  }

  // A screenshot of the page at relative in the site, decoded.
  Image Screenshot(const std::string& relative, const std::string& shot) {
    const std::vector<std::string> argv = {
        chromium, "--headless", "--no-sandbox", "--disable-gpu", "--hide-scrollbars", "--no-first-run",
        "--user-data-dir=" + (dir / "chromium-profile"), "--screenshot=" + (dir / shot),
        "--window-size=" + std::to_string(kWindowWidth) + "," + std::to_string(kWindowHeight),
        "file://" + Site(relative)};
    EXPECT_EQ(cattool_test::RunProgram(dir.path(), argv, kBrowserMs), 0);
    return DecodePng(dir / shot);
  }

  // Every image the page names is in the site, decodes, and has the size its tag gives.
  void ExpectImagesThere(const std::string& page, const std::string& folder, size_t count) {
    const std::vector<ImageTag> tags = ImageTags(SiteText(page));
    EXPECT_EQ(tags.size(), count) << page;
    for (const ImageTag& tag : tags) {
      SCOPED_TRACE(tag.source);
      const Image image = DecodePng(Site(folder + PercentDecoded(tag.source)));
      ASSERT_TRUE(image.ok);
      EXPECT_EQ(image.width, tag.width);
      EXPECT_EQ(image.height, tag.height);
    }
  }

  std::string chromium;
};

TEST_F(WebBrowserTest, IndexShowsTheThumbnailsAndAPieceItsRender) {
  if (chromium.empty()) GTEST_SKIP() << "chromium is not installed (Debian package chromium): no screenshots";
  for (const char* name : {"SUNSET.ANS", "SKYLINE.ANS", "CAT.ANS", "LOGO.ANS", "SPACESHP.ANS", "PLANET.RIP"}) {
    AddArt(name, SourceFile(std::string("demo/art/") + name), name);
  }
  WriteCatalogue();
  ASSERT_EQ(Web().code, 0);
  ExpectImagesThere("index.html", "", 6);
  ExpectImagesThere("piece/SUNSET.ANS.html", "piece/", 1);

  // The first row of thumbnails (three in this window) is on screen: most
  // of their area is the art's own colours, which nothing else on the page has.
  uint64_t firstRow = 0;
  for (const char* name : {"SUNSET.ANS", "SKYLINE.ANS", "CAT.ANS"}) {
    const Image thumb = DecodePng(Site(std::string("img/") + name + ".thumb.png"));
    firstRow += uint64_t{thumb.width} * thumb.height;
  }
  const Image index = Screenshot("index.html", "index.png");
  ASSERT_TRUE(index.ok);
  EXPECT_EQ(index.width, kWindowWidth);
  const size_t shown = ArtPixels(index);
  EXPECT_GE(shown, firstRow / 2) << "thumbnail pixels on the screenshot";

  const Image piece = Screenshot("piece/SUNSET.ANS.html", "piece.png");
  ASSERT_TRUE(piece.ok);
  const Image full = DecodePng(Site("img/SUNSET.ANS.png"));
  EXPECT_GE(ArtPixels(piece), uint64_t{full.width} * full.height * 9 / 10) << "the render on the piece's page";

  // Without the image files the same pages show next to none of those
  // pixels: the count above is the images'.
  for (const char* name : {"SUNSET.ANS", "SKYLINE.ANS", "CAT.ANS", "LOGO.ANS", "SPACESHP.ANS", "PLANET.RIP"}) {
    unlink(Site(std::string("img/") + name + ".thumb.png").c_str());
  }
  const Image broken = Screenshot("index.html", "broken.png");
  ASSERT_TRUE(broken.ok);
  EXPECT_LT(ArtPixels(broken), shown / 20);
}

}  // namespace
