// Whole runs of murantix-catalogue in a temporary gallery (Murantix.cfg, an
// art directory "art", the home directory above it), with the door's own
// loader reading the result in this process, and door nodes sharing the
// catalogue with the tool.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/mx_config.h"
#include "app/store/mx_datlock.h"
#include "cattool/ansilove_examples.h"
#include "cattool/cattool_runner.h"
#include "support/catalogue_files.h"
#include "support/file_checks.h"
#include "support/mx_app_fixture.h"
#include "app/testing/mx_reset.h"

namespace {

using cattool_test::RunCatalogueTool;
using cattool_test::ToolProcess;
using cattool_test::ToolResult;
using door_test::HandCatalogue;
using door_test::HandRecord;
using Names = std::vector<std::string>;

// Runs the tool as a child process in a temporary gallery and judges it by its exit status, its
// two output streams and the files it leaves behind. A test lays out art and a hand-built
// Murantix.dat, runs one or more commands, then reads the catalogue either as raw bytes or through
// the door's loader in this process. The loader fills a global list, so it is reset before each
// such reading. The last three tests let tool and door code write the same catalogue, overlapping
// or in turn, and check that no side's change is lost. Exit status 1 stands for a usage error or
// problems found by check, 2 for input that was refused.
constexpr int kRunMs = 20000;

// The gallery has two directories beside the configuration: "art", which the configuration names,
// and "new", from which add has to copy. Arguments such as "new/X.ANS" are relative, because the
// child is started in the gallery itself.
class CatalogueToolTest : public door_test::AppTest {
 protected:
  // The base class is set up first, since the rest builds on its fixture. A failed ASSERT here
  // makes googletest skip the test body, so no test runs on half a gallery.
  void SetUp() override {
    AppTest::SetUp();
    ASSERT_EQ(mkdir((dir / "art").c_str(), 0755), 0);
    ASSERT_EQ(mkdir((dir / "new").c_str(), 0755), 0);
    dir.Write("Murantix.cfg", "AnsiFileDirectory art\r\nMurantixHomeDirectory ..\r\n");
    SetHome(dir.path());
  }

  // Blocks until the child has ended or kRunMs has passed. A child that had to be killed gives
  // code -1, which matches none of the statuses expected here.
  ToolResult Tool(const std::vector<std::string>& args, const std::string& input = "") {
    return RunCatalogueTool(dir.path(), args, input, kRunMs);
  }
  std::string Catalogue() const { return dir.Read("Murantix.dat"); }
  bool Exists(const std::string& name) const { return door_test::ExistsFollowingLinks(dir / name); }

