// murantix-catalogue web on a gallery of real art with SAUCE records and
// made pieces: the renders' sizes and colours, the pages' texts escaped, the
// incremental second run, missing and hostile art, and the lock.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/mx_config.h"
#include "app/store/mx_datlock.h"
#include "cattool/cattool_runner.h"
#include "cattool/web_fixture.h"

namespace {

using cattool_test::DecodePng;
using cattool_test::Image;
using cattool_test::WebTest;

// Reads a file under MURANTIX_SOURCE_DIR whole, in binary so that bytes above 0x7F and line ends
// stay as they are. A file that does not open gives an empty string, not a failed test.
std::string SourceFile(const std::string& relative) {
  std::ifstream in(std::string(MURANTIX_SOURCE_DIR) + "/" + relative, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Tells whether a run left a file alone or put another in its place: the same path with the same
// inode is the same file. 0 stands for a path that stat cannot find.
ino_t InodeOf(const std::string& path) {
  struct stat status {};
  return stat(path.c_str(), &status) == 0 ? status.st_ino : 0;
}

// How many times text occurs in page.
size_t Count(const std::string& page, const std::string& text) {
  size_t count = 0;
  // The search goes on one character after each match, not after its end, so overlapping matches
  // count too: "aa" occurs twice in "aaa".
  for (size_t at = page.find(text); at != std::string::npos; at = page.find(text, at + 1)) ++count;
  return count;
}

// Checks each render against sizes worked out by hand from its SAUCE record, then that the pages
// name the same sizes and show the record's fields.
TEST_F(WebTest, RendersRealArtAtTheSizeItsSauceRecordGives) {
  std::string why;
  if (!AddRealArt(&why)) GTEST_SKIP() << "no ansilove example art: " << why;
  AddArt("KNOWN.ANS", cattool_test::KnownColoursArt(), "Known colours");
  WriteCatalogue();
  const Run run = Web();
  ASSERT_EQ(run.code, 0) << run.err << run.out;
  // The six are the five examples that AddRealArt copies in and KNOWN.ANS; the table below has a
  // line for each.
  EXPECT_NE(run.out.find("6 entries: 6 rendered, 0 kept, 0 missing"), std::string::npos) << run.out;

  // Width: the SAUCE columns (80 when none) times the cell width (9 where
  // the record asks for 9-pixel letters); height: its rows times 16.
  const struct {
    const char* name;
    // NAIL.ANS, for example, asks for 9-pixel letters: 80 * 9 = 720 pixels wide and 34 * 16 = 544
    // high.
    uint32_t columns, cell, rows;
  } expected[] = {{"BURPS.ANS", 80, 8, 59},  {"ICE.ANS", 80, 8, 23},  {"CLEANER.ANS", 80, 8, 25},
                  {"NOSAUCE.ANS", 80, 8, 29}, {"NAIL.ANS", 80, 9, 34}, {"KNOWN.ANS", 40, 9, 3}};
  for (const auto& piece : expected) {
    SCOPED_TRACE(piece.name);
    const Image full = DecodePng(Site(std::string("img/") + piece.name + ".png"));
    ASSERT_TRUE(full.ok);
    EXPECT_EQ(full.width, piece.columns * piece.cell);
    EXPECT_EQ(full.height, piece.rows * 16);
    const Image thumb = DecodePng(Site(std::string("img/") + piece.name + ".thumb.png"));
    ASSERT_TRUE(thumb.ok);
    // Half the size, of the top 30 rows at most.
    EXPECT_EQ(thumb.width, (full.width + 1) / 2);
    // 480 is 30 rows of 16 pixels, and the + 1 rounds an odd size up. NAIL.ANS, 544 high, is cut
    // to 480 and gives 240; KNOWN.ANS, 48 high, is not cut and gives 24.
    EXPECT_EQ(thumb.height, (std::min(full.height, 480u) + 1) / 2);
    // The copy offered for download has to be the art byte for byte, its SAUCE record included.
    EXPECT_EQ(dir.Read(std::string("site/art/") + piece.name), dir.Read(std::string("art/") + piece.name));
    const std::string page = SiteText(std::string("piece/") + piece.name + ".html");
    // Piece pages are one folder down, in piece/, so their links climb with ../ first. The width
    // and height in the tag must be those of the decoded PNG.
    EXPECT_NE(page.find(std::string("src=\"../img/") + piece.name + ".png\" width=\"" + std::to_string(full.width) +
                        "\" height=\"" + std::to_string(full.height) + "\""),
              std::string::npos);
    EXPECT_NE(page.find(std::string("href=\"../art/") + piece.name + "\""), std::string::npos);
  }
  const std::string burps = SiteText("piece/BURPS.ANS.html");
  for (const char* field : {"<dt>Title</dt><dd>ansilove</dd>", "<dt>Author</dt><dd>burps</dd>",
                            "<dt>Group</dt><dd>fuel</dd>", "<dt>Date</dt><dd>2017-10-19</dd>"}) {
    EXPECT_NE(burps.find(field), std::string::npos) << field;
  }
  EXPECT_NE(SiteText("piece/NOSAUCE.ANS.html").find("No SAUCE record."), std::string::npos);
  const std::string index = SiteText("index.html");
  // These are looked for in the index as a whole, so an entry of any piece can satisfy them.
  // Numbers of four digits and more are shown with a thousands comma.
  for (const char* field : {"<dt>Size</dt><dd>9,063 bytes</dd>", "<dt>Downloads</dt><dd>7</dd>",
                            "<dt>Minimum speed</dt><dd>9,600 bps</dd>", "<dt>Added</dt><dd>1995-03-14 20:31</dd>"}) {
    EXPECT_NE(index.find(field), std::string::npos) << field;
  }
}

// Cells here are 9 by 16 pixels, so y = 8, 24 and 40 fall in the middle of rows 1, 2 and 3, and x
// = 359 is the last pixel of column 40.
TEST_F(WebTest, ColoursOfKnownCellsWithIceColours) {
  AddArt("KNOWN.ANS", cattool_test::KnownColoursArt(), "Known colours");
  WriteCatalogue();
  ASSERT_EQ(Web().code, 0);
  const Image full = DecodePng(Site("img/KNOWN.ANS.png"));
  ASSERT_TRUE(full.ok);
  ASSERT_EQ(full.width, 360u);
  ASSERT_EQ(full.height, 48u);
  EXPECT_EQ(full.At(4, 8), 0x0000AAu) << "row 1: blue";
  EXPECT_EQ(full.At(359, 8), 0x0000AAu) << "row 1, last column";
  EXPECT_EQ(full.At(4, 24), 0xFF5555u) << "row 2: the blink bit gives bright red with iCE colours";
  EXPECT_EQ(full.At(200, 40), 0x000000u) << "row 3: black after the text";
  const Image thumb = DecodePng(Site("img/KNOWN.ANS.thumb.png"));
  ASSERT_TRUE(thumb.ok);
  // At half size this pixel stands for x 20 to 21 and y 4 to 5 of the full image, well inside the
  // blue row; (10, 10) stands for y 20 to 21, inside the red one. Neither block touches another
  // colour, so scaling must not change it.
  EXPECT_EQ(thumb.At(10, 2), 0x0000AAu) << "a block of blue stays blue";
  EXPECT_EQ(thumb.At(10, 10), 0xFF5555u) << "and of bright red";
}

// Names and descriptions come from the catalogue and go into HTML text, into links and into file
// names, and each of the three needs its own form of the same name.
TEST_F(WebTest, DescriptionsAndNamesAreEscaped) {
  AddArt("A&B'(1).ANS", "\x1b[31mred", "<script>x\"&'</script>");
  AddArt("PLAIN.ANS", "plain", "Fish & chips <b>bold</b>");
  AddArt("CAFE.ANS", "cafe", "Caf\x82 \xB0\xB1\xB2");  // code page 437
  WriteCatalogue();
  ASSERT_EQ(Web().code, 0);
  for (const std::string& page : {SiteText("index.html"), SiteText("piece/A&B'(1).ANS.html")}) {
    // This holds for the whole page, so the tool's own markup can have no script element either,
    // nor a <b> element, or these checks would fail.
    EXPECT_EQ(page.find("<script"), std::string::npos);
    EXPECT_EQ(page.find("<b>"), std::string::npos);
    EXPECT_NE(page.find("&lt;script&gt;x&quot;&amp;&#39;&lt;/script&gt;"), std::string::npos);
    EXPECT_NE(page.find("A&amp;B&#39;(1).ANS"), std::string::npos);
  }
  EXPECT_NE(SiteText("index.html").find("Fish &amp; chips &lt;b&gt;bold&lt;/b&gt;"), std::string::npos);
  // The bytes 0x82, 0xB0, 0xB1 and 0xB2 of code page 437 must come out as the Unicode characters
  // they stand for; copied unchanged they would not be valid UTF-8.
  EXPECT_NE(SiteText("piece/CAFE.ANS.html").find("Caf\u00e9 \u2591\u2592\u2593"), std::string::npos) << "as UTF-8";
  // In links the name is percent-encoded, so & ' ( ) are plain characters of the path.
  EXPECT_NE(SiteText("index.html").find("href=\"piece/A%26B%27%281%29.ANS.html\""), std::string::npos);
  EXPECT_NE(SiteText("index.html").find("src=\"img/A%26B%27%281%29.ANS.thumb.png\""), std::string::npos);
  // On disk the file keeps its plain name. Only the link is encoded, and a browser decodes it back
  // to this name.
  EXPECT_TRUE(SiteHas("img/A&B'(1).ANS.png"));
}

// One site taken through five runs, each building on the state the one before left, so the order
// of the steps matters.
TEST_F(WebTest, SecondRunRendersOnlyWhatChangedAndRemovesOnlyItsOwnFiles) {
  for (const char* name : {"ONE.ANS", "TWO.ANS", "THREE.ANS"}) AddArt(name, std::string("\x1b[32m") + name, name);
  WriteCatalogue();
  ASSERT_EQ(Web().code, 0);
  // Planted after the first run, so that later runs meet files they did not make. The first two
  // must survive; the third has the name of a temporary file and must go.
  dir.Write("site/notes.txt", "the sysop's own");
  dir.Write("site/img/mine.png", "not the tool's");
  dir.Write("site/img/.mx-web-ABC123", "left by a killed run");
  // Taken before the second run and compared after the third, so they show that neither run
  // replaced these two images.
  const ino_t one = InodeOf(Site("img/ONE.ANS.png")), three = InodeOf(Site("img/THREE.ANS.png"));

  Run run = Web();
  ASSERT_EQ(run.code, 0) << run.err;
  EXPECT_NE(run.out.find("0 rendered, 3 kept"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("0 pages written"), std::string::npos) << run.out;
  EXPECT_FALSE(SiteHas("img/.mx-web-ABC123"));
  const std::string state = SiteText(".murantix-web");
  // One line for each of the three pieces and one more.
  EXPECT_EQ(std::count(state.begin(), state.end(), '\n'), 4) << state;
  // The digits are the bytes of the name in hexadecimal: 53 79 73 6f 70.
  EXPECT_EQ(state.find("5379736f70"), std::string::npos) << "the uploader (\"Sysop\") is not in the public state file";

  // A new time of change on one file: only it is rendered again.
  const timespec later[2] = {{0, UTIME_OMIT}, {2000000000, 0}};
  // UTIME_OMIT leaves the access time as it is. Only the modification time moves, with size and
  // contents the same, so that alone must be enough for a new render.
  ASSERT_EQ(utimensat(AT_FDCWD, (dir / "art/TWO.ANS").c_str(), later, 0), 0);
  const ino_t two = InodeOf(Site("img/TWO.ANS.png"));
  run = Web();
  EXPECT_NE(run.out.find("1 rendered, 2 kept"), std::string::npos) << run.out;
  // A different inode shows that the image was replaced by a new file and not written over in
  // place.
  EXPECT_NE(InodeOf(Site("img/TWO.ANS.png")), two);
  EXPECT_EQ(InodeOf(Site("img/ONE.ANS.png")), one);
  EXPECT_EQ(InodeOf(Site("img/THREE.ANS.png")), three);

  // A record changed (its description): its page and the index are written, nothing rendered.
  records[0].description = "A new description";
  // The tool reads the catalogue file, not the records vector, so a change to records counts only
  // once it is written out again.
  WriteCatalogue();
  run = Web();
  EXPECT_NE(run.out.find("0 rendered, 3 kept"), std::string::npos) << run.out;
  // The two are the page of ONE.ANS and the index; the pages of the other pieces have not changed.
  EXPECT_NE(run.out.find("2 pages written"), std::string::npos) << run.out;
  EXPECT_NE(SiteText("piece/ONE.ANS.html").find("A new description"), std::string::npos);

  // An entry gone from the catalogue: its page, images and copy go; the rest stays.
  records.erase(records.begin() + 2);
  WriteCatalogue();
  run = Web();
  // The four are the paths listed below. Index 2 is THREE.ANS because records keeps the order of
  // the AddArt calls.
  EXPECT_NE(run.out.find("4 files removed"), std::string::npos) << run.out;
  for (const char* gone : {"piece/THREE.ANS.html", "img/THREE.ANS.png", "img/THREE.ANS.thumb.png", "art/THREE.ANS"}) {
    EXPECT_FALSE(SiteHas(gone)) << gone;
  }
  // Both files have now been through four runs, the last of which removed files from the same
  // site.
  EXPECT_EQ(SiteText("notes.txt"), "the sysop's own");
  EXPECT_EQ(SiteText("img/mine.png"), "not the tool's");
  EXPECT_TRUE(SiteHas("piece/ONE.ANS.html"));
  EXPECT_EQ(SiteText("index.html").find("THREE.ANS"), std::string::npos);
}

// Bad entries must not stop the run: the good piece is still rendered, every entry is still
// listed, and the exit code tells that there were problems.
TEST_F(WebTest, MissingAndHostileArtIsMarkedAndTheRunGoesOn) {
  AddArt("GOOD.ANS", "\x1b[1;33mgood", "Good");
  AddMissing("GONE.ANS");
  // A few bytes that ask for an image of 32,768 rows, and three times that.
  AddArt("TALL.ANS", "\x1b[32767Bx", "Tall");
  // In 27 bytes the cursor goes down 32,767 rows three times. At 16 pixels a row even the first
  // move would make an image 524,288 pixels high.
  AddArt("HUGE.ANS", "\x1b[32767Bx\x1b[32767Bx\x1b[32767Bx", "Huge");
  AddArt("PLANET.RIP", SourceFile("demo/art/PLANET.RIP"), "RIP");
  // A damaged record naming a path: shown, never followed.
  dir.Write("OUT.ANS", "outside the art directory");
  // The file written above does exist one level up from the art directory, so a tool that joined
  // this name to art/ would find it.
  AddMissing("../OUT.ANS");
  WriteCatalogue();
  const Run run = Web();
  EXPECT_EQ(run.code, 1) << "problems found: " << run.out;
  EXPECT_NE(run.out.find("GONE.ANS: not in the art directory"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("TALL.ANS: too large to render"), std::string::npos) << run.out;
  // Only the name is checked, not the reason given, unlike for TALL.ANS.
  EXPECT_NE(run.out.find("HUGE.ANS: "), std::string::npos) << run.out;
  const std::string index = SiteText("index.html");
  EXPECT_NE(index.find("Art file missing"), std::string::npos);
  EXPECT_EQ(index.find("img/GONE.ANS"), std::string::npos);
  EXPECT_EQ(index.find("img/TALL.ANS"), std::string::npos);
  EXPECT_EQ(index.find("img/HUGE.ANS"), std::string::npos);
  EXPECT_FALSE(SiteHas("img/TALL.ANS.png"));
  EXPECT_TRUE(DecodePng(Site("img/GOOD.ANS.png")).ok);
  // The RIP piece: a placeholder of 40 columns and 5 rows naming it.
  const Image rip = DecodePng(Site("img/PLANET.RIP.png"));
  ASSERT_TRUE(rip.ok);
  // 40 columns of 8 pixels, and below 5 rows of 16. The pixel at (20, 20) lies in the third column
  // of the second row.
  EXPECT_EQ(rip.width, 320u);
  EXPECT_EQ(rip.height, 80u);
  EXPECT_EQ(rip.At(20, 20), 0x0000AAu);
  EXPECT_NE(SiteText("piece/GONE.ANS.html").find("Art file missing"), std::string::npos);
  // GOOD, GONE, TALL, HUGE, PLANET and ../OUT: an entry without an image still has its place in
  // the index.
  EXPECT_EQ(Count(index, "<article"), 6u);
  EXPECT_NE(index.find("<h2>../OUT.ANS</h2>"), std::string::npos) << "listed without a link";
  EXPECT_NE(run.out.find("../OUT.ANS: its name is no DOS file name"), std::string::npos) << run.out;
  // These are the places in the site where the name would lead from img/, art/ and piece/ if its
  // ../ were followed.
  EXPECT_FALSE(SiteHas("OUT.ANS.png") || SiteHas("art/../OUT.ANS") || SiteHas("OUT.ANS.html"));
}

TEST_F(WebTest, ReadsTheCatalogueUnderTheSharedLockAndNeverWritesIt) {
  AddArt("ONE.ANS", "one", "One");
  WriteCatalogue();
  const std::string before = dir.Read("Murantix.dat");
  // Taken before the tool starts, so its shared lock cannot be granted yet. The order matters: the
  // lock is released only after the tool has been seen waiting, and must be released before
  // Finish, since the tool cannot go on without it.
  CatalogueLock lock(ConfiguredCatalogue(), CatalogueLockMode::kExclusive);
  cattool_test::ToolProcess tool;
  ASSERT_TRUE(tool.Start(dir.path(), {"web", "site"}));
  EXPECT_TRUE(cattool_test::WaitForLockWaiter(dir / "Murantix.lck", 20000)) << "the tool waits for the lock";
  lock.Release();
  const cattool_test::ToolResult result = tool.Finish(60000);
  EXPECT_EQ(result.code, 0) << result.err;
  EXPECT_EQ(dir.Read("Murantix.dat"), before);
  EXPECT_FALSE(access((dir / "Murantix.new").c_str(), F_OK) == 0);
}

// The crontab line of docs/bbs-setup.md, its command run as cron runs it.
TEST_F(WebTest, TheCrontabLineOfTheSetupPageMakesTheSite) {
  std::ifstream page(std::string(MURANTIX_SOURCE_DIR) + "/docs/bbs-setup.md");
  std::string line;
  // Reads up to the marker. On a page without it the loop ends at the end of the file, and the
  // assertions below stop the test.
  while (std::getline(page, line) && line != "<!-- recipe: web-cron -->") {
  }
  std::getline(page, line);
  ASSERT_EQ(line, "```sh");
  ASSERT_TRUE(std::getline(page, line));
  std::istringstream words(line);
  std::vector<std::string> command;
  // Words are split at blanks only, with no shell quoting, so the documented command must not need
  // any.
  for (std::string word; words >> word;) command.push_back(word);
  ASSERT_EQ(command.size(), 10u) << line;  // five time fields, the command, the redirection
  EXPECT_EQ(command[9], ">/dev/null");
  // Words 0 to 4 are the time fields and word 9 the redirection, which leaves the program, its
  // --config, the subcommand and the site directory. The range is copied into a new vector first,
  // because a vector cannot be assigned from a range of itself.
  command = std::vector<std::string>(command.begin() + 5, command.begin() + 9);
  ASSERT_EQ(command[0], "murantix-catalogue");
  ASSERT_EQ(command[1], "--config=/srv/murantix");
  ASSERT_EQ(command[3], "/var/www/html/gallery");
  AddArt("ONE.ANS", "one", "One");
  WriteCatalogue();
  // The two paths of the page are replaced by the test's own; the subcommand is used as the page
  // has it. Started from /, the tool can find the gallery only through --config.
  const cattool_test::ToolResult result =
      cattool_test::RunCatalogueTool("/", {"--config=" + dir.path(), command[2], dir / "www"}, "", 60000);
  EXPECT_EQ(result.code, 0) << result.err;
  EXPECT_TRUE(DecodePng(dir / "www/img/ONE.ANS.png").ok);
  EXPECT_NE(dir.Read("www/index.html").find("ONE.ANS"), std::string::npos);
}

TEST_F(WebTest, RefusesTheGallerysOwnDirectoryAsTheSite) {
  AddArt("ONE.ANS", "one", "One");
  WriteCatalogue();
  // Both are relative to the directory the tool is started in: the art directory, and the
  // gallery's directory itself.
  for (const char* root : {"art", "."}) {
    const cattool_test::ToolResult result = cattool_test::RunCatalogueTool(dir.path(), {"web", root}, "", 20000);
    // 2 is a refusal, apart from the 1 of a run that made the site but found problems.
    EXPECT_EQ(result.code, 2) << root;
    EXPECT_NE(result.err.find("the gallery's own directory"), std::string::npos) << result.err;
  }
  // The refusal has to come before anything is written, so no index may appear among the art.
  EXPECT_FALSE(access((dir / "art/index.html").c_str(), F_OK) == 0);
}

}  // namespace
