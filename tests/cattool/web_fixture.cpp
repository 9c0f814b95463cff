/*
 * Builds a small gallery in a test's own directory, runs the tool's web command on it and decodes
 * the images that come out. SetUp makes the art directory and the configuration. The Add methods
 * then collect records in memory, and nothing reaches Murantix.dat until WriteCatalogue, so that
 * call belongs after the last addition and before Web.
 */
#include "cattool/web_fixture.h"

#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "app/store/mx_record.h"
#include "cattool/ansilove_examples.h"
#include "cattool/cattool_runner.h"

namespace cattool_test {
namespace {

constexpr int kRunMs = 60000;

std::string ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// A SAUCE record for ANSI art: width, rows and flags as given.
std::string Sauce(const std::string& title, uint16_t width, uint16_t rows, uint8_t flags, uint32_t size) {
  std::string r(128, ' ');
  r.replace(0, 7, "SAUCE00");
  r.replace(7, title.size(), title);
  r.replace(82, 8, "19960102");
  // Numeric fields must be zeroed, because a leftover blank would be read as 32.
  r.replace(90, 38, std::string(38, '\0'));
  for (int i = 0; i < 4; ++i) r[90 + i] = static_cast<char>(size >> (8 * i));
  r[94] = 1;  // character
  r[95] = 1;  // ANSI
  r[96] = static_cast<char>(width & 0xFF);
  r[97] = static_cast<char>(width >> 8);
  r[98] = static_cast<char>(rows & 0xFF);
  r[99] = static_cast<char>(rows >> 8);
  r[105] = static_cast<char>(flags);
  r.replace(106, 7, "IBM VGA");
  return r;
}

}  // namespace

// The caller keeps x and y inside the image; nothing is checked here. At a width of 40, x = 2 and
// y = 1 give byte (40 + 2) * 3 = 126.
uint32_t Image::At(uint32_t x, uint32_t y) const {
  const uint8_t* p = rgb.data() + (static_cast<size_t>(y) * width + x) * 3;
  return static_cast<uint32_t>(p[0]) << 16 | static_cast<uint32_t>(p[1]) << 8 | p[2];
}

Image DecodePng(const std::string& path) {
  Image image;
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&png, path.c_str())) return image;
  // The format is set after the header is read and before PNG_IMAGE_SIZE, which depends on it, as
  // does the decoding.
  png.format = PNG_FORMAT_RGB;
  image.width = png.width;
  image.height = png.height;
  image.rgb.resize(PNG_IMAGE_SIZE(png));
  image.ok = png_image_finish_read(&png, nullptr, image.rgb.data(), 0, nullptr) != 0;
  png_image_free(&png);
  return image;
}

std::string KnownColoursArt() {
  // No newlines are needed: at 40 columns each run of 40 blanks fills a row and wraps, which
  // leaves "hi" on the third.
  const std::string art = "\x1b[0;44m" + std::string(40, ' ') + "\x1b[0;5;41m" + std::string(40, ' ') + "\x1b[0mhi";
  // Flags: iCE colours (bit 0) and 9-pixel letter spacing (bits 1-2 = 2).
  return art + "\x1a" + Sauce("Known colours", 40, 3, 0x05, static_cast<uint32_t>(art.size()));
}

void WebTest::SetUp() {
  AppTest::SetUp();
  ASSERT_EQ(mkdir((dir / "art").c_str(), 0755), 0);
  dir.Write("Murantix.cfg", "AnsiFileDirectory art\r\nMurantixHomeDirectory ..\r\n");
  SetHome(dir.path());
}

bool WebTest::AddRealArt(std::string* why) {
  const std::string examples = AnsiloveExamples(why);
  if (examples.empty()) return false;
  const struct {
    const char* from;
    const char* name;
  } files[] = {{"burps/bs-alove.ans", "BURPS.ANS"},
               {"burps/bs-ansilove.ans", "ICE.ANS"},
               {"cleaner/cl!-al05.ans", "CLEANER.ANS"},
               {"cleaner/cl!-al02.ans", "NOSAUCE.ANS"},
               {"nail/n-silove.ans", "NAIL.ANS"}};
  // The new names fit the 8.3 form a catalogue needs; the base bs-ansilove has 11 characters.
  for (const auto& file : files) AddArt(file.name, ReadWhole(examples + "/" + file.from), file.name);
  return true;
}

void WebTest::AddArt(const std::string& name, const std::string& bytes, const std::string& description) {
  dir.Write("art/" + name, bytes);
  door_test::HandRecord record;
  record.fileName = name;
  // Taken from the bytes written, so that record and file agree.
  record.size = static_cast<int32_t>(bytes.size());
  record.description = description;
  record.uploader = "Sysop";
  record.added = PackAdded({1995, 3, 14, 20, 31, 0});
  record.downloads = 7;
  record.minBaud = 9600;
  records.push_back(record);
}

void WebTest::AddMissing(const std::string& name) {
  door_test::HandRecord record;
  record.fileName = name;
  record.size = 100;
  record.description = "Gone";
  records.push_back(record);
}

void WebTest::WriteCatalogue() { dir.Write("Murantix.dat", door_test::HandCatalogue(records)); }

// The tool runs in dir, so the relative "site" lands where Site, SiteText and SiteHas look. Extra
// arguments go between the command and that directory.
WebTest::Run WebTest::Web(const std::vector<std::string>& extra) {
  std::vector<std::string> args = {"web"};
  args.insert(args.end(), extra.begin(), extra.end());
  args.push_back("site");
  const ToolResult result = RunCatalogueTool(dir.path(), args, "", kRunMs);
  return Run{result.code, result.out, result.err};
}

bool WebTest::SiteHas(const std::string& relative) const { return access(Site(relative).c_str(), F_OK) == 0; }

}  // namespace cattool_test