  // The catalogue as the door loads it.
  static std::vector<DescriptionRecord> DoorRecords() {
    // Without the reset, entries from an earlier load in the same test could be counted again. The
    // list loaded here stays in place afterwards, so a test that needs the door's older list must
    // not call this in between.
    ResetListForTest();
    ReadDescriptions();
    std::vector<DescriptionRecord> records;
    for (DescriptionEntry* e = FirstListEntry; e != nullptr; e = NextListEntry(e)) records.push_back(EntryRecord(e));
    return records;
  }
  // Loads the catalogue afresh on each call and keeps the list's order, so comparing the result
  // also checks where a new entry went.
  static Names DoorNames() {
    Names names;
    for (const DescriptionRecord& r : DoorRecords()) names.push_back(r.szFileName);
    return names;
  }
  // The default size of 10 is relied on by the check test, whose matching art files are ten bytes
  // long. The fixed date makes the expected export text and the byte-for-byte comparisons
  // repeatable.
  static HandRecord Entry(const std::string& name, const std::string& description, int32_t size = 10) {
    HandRecord r;
    r.fileName = name;
    r.description = description;
    r.size = size;
    r.uploader = "Sysop";
    r.added = PackAdded({1995, 3, 14, 20, 31, 0});
    return r;
  }
};

// Takes a path outside the gallery, unlike dir.Read. A file that cannot be opened gives an empty
// string, not an error.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// A SAUCE record at the end of some art, after Ctrl-Z.
std::string WithSauce(const std::string& art, const std::string& title, const std::string& author) {
  // Offsets count from the start of the 128-byte record: title at 7 (35 bytes), author at 42 (20
  // bytes). Each replace swaps as many bytes as it inserts, so the length stays 128; a title over
  // 35 bytes would run into the author.
  std::string r(128, ' ');
  r.replace(0, 7, "SAUCE00");
  r.replace(7, title.size(), title);
  r.replace(42, author.size(), author);
  // Bytes 90 to 127 hold binary fields, where blanks would read as large numbers. Byte 94 then
  // gets data type 1, character art.
  r.replace(90, 38, std::string(38, '\0'));
  r[94] = 1;
  return art + "\x1a" + r;
}

// The description is "title by author" when there is a record and the file's name when there is
// none. Skipped, not failed, where the example art cannot be found.
TEST_F(CatalogueToolTest, AddCataloguesRealArtFromItsSauce) {
  std::string why;
  const std::string examples = cattool_test::AnsiloveExamples(&why);
  if (examples.empty()) GTEST_SKIP() << "no ansilove example art: " << why;
  const struct {
    const char* from;
    const char* name;
    const char* description;
  } files[] = {
      {"burps/bs-alove.ans", "BURPS.ANS", "ansilove by burps"},
      {"cleaner/cl!-al05.ans", "CLEANER.ANS", "Ansilove - September 207 by Cleaner"},
      {"cleaner/cl!-al02.ans", "NOSAUCE.ANS", "NOSAUCE.ANS"},  // no record: the name
      {"nail/n-silove.ans", "nail.ans", "ansilove by nail"},
  };
  // One run takes all the files, so the uploader given once has to reach each of the entries.
  std::vector<std::string> args = {"add", "--uploader=Ada Wexler"};
  for (const auto& f : files) {
    dir.Write(std::string("new/") + f.name, ReadFile(examples + "/" + f.from));
    args.push_back(std::string("new/") + f.name);
  }
  const ToolResult run = Tool(args);
  ASSERT_EQ(run.code, 0) << run.err;

  const std::vector<DescriptionRecord> records = DoorRecords();
  // Fatal on purpose: the loop below uses the same index for records and files, which is valid
  // only while both hold four. Comparing by index also checks that entries keep the order of the
  // arguments.
  ASSERT_EQ(records.size(), 4u);
  for (size_t i = 0; i < records.size(); ++i) {
    SCOPED_TRACE(files[i].name);
    const std::string art = dir.Read(std::string("art/") + files[i].name);
    // The copy must be byte for byte, with its SAUCE record still attached; the size in the
    // catalogue counts that record too.
    EXPECT_EQ(art, dir.Read(std::string("new/") + files[i].name));
    EXPECT_STREQ(records[i].szFileName, files[i].name);
    EXPECT_STREQ(records[i].szDescription, files[i].description);
    EXPECT_STREQ(records[i].szUploader, "Ada Wexler");
    EXPECT_EQ(records[i].lSize, static_cast<int32_t>(art.size()));
    EXPECT_EQ(records[i].nDownloads, 0);
  }
  // A second time the names are catalogued already: nothing changes.
  const std::string before = Catalogue();
  // The art file is there already with the same content, but the catalogued name alone is enough
  // to refuse it with 2.
  const ToolResult again = Tool({"add", "new/BURPS.ANS"});
  EXPECT_EQ(again.code, 2);
  EXPECT_NE(again.err.find("BURPS.ANS: in the catalogue already"), std::string::npos) << again.err;
  EXPECT_EQ(Catalogue(), before);
}

// Covers where a description comes from: the record, the option, or the file's name when neither
// is there.
TEST_F(CatalogueToolTest, AddDescriptionFromSauceCutOrFromTheOption) {
  // The title fills its 35 bytes, so " by Someone Else" has room for five more characters before
  // the limit of 40: 35 + " by S" = 40.
  dir.Write("new/LONG.ANS", WithSauce("art", "A title of exactly thirty-five char", "Someone Else"));
  dir.Write("new/GIVEN.ANS", WithSauce("art", "Ignored", "Nobody"));
  dir.Write("art/HERE.RIP", "already in the art directory");
  ASSERT_EQ(Tool({"add", "new/LONG.ANS", "--min-baud=9600"}).code, 0);
  // The argument is UTF-8 while the catalogue holds code page 437, so the two bytes c3 a9 must
  // arrive as the single byte 82. The option also wins over the title and author in the file, and
  // the path is absolute this time.
  ASSERT_EQ(Tool({"add", "--description=Caf\xc3\xa9 by the sea", dir / "new/GIVEN.ANS"}).code, 0);
  ASSERT_EQ(Tool({"add", "art/HERE.RIP"}).code, 0);  // no copy onto itself
  const std::vector<DescriptionRecord> records = DoorRecords();
  ASSERT_EQ(records.size(), 3u);
  EXPECT_STREQ(records[0].szDescription, "A title of exactly thirty-five char by S");  // cut to 40
  EXPECT_EQ(records[0].nMinBaud, 9600);
  EXPECT_STREQ(records[1].szDescription, "Caf\x82 by the sea");
  EXPECT_STREQ(records[2].szDescription, "HERE.RIP");
  EXPECT_EQ(dir.Read("art/HERE.RIP"), "already in the art directory");
}

// Each bad file is reported and left out; the good ones beside it are added,
// and the run ends with 2.
TEST_F(CatalogueToolTest, AddOfBadFilesAddsTheGoodOnesAndReportsEachBadOne) {
  dir.Write("new/GOOD.ANS", "good art");
  dir.Write("new/LONGNAME1.ANS", "x");
  dir.Write("new/CAT.TXT", "x");
  // The second sequence is an ANSI key reassignment: key 65 ("A") would type "1" and then 13,
  // Enter. The harmless colour reset before it must not hide it.
  dir.Write("new/BOMB.ANS", "\x1b[0m\x1b[65;\"1\";13p");
  dir.Write("new/TAKEN.ANS", "new content");
  dir.Write("new/A*B.ANS", "x");
  // This file is on disk but not in the catalogue, so the refusal has to come from the art
  // directory. Its content differs from new/TAKEN.ANS and must not be overwritten.
  dir.Write("art/TAKEN.ANS", "other art of that name");
  ASSERT_EQ(mkdir((dir / "new/DIR.ANS").c_str(), 0755), 0);
  const struct {
    const char* file;
    const char* message;
  } cases[] = {
      {"new/LONGNAME1.ANS", "not an 8.3 name"},
      {"new/CAT.TXT", "not an art file name"},
      {"new/MISSING.ANS", "not a plain file that can be read"},
      {"new/DIR.ANS", "not a plain file that can be read"},
      {"new/BOMB.ANS", "keyboard redefinitions"},
      {"new/TAKEN.ANS", "another file of that name is in the art directory already"},
      {"new/A*B.ANS", "only letters, digits and"},
      {"new/GOOD.ANS", "given twice"},
  };
  // GOOD.ANS comes first here and again as the last case, so the same file is both added once and
  // reported as given twice.
  std::vector<std::string> args = {"add", "new/GOOD.ANS"};
  for (const auto& c : cases) args.push_back(c.file);
  const ToolResult run = Tool(args);
  EXPECT_EQ(run.code, 2);
  for (const auto& c : cases) {
    // Drops the four characters of "new/", as messages name the file without its directory.
    const std::string name = std::string(c.file).substr(4);
    EXPECT_NE(run.err.find(name + ": "), std::string::npos) << name << "\n" << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
  }
  EXPECT_NE(run.out.find("added GOOD.ANS"), std::string::npos) << run.out;
  EXPECT_EQ(run.err.find("nothing added"), std::string::npos) << run.err;
  // TAKEN.ANS was there before, so GOOD.ANS is the one new file: nothing of a refused file may be
  // left in the art directory.
  EXPECT_EQ(door_test::DirectoryEntries(dir / "art"), (Names{"GOOD.ANS", "TAKEN.ANS"}));
  EXPECT_EQ(dir.Read("art/GOOD.ANS"), "good art");
  // One entry takes 98 bytes, so this size means exactly one was written. The same size after the
  // next run shows that a run with no good file leaves the catalogue alone.
  EXPECT_EQ(dir.Read("Murantix.dat").size(), 98u);

  // Only bad files: nothing at all.
  const ToolResult bad = Tool({"add", "new/CAT.TXT", "new/BOMB.ANS"});
  EXPECT_EQ(bad.code, 2);
  EXPECT_NE(bad.err.find("nothing added"), std::string::npos) << bad.err;
  EXPECT_EQ(dir.Read("Murantix.dat").size(), 98u);
}

// Every character DOS allows in a name, as the door offers such files.
TEST_F(CatalogueToolTest, AddTakesDosNames) {
  // Lower case is mixed in on purpose: a name must come out in the spelling it was given, both in
  // the message and on disk.
  const std::vector<std::string> names = {"cl!-al02.ans", "#$%&.ANS", "'()@.RIP", "^_`{.ans", "}~A1.ANS"};
  std::vector<std::string> args = {"add"};
  for (const std::string& name : names) {
    dir.Write("new/" + name, "art called " + name);
    args.push_back("new/" + name);
  }
  const ToolResult run = Tool(args);
  EXPECT_EQ(run.code, 0) << run.err;
  for (const std::string& name : names) {
    EXPECT_NE(run.out.find("added " + name), std::string::npos) << run.out;
    EXPECT_EQ(dir.Read("art/" + name), "art called " + name);
  }
  // Five names at 98 bytes each make 490, with no gap or partial record between them.
  EXPECT_EQ(dir.Read("Murantix.dat").size(), 98u * names.size());
  const ToolResult version = Tool({"--version"});
  EXPECT_EQ(version.code, 0);
  EXPECT_EQ(version.out, "murantix-catalogue 1.02\n");
}

// A round trip must give back the identical bytes, not just equal fields, in both formats.
TEST_F(CatalogueToolTest, ExportThenImportGivesTheSameCatalogue) {
  // Values likely to suffer on the way: a comma and quotes, which CSV has to escape, bytes above
  // 127, which have to pass through UTF-8 and back, and a speed of 38400, which is more than a
  // signed 16-bit number holds.
  HandRecord awkward = Entry("CP437.ANS", "Caf\x82, \"quoted\" \xb0\xb1\xb2", 6017);
  awkward.uploader = "J\x94rg";
  awkward.downloads = 12;
  awkward.minBaud = 38400;
  // The edges of two fields: a description of exactly 40 characters, the longest allowed, and a
  // packed date of 0. The entry beside it has leading and trailing blanks that must not be
  // trimmed.
  HandRecord full = Entry("FULL.RIP", std::string(40, 'x'));
  full.added = 0;
  const std::string original = HandCatalogue({Entry("A.ANS", "  blanks  "), awkward, full});
  for (const char* format : {"--csv", "--json"}) {
    SCOPED_TRACE(format);
    // Written anew for each format, so a fault in the CSV pass cannot carry over into the JSON
    // one.
    dir.Write("Murantix.dat", original);
    const ToolResult exported = Tool({"export", format});
    ASSERT_EQ(exported.code, 0) << exported.err;
    ASSERT_EQ(Tool({"export", format, "-o", "copy"}).code, 0);
    EXPECT_EQ(dir.Read("copy"), exported.out);
    // The "-" makes import read its rows from standard input, which is fed with what export
    // printed. With --replace the old file is kept as mxansdat.bak, checked below.
    const ToolResult imported = Tool({"import", format, "--replace", "-"}, exported.out);
    ASSERT_EQ(imported.code, 0) << imported.err;
    EXPECT_EQ(imported.out, "catalogue replaced: 3 entries\n");
    EXPECT_EQ(Catalogue(), original);
    EXPECT_EQ(dir.Read("mxansdat.bak"), original);
  }
  const ToolResult json = Tool({"export", "--json"});
  // Byte 94 in code page 437 is an o with two dots, c3 b6 in UTF-8. The date of 0 cannot be
  // written as a calendar date and appears as a hexadecimal number instead, which import above
  // turned back into 0.
  EXPECT_NE(json.out.find("\"uploader\": \"J\xc3\xb6rg\""), std::string::npos) << json.out;
  EXPECT_NE(json.out.find("\"added\": \"0x00000000\""), std::string::npos) << json.out;
}

// An import is all or nothing: one bad row keeps the good ones out too. Both ways are tried,
// merging from CSV and replacing from JSON.
TEST_F(CatalogueToolTest, ImportWithABadRowWritesNothing) {
  const std::string original = HandCatalogue({Entry("A.ANS", "First")});
  dir.Write("Murantix.dat", original);
  dir.Write("bad.csv", "name,size,description\nB.ANS,1,Fine\nC.ANS,1,\nD/E.ANS,1,Path\n");
  const ToolResult csv = Tool({"import", "bad.csv"});
  EXPECT_EQ(csv.code, 2);
  EXPECT_NE(csv.err.find("line 3: description: 1 to 40 characters, not 0"), std::string::npos) << csv.err;
  EXPECT_NE(csv.err.find("line 4: name: a name holds no directory"), std::string::npos) << csv.err;
  dir.Write("bad.json", "[{\"name\": \"B.ANS\", \"description\": \"x\", \"size\": 1},\n"
                        " {\"name\": \"B.ANS\", \"description\": \"y\", \"size\": 2}]");
  const ToolResult json = Tool({"import", "--replace", "bad.json"});
  EXPECT_EQ(json.code, 2);
  EXPECT_NE(json.err.find("line 2: name: B.ANS is on line 1 already"), std::string::npos) << json.err;
  EXPECT_EQ(Catalogue(), original);
  // The refusal has to come before any writing starts, so neither a backup nor a half-finished new
  // file may exist.
  EXPECT_FALSE(Exists("mxansdat.bak"));
  EXPECT_FALSE(Exists("Murantix.new"));
}

// Columns missing from the input must not reset what an existing entry holds, while a new entry
// needs them filled from elsewhere.
TEST_F(CatalogueToolTest, ImportMergeUpdatesByNameAndAppendsTheRest) {
  HandRecord b = Entry("B.ANS", "Old B", 20);
  b.downloads = 4;
  dir.Write("Murantix.dat", HandCatalogue({Entry("A.ANS", "A"), b}));
  dir.Write("art/C.ANS", "seven b");
  const ToolResult run =
      Tool({"import", "--csv", "--uploader=Ada", "-"}, "name,description\r\nB.ANS,New B\r\nC.ANS,\"New, C\"\r\n");
  ASSERT_EQ(run.code, 0) << run.err;
  EXPECT_EQ(run.out, "imported: 1 added, 1 updated\n");
  const std::vector<DescriptionRecord> records = DoorRecords();
  ASSERT_EQ(records.size(), 3u);
  EXPECT_STREQ(records[0].szDescription, "A");
  EXPECT_STREQ(records[1].szDescription, "New B");
  EXPECT_EQ(records[1].nDownloads, 4);
  // There is no size column, so B.ANS keeps its 20, as it keeps its 4 downloads and its uploader
  // in spite of --uploader. C.ANS is new: its size of 7 is taken from the art file and its
  // uploader from the option.
  EXPECT_EQ(records[1].lSize, 20);
  EXPECT_STREQ(records[1].szUploader, "Sysop");
  EXPECT_STREQ(records[2].szDescription, "New, C");
  EXPECT_EQ(records[2].lSize, 7);
  EXPECT_STREQ(records[2].szUploader, "Ada");
}

TEST_F(CatalogueToolTest, CheckReportsWhatDoesNotMatchTheGallery) {
  // Hand-made entries say 10 bytes, so the ten-byte files pass the size check and SIZE.ANS, with
  // 5, does not. OK.ANS and TWIN.ANS share their content, which is a finding for the later one.
  dir.Write("art/OK.ANS", "0123456789");
  dir.Write("art/TWIN.ANS", "0123456789");
  dir.Write("art/SIZE.ANS", "12345");
  dir.Write("art/DUP.ANS", "abcdefghij");
  dir.Write("Murantix.dat", HandCatalogue({Entry("OK.ANS", "Fine"), Entry("MISSING.ANS", "Gone"), Entry("SIZE.ANS", "x"),
                                           Entry("DUP.ANS", "One"), Entry("DUP.ANS", "Two"), Entry("TWIN.ANS", "Copy"),
                                           Entry("ABCDEFGHI.AN", "Long"), Entry("ESC.ANS", "\x1b[2J")}) +
                               "xyz");
  const ToolResult run = Tool({"check"});
  EXPECT_EQ(run.code, 1);
  for (const char* problem : {"Murantix.dat: ends in a partial record of 3 bytes", "MISSING.ANS: art file missing\n",
                              "SIZE.ANS: size 10 in the catalogue, 5 on disk\n", "DUP.ANS: listed 2 times\n",
                              "TWIN.ANS: the same content as OK.ANS\n", "ABCDEFGHI.AN: name: not an 8.3 name",
                              "ESC.ANS: description: holds control characters\n"}) {
    EXPECT_NE(run.out.find(problem), std::string::npos) << problem << " not in\n" << run.out;
  }
  // The colon and blank matter: the line about TWIN.ANS does mention OK.ANS, but ends right after
  // it, so it does not match.
  EXPECT_EQ(run.out.find("OK.ANS: "), std::string::npos) << run.out;

  // The files TWIN.ANS and SIZE.ANS are still in the art directory, now without entries. The
  // result without problems shows that check does not report uncatalogued art.
  dir.Write("Murantix.dat", HandCatalogue({Entry("OK.ANS", "Fine"), Entry("DUP.ANS", "One")}));
  const ToolResult clean = Tool({"check"});
  EXPECT_EQ(clean.code, 0) << clean.out;
  EXPECT_EQ(clean.out, "2 entries, no problems found\n");
}

TEST_F(CatalogueToolTest, RemoveTakesEntriesAndOnRequestTheirFiles) {
  for (const char* name : {"A.ANS", "B.ANS", "C.ANS"}) dir.Write(std::string("art/") + name, "art");
  const std::string original = HandCatalogue({Entry("A.ANS", "A"), Entry("B.ANS", "B"), Entry("C.ANS", "C")});
  dir.Write("Murantix.dat", original);
  // One unknown name stops the whole run: B.ANS exists, yet it must stay.
  const ToolResult unknown = Tool({"remove", "B.ANS", "X.ANS"});
  EXPECT_EQ(unknown.code, 2);
  EXPECT_NE(unknown.err.find("not in the catalogue: X.ANS"), std::string::npos) << unknown.err;
  EXPECT_EQ(Catalogue(), original);

  ASSERT_EQ(Tool({"remove", "A.ANS"}).code, 0);
  ASSERT_EQ(Tool({"remove", "--delete-files", "C.ANS"}).code, 0);
  EXPECT_EQ(DoorNames(), (Names{"B.ANS"}));
  EXPECT_EQ(door_test::DirectoryEntries(dir / "art"), (Names{"A.ANS", "B.ANS"}));
  // The backup holds the state before the latest change only: A.ANS was gone by then, C.ANS was
  // still listed.
  EXPECT_EQ(door_test::CatalogueNames(dir.Read("mxansdat.bak")), (Names{"B.ANS", "C.ANS"}));
}

// Status 1 goes with a command line that is wrong in itself, 2 with one that is well formed but
// names a file or configuration the tool cannot work with.
TEST_F(CatalogueToolTest, CommandLineAndGalleryMistakes) {
  dir.Write("Murantix.dat", HandCatalogue({Entry("A.ANS", "A")}));
  const struct {
    std::vector<std::string> args;
    int code;
    const char* message;
  } cases[] = {
      {{}, 1, "no command given"},
      {{"frobnicate"}, 1, "unknown command \"frobnicate\""},
      {{"list", "--csv"}, 1, "unknown option --csv for list"},
      {{"export", "--csv", "--json"}, 1, "--csv and --json exclude each other"},
      {{"import"}, 1, "import takes one file"},
      {{"import", "rows.txt"}, 2, "say --csv or --json"},
      {{"add", "--min-baud=70000", "X.ANS"}, 1, "--min-baud: out of range"},
      {{"list", "--config=nowhere"}, 2, "cannot read the configuration nowhere"},
      {{"web"}, 1, "web takes one directory"},
      {{"web", "--jobs=0", "site"}, 1, "--jobs: out of range"},
      {{"web", "--ice", "site"}, 1, "unknown option --ice for web"},
      {{"render", "A.ANS", "a.png"}, 1, "render takes the art file, the image and the thumbnail files"},
      {{"render", "--placeholder=X", "A.ANS", "a.png", "b.png"}, 1, "render --placeholder takes the image"},
      {{"--help"}, 0, ""},
  };
  for (const auto& c : cases) {
    const ToolResult run = Tool(c.args);
    EXPECT_EQ(run.code, c.code) << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
  }
  // From anywhere, with the configuration named: the gallery's paths as the door takes them.
  const ToolResult list = RunCatalogueTool("/", {"list", "--config=" + dir.path()}, "", kRunMs);
  EXPECT_EQ(list.code, 0) << list.err;
  EXPECT_NE(list.out.find("A.ANS"), std::string::npos);
  EXPECT_NE(list.out.find("\n1 entry\n"), std::string::npos) << list.out;
  // Two starting points are in play: out.csv lands in "new", where the child runs, while the
  // catalogue is found beside the configuration. The date shows no seconds.
  ASSERT_EQ(RunCatalogueTool(dir / "new", {"-c", "../Murantix.cfg", "export", "-o", "out.csv"}, "", kRunMs).code, 0);
  EXPECT_EQ(dir.Read("new/out.csv"), "name,size,added,uploader,description,downloads,min_baud\n"
                                     "A.ANS,10,1995-03-14 20:31,Sysop,A,0,0\n");
}

// The tool waits for a door node that holds the lock and then works on what
// that node wrote: its own change and the node's both survive.
TEST_F(CatalogueToolTest, WaitsForTheDoorsLockAndLosesNoUpdate) {
  dir.Write("Murantix.dat", HandCatalogue({Entry("A.ANS", "A")}));
  dir.Write("new/B.ANS", "bee");
  // Must be held before the tool starts, or the tool could finish its change first and the wait
  // would never be seen.
  CatalogueLock lock(ConfiguredCatalogue(), CatalogueLockMode::kExclusive);
  ToolProcess tool;
  ASSERT_TRUE(tool.Start(dir.path(), {"add", "new/B.ANS"}));
  // Kept in a variable and checked after the release, so that the tool can go on and end whatever
  // the answer is.
  const bool waiting = cattool_test::WaitForLockWaiter(dir / "Murantix.lck", kRunMs);
  // Meanwhile this node appends, as the door's upload does, under its lock.
  lock.AdvanceGeneration();
  // Stands for the node's append. A tool that had read the catalogue before it got the lock would
  // now write back A.ANS and B.ANS, and N.ANS would be lost.
  dir.Write("Murantix.dat", HandCatalogue({Entry("A.ANS", "A"), Entry("N.ANS", "From the node")}));
  lock.Release();
  EXPECT_TRUE(waiting) << "the tool did not wait for the lock";
  const ToolResult run = tool.Finish(kRunMs);
  ASSERT_EQ(run.code, 0) << run.err;
  EXPECT_EQ(DoorNames(), (Names{"A.ANS", "N.ANS", "B.ANS"}));
}

// A door node that loaded the list before the tool changed the file merges
// its own edit into the tool's catalogue instead of writing its list back.
TEST_F(CatalogueToolTest, DoorNodeKeepsTheToolsChanges) {
  dir.Write("Murantix.dat", HandCatalogue({Entry("A.ANS", "A"), Entry("B.ANS", "B")}));
  dir.Write("art/C.ANS", "sea");
  // Loads A and B into this process's list, which is out of date once the two tool runs below are
  // over.
  ReadDescriptions();
  ASSERT_EQ(Tool({"remove", "B.ANS"}).code, 0);
  ASSERT_EQ(Tool({"add", "art/C.ANS"}).code, 0);
  door_test::SetEntryDescriptionForTest(FirstListEntry, "Edited");
  SetEntryEdited(FirstListEntry, true);
  EXPECT_EQ(RewriteDescriptions(), 1);  // merged
  const std::string file = Catalogue();
  // B.ANS must not come back from the old list, and C.ANS, which that list never held, must
  // survive.
  EXPECT_EQ(door_test::CatalogueNames(file), (Names{"A.ANS", "C.ANS"}));
  EXPECT_EQ(door_test::CatalogueDescription(file, 0), "Edited");
}

TEST_F(CatalogueToolTest, RacingWritersAllGetTheirEntriesIn) {
  constexpr int kTools = 6;
  constexpr int kDoorAppends = 20;
  dir.Write("Murantix.dat", "");
  std::vector<std::unique_ptr<ToolProcess>> tools;
  Names expected;
  for (int i = 0; i < kTools; ++i) {
    const std::string name = "T" + std::to_string(i) + ".ANS";
    dir.Write("new/" + name, std::string(static_cast<size_t>(i + 1), 'x'));
    tools.push_back(std::make_unique<ToolProcess>());
    // Even numbers add a file, odd ones import a row from standard input, so both ways of writing
    // compete. The row gives its size, so no art file is needed for it.
    const std::vector<std::string> args =
        i % 2 == 0 ? std::vector<std::string>{"add", "new/" + name} : std::vector<std::string>{"import", "--csv", "-"};
    ASSERT_TRUE(tools.back()->Start(dir.path(), args, "name,size,description\n" + name + ",1,Imported\n"));
    expected.push_back(name);
  }
  for (int i = 0; i < kDoorAppends; ++i) {
    // AppendDescription takes its record from the global AnsiFile, which is cleared each time so
    // that nothing is left over from the previous entry. The tools were started before this loop,
    // so their writes can fall between these appends.
    AnsiFile = DescriptionRecord{};
    std::snprintf(AnsiFile.szFileName, sizeof AnsiFile.szFileName, "D%d.ANS", i);
    std::snprintf(AnsiFile.szDescription, sizeof AnsiFile.szDescription, "Door %d", i);
    AppendDescription();
    expected.push_back(AnsiFile.szFileName);
  }
  for (auto& tool : tools) {
    const ToolResult run = tool->Finish(kRunMs);
    EXPECT_EQ(run.code, 0) << run.err;
  }
  Names got = DoorNames();
  // The order depends on who got the lock first, so both lists are sorted. All 26 names must be
  // there once: a lost one or a doubled one makes the lists differ.
  std::sort(got.begin(), got.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(got, expected);
}

}  // namespace
