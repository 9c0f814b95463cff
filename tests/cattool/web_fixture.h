// A gallery for the web command's tests: the ansilove package's real art
// with SAUCE records, a small made piece with known colours, the demo's RIP
// piece, and whatever a test adds; and PNG files decoded with libpng.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "support/catalogue_files.h"
#include "support/mx_app_fixture.h"

namespace cattool_test {

struct Image {
  uint32_t width = 0, height = 0;
  std::vector<uint8_t> rgb;  // width x height triples
  bool ok = false;
  // The colour at x, y as 0xRRGGBB.
  uint32_t At(uint32_t x, uint32_t y) const;
};

// Decodes a PNG file to RGB; ok is false when it does not decode.
Image DecodePng(const std::string& path);

// A made piece: 40 columns (SAUCE), iCE colours, 9-pixel cells, three rows:
// blue, blinking red (bright red with iCE colours), and "hi" on black.
std::string KnownColoursArt();

class WebTest : public door_test::AppTest {
 protected:
  void SetUp() override;

  // Copies the ansilove examples in (false, with the reason, when there are none).
  bool AddRealArt(std::string* why);
  // Adds a file to the art directory and a record for it to the list.
  void AddArt(const std::string& name, const std::string& bytes, const std::string& description);
  // Adds a record whose file is not there.
  void AddMissing(const std::string& name);
  // Writes the catalogue of the records added.
  void WriteCatalogue();

  struct Run {
    int code = -1;
    std::string out, err;
  };
  Run Web(const std::vector<std::string>& extra = {});
  std::string Site(const std::string& relative) const { return dir / ("site/" + relative); }
  std::string SiteText(const std::string& relative) const { return dir.Read("site/" + relative); }
  bool SiteHas(const std::string& relative) const;

  std::vector<door_test::HandRecord> records;
};

}  // namespace cattool_test
