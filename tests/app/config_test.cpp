// Reading Murantix.cfg: keys, the sysop test, the tables and the art directory.
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "support/mx_app_fixture.h"
#include "app/testing/mx_reset.h"

namespace door_test {
namespace {

// Feeds short configuration texts to ReadConfiguration and checks the globals it fills: the sysop
// flag, the size limits, the directories, and the archiver and protocol tables. The short texts
// sit in one table whose rows run through ConfigFileTest: write Murantix.cfg, put the caller's
// level and local flag into od_control, read, then call the row's check. ConfigTest takes what
// needs real directories, several reads or a fatal end. The caller's state has to be set before
// the read, because nSysop is settled by the time it returns. A read can also change the process's
// working directory.
struct ConfigCase {
  // Becomes part of the GoogleTest name, so it must be unique in the table and hold just letters,
  // digits and underscores.
  const char* name;
  std::string file;
  uint16_t security;
  bool local;
  // Runs after the read and looks at globals, so it needs no arguments. A failed ASSERT inside it
  // leaves this function, not the test body that called it.
  std::function<void()> check;
};

std::string Repeat(char c, size_t n) { return std::string(n, c); }

void ExpectNoTables() {
  EXPECT_EQ(nNumberArchivers, 0);
  EXPECT_EQ(nNumberProtocols, 0);
}

const ConfigCase kCases[] = {
    {"LowerCaseKeys",
     "sysopaccesslevel 50\nmaximumdownloadsize 300\nmurantixhomedirectory /home/mx\n", 50, false,
     [] {
       // The keys match in any case, and the caller's 50 equals the level asked for.
       EXPECT_EQ(nSysop, 1);
       EXPECT_EQ(lMaxZipSize, 300);
       // The value has no final slash; the read adds one, so file names can be appended directly.
       EXPECT_STREQ(szAnsiBaseDir, "/home/mx/");
       EXPECT_STREQ(szAnsiDatFile, "/home/mx/Murantix.dat");
     }},
    {"LevelZeroGivesEveryone", "SysopAccessLevel 0\n", 0, false, [] { EXPECT_EQ(nSysop, 1); }},
    {"NonNumericLevelCountsAsZero", "SysopAccessLevel abc\nMaximumDownloadSize lots\n", 0, false,
     [] {
       // "abc" counts as 0, and a caller at level 0 reaches it.
       EXPECT_EQ(nSysop, 1);
       EXPECT_EQ(lMaxZipSize, 0);
     }},
    {"EqualLevelIsSysop", "SysopAccessLevel 100\n", 100, false, [] { EXPECT_EQ(nSysop, 1); }},
    {"OneBelowIsNot", "SysopAccessLevel 100\n", 99, false, [] { EXPECT_EQ(nSysop, 0); }},
    // The level is an unsigned 16-bit number: 40000 stays above 39999, and
    // 65636 keeps its low 16 bits, 100.
    {"LevelIsUnsigned16Bit", "SysopAccessLevel 40000\n", 39999, false, [] { EXPECT_EQ(nSysop, 0); }},
    {"LevelKeepsLow16Bits", "SysopAccessLevel 65636\n", 100, false, [] { EXPECT_EQ(nSysop, 1); }},
    {"LocalSessionWithLevelLine", "SysopAccessLevel 500\n", 0, true, [] { EXPECT_EQ(nSysop, 1); }},
    {"LocalSessionWithoutLevelLine", "MaximumDownloadSize 5\n", 0, true, [] { EXPECT_EQ(nSysop, 0); }},
    {"HugeSizeIsHeldAtMaximum", "MaximumDownloadSize 99999999999999\n", 0, false,
     [] { EXPECT_EQ(lMaxZipSize, INT32_MAX); }},
    {"UploadSizeIsReadInThousands", "maximumuploadsize 250\n", 0, false, [] { EXPECT_EQ(lMaxUploadSize, 250); }},
    {"UploadSizeWithoutLineIsTheDefault", "MaximumDownloadSize 5\n", 0, false,
     [] { EXPECT_EQ(lMaxUploadSize, 65536); }},
    {"HugeUploadSizeIsHeldAtMaximum", "MaximumUploadSize 99999999999999\n", 0, false,
     [] { EXPECT_EQ(lMaxUploadSize, INT32_MAX); }},
    {"TrailingCommentStoresOnlyTheValue", "MurantixHomeDirectory /srv/mx ; the home\n", 0, false,
     [] { EXPECT_STREQ(szAnsiBaseDir, "/srv/mx/"); }},
    {"BlankSemicolonAndEmptyLinesAreIgnored", " SysopAccessLevel 0\n;SysopAccessLevel 0\n\nMaximumDownloadSize 7\n", 0,
     false,
     [] {
       // The caller has level 0, so reading either of the two SysopAccessLevel lines would have
       // set this to 1.
       EXPECT_EQ(nSysop, 0);
       EXPECT_EQ(lMaxZipSize, 7);
     }},
    {"TabLedLineIsAnUnknownKeyOutside", "\tSysopAccessLevel 0\n", 0, false, [] { EXPECT_EQ(nSysop, 0); }},
    {"TabLedLineIsATableRowInside", "[ARCHIVES]\n\tZIP /usr/bin/zip\n", 0, false,
     [] {
       ASSERT_EQ(nNumberArchivers, 1);
       // Only blanks separate words, so the leading tab stays in the identifier.
       EXPECT_STREQ(szArchiveID[0], "\tZIP");
       EXPECT_STREQ(szArchivePath[0], "/usr/bin/zip");
     }},
    {"FileEndingInsideArchives", "[archives]\nZIP /usr/bin/zip\nSysopAccessLevel 0\nARJ /usr/bin/arj", 0, false,
     [] {
       // The last row has no newline after it and still counts.
       ASSERT_EQ(nNumberArchivers, 3);
       EXPECT_STREQ(szArchiveID[1], "SysopAccessLevel");  // keys after the section are rows
       EXPECT_STREQ(szArchiveID[2], "ARJ");
       EXPECT_STREQ(szArchivePath[2], "/usr/bin/arj");
       EXPECT_EQ(nNumberProtocols, 0);
       // The caller's 0 would match the level if that line were still taken as a key.
       EXPECT_EQ(nSysop, 0);
     }},
    {"ThreeWordRowsKeepTwo", "[ARCHIVES]\nZIP  /usr/bin/zip -r\n[Protocols]\nZMODEM /usr/bin/sz\textra ; sz\n", 0,
     false,
     [] {
       ASSERT_EQ(nNumberArchivers, 1);
       // Two blanks in a row separate like one, and the third word is dropped.
       EXPECT_STREQ(szArchivePath[0], "/usr/bin/zip");
       ASSERT_EQ(nNumberProtocols, 1);
       EXPECT_STREQ(szProtocolID[0], "ZMODEM");
       EXPECT_STREQ(szProtocolPath[0], "/usr/bin/sz\textra");  // only blanks split words
     }},
    {"ProtocolsWithoutArchivesAreIgnored", "[PROTOCOLS]\nZMODEM /usr/bin/sz\nSysopAccessLevel 3\n", 3, false,
     [] {
       // A protocol section with no archive section before it fills neither table.
       ExpectNoTables();
       // The line after the ignored section is still read as a key: level 3 against the caller's
       // 3.
       EXPECT_EQ(nSysop, 1);
     }},
    // Pieces of 124 characters: the second piece of this line starts with a key.
    {"LongLineIsReadInPieces",
     ";" + Repeat('x', 123) + "SysopAccessLevel 7 " + Repeat('y', 105) + " MaximumDownloadSize 9" + Repeat('z', 30) + "\n",
     7, false,
     [] {
       // The semicolon and 123 x's fill the first piece, which is skipped as a comment.
       // "SysopAccessLevel 7 " has 19 characters and 105 y's bring the second piece to 124, so it
       // is read as a key line.
       EXPECT_EQ(nSysop, 1);
       // The third piece begins with the blank before MaximumDownloadSize and is ignored like any
       // line that starts with one.
       EXPECT_EQ(lMaxZipSize, 0);
     }},
    {"CrLfFile",
     "SysopAccessLevel 10\r\nMurantixHomeDirectory /x\r\n\r\n[ARCHIVES]\r\nZIP /usr/bin/zip\r\n[PROTOCOLS]\r\n"
     "ZMODEM /usr/bin/sz\r\n",
     10, false,
     [] {
       EXPECT_EQ(nSysop, 1);
       // A carriage return left on the value would show here, in front of the added slash.
       EXPECT_STREQ(szAnsiBaseDir, "/x/");
       ASSERT_EQ(nNumberArchivers, 1);
       EXPECT_STREQ(szArchivePath[0], "/usr/bin/zip");
       ASSERT_EQ(nNumberProtocols, 1);
       EXPECT_STREQ(szProtocolPath[0], "/usr/bin/sz");
     }},
    // The cases the file format leaves open.
    {"KeyWithoutValueStoresNothing", "SysopAccessLevel\nMurantixHomeDirectory \nAnsiFileDirectory\t\n", 0, true,
     [] {
       // A local caller becomes sysop as soon as a level line counts, so 0 shows that the bare key
       // did not.
       EXPECT_EQ(nSysop, 0);
       EXPECT_STREQ(szAnsiDir, "");
       // No home directory: the working directory, which stayed the start
       // directory, is home.
       char cwd[PATH_MAX];
       ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
       EXPECT_EQ(std::string(szAnsiBaseDir), std::string(cwd) + "/");
       EXPECT_EQ(std::string(szAnsiDatFile), std::string(cwd) + "/Murantix.dat");
     }},
    // The UTF-8 switch: on with 1, yes, on or true in any case; any other
    // value, or none, leaves the caller's terminal as it was.
    {"Utf8YesTurnsUtf8On", "Utf8 yes\n", 0, false, [] { EXPECT_EQ(od_control.caller_utf8, 1); }},
    {"Utf8ValuesThatTurnItOn", "utf8 1\nUTF8 On\nUtf8 TRUE ; every caller\n", 0, false,
     [] { EXPECT_EQ(od_control.caller_utf8, 1); }},
    {"Utf8OtherValuesLeaveItOff", "Utf8 no\nUtf8 0\nUtf8 off\nUtf8 2\nUtf8\n", 0, false,
     [] { EXPECT_EQ(od_control.caller_utf8, 0); }},
    {"Utf8AfterArchivesIsATableRow", "[ARCHIVES]\nUtf8 yes\n", 0, false, [] {
       // Inside a table section the line is data, so the switch stays untouched.
       EXPECT_EQ(od_control.caller_utf8, 0);
       ASSERT_EQ(nNumberArchivers, 1);
       EXPECT_STREQ(szArchiveID[0], "Utf8");
     }},
    {"TableRowLimits",
     "[ARCHIVES]\nONEWORD\nLONGPATH /" + Repeat('p', 79) + "\n" + Repeat('I', 30) + " /bin/a1\n" +
         "A2 /bin/a2\nA3 /bin/a3\nA4 /bin/a4\nA5 /bin/a5\nA6 /bin/a6\nA7 /bin/a7\nA8 /bin/a8\nA9 /bin/a9\n" +
         "A10 /" + Repeat('q', 78) + "\nA11 /bin/a11\n",
     0, false,
     [] {
       // ONEWORD has no path and LONGPATH has one of 80 characters, so both are dropped without
       // using a slot. The row of I's, A2 to A9 and A10 make ten, and A11 finds the table full.
       ASSERT_EQ(nNumberArchivers, 10);
       EXPECT_STREQ(szArchiveID[0], Repeat('I', 24).c_str());  // identifier cut to 24
       EXPECT_STREQ(szArchivePath[0], "/bin/a1");
       EXPECT_STREQ(szArchiveID[9], "A10");
       EXPECT_EQ(std::strlen(szArchivePath[9]), 79u);  // 79 fits; 80 drops the row
     }},
};

class ConfigFileTest : public AppTest, public ::testing::WithParamInterface<ConfigCase> {};

TEST_P(ConfigFileTest, ReadsAsExpected) {
  const ConfigCase& c = GetParam();
  // ReadConfiguration takes no path, so the file must have exactly this name in the directory the
  // test runs in.
  dir.Write("Murantix.cfg", c.file);
  od_control.caller_security = c.security;
  od_control.local_login = c.local ? 1 : 0;
  ReadConfiguration();
  c.check();
}

INSTANTIATE_TEST_SUITE_P(Cases, ConfigFileTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<ConfigCase>& info) { return std::string(info.param.name); });

class ConfigTest : public AppTest {
 protected:
  // Gives the resolved path, so comparing it with dir works as long as the temporary directory's
  // own path has no symbolic link in it. An empty result means getcwd failed and makes the
  // comparison fail.
  std::string Cwd() {
    char cwd[PATH_MAX];
    return getcwd(cwd, sizeof cwd) != nullptr ? cwd : "";
  }
};

TEST_F(ConfigTest, ParseAndStripHelpers) {
  // Writable arrays, not literals, because both helpers shorten the text in place.
  char ignored[] = " key value";
  EXPECT_EQ(ParseConfigString(ignored), nullptr);
  char comment[] = "Key value ; note";
  // The cut falls at the semicolon; the blank before it stays.
  EXPECT_STREQ(ParseConfigString(comment), "Key value ");
  // The result points into the caller's buffer, so it lives no longer than that buffer.
  EXPECT_EQ(ParseConfigString(comment), comment);
  char word[] = "value\t\r\n\t";
  EXPECT_STREQ(StripControlCharacters(word), "value");
  char inner[] = "a\tb";
  // Stripping works from the end and stops at the first ordinary character, so an inner tab
  // survives.
  EXPECT_STREQ(StripControlCharacters(inner), "a\tb");
}

TEST_F(ConfigTest, ArtDirectoryBecomesCurrent) {
  ASSERT_EQ(mkdir((dir / "art").c_str(), 0755), 0);
  dir.Write("Murantix.cfg", "AnsiFileDirectory art ; the gallery\n");
  ReadConfiguration();
  // The name is kept as written, without the comment; the next check shows that the process moved
  // there.
  EXPECT_STREQ(szAnsiDir, "art");
  EXPECT_EQ(Cwd(), dir / "art");
}

TEST_F(ConfigTest, NoArtDirectoryLeavesCurrentDirectory) {
  dir.Write("Murantix.cfg", "SysopAccessLevel 10\n");
  ReadConfiguration();
  EXPECT_EQ(Cwd(), dir.path());
}

TEST_F(ConfigTest, DemoConfigurationWorksFromItsDirectory) {
  std::ifstream demo(std::string(MURANTIX_SOURCE_DIR) + "/demo/Murantix.cfg");
  std::ostringstream text;
  // If the demo file cannot be opened the text stays empty, and the sysop check below fails for
  // want of a level line.
  text << demo.rdbuf();
  // As tools/demo does: the placeholders become the demo's own directory and
  // the (short) path of the tools.
  const std::string tools = dir / "tools";
  // The link keeps the tool paths short: a table path over 79 characters would drop its row.
  ASSERT_EQ(symlink((std::string(MURANTIX_SOURCE_DIR) + "/scripts").c_str(), tools.c_str()), 0);
  std::string config = text.str();
  // Searches from the start after each replacement and ends because the new text does not contain
  // the placeholder; 7 is the length of "@TOOLS@", and 6 below that of "@DEMO@".
  for (size_t at; (at = config.find("@TOOLS@")) != std::string::npos;) config.replace(at, 7, tools);
  for (size_t at; (at = config.find("@DEMO@")) != std::string::npos;) config.replace(at, 6, dir.path());
  dir.Write("Murantix.cfg", config);
  // The demo names this directory, and a read that cannot change to it is fatal.
  ASSERT_EQ(mkdir((dir / "art").c_str(), 0755), 0);
  od_control.local_login = 1;
  ReadConfiguration();
  EXPECT_EQ(nSysop, 1);
  EXPECT_EQ(Cwd(), dir / "art");
  EXPECT_EQ(std::string(szAnsiDatFile), dir / "Murantix.dat");
  // The four known archivers in the order their pack options need, each
  // with its pack and unpack programs in the shipped tools.
  const char* const kArchivers[][2] = {{"pkzip", "pkunzip"}, {"arj", "arj"}, {"lha", "lha"}, {"zoo", "zoo"}};
  // Stops here on a wrong count, so the loop does not compare rows that were not filled.
  ASSERT_EQ(nNumberArchivers, 4);
  for (int i = 0; i < 4; ++i) {
    EXPECT_STREQ(szArchiveID[i], kArchivers[i][0]);
    EXPECT_STREQ(szArchivePath[i], tools.c_str());
    for (const char* program : kArchivers[i]) {
      // Follows the link, so this tests the real script's execute permission.
      EXPECT_EQ(access((tools + "/" + program).c_str(), X_OK), 0) << program;
    }
  }
  ASSERT_EQ(nNumberProtocols, 1);
  EXPECT_STREQ(szProtocolID[0], "ZMODEM");
  EXPECT_STREQ(szProtocolPath[0], (tools + "/mx-protocol").c_str());
  EXPECT_EQ(access(szProtocolPath[0], X_OK), 0);
}

// The home directory becomes a full path as seen from the art directory, so
// the catalogue, its lock and backup, the log and the screen files stay put
// whatever directory the door works in later.
TEST_F(ConfigTest, HomeDirectoryBecomesAFullPathFromTheArtDirectory) {
  ASSERT_EQ(mkdir((dir / "art").c_str(), 0755), 0);
  ASSERT_EQ(mkdir((dir / "home").c_str(), 0755), 0);
  struct HomeCase {
    const char* line;
    std::string home;
  };
  // Relative homes are taken from art, so ".." is the temporary directory. A directory that exists
  // comes back resolved; "../missing" cannot be resolved and keeps its dots behind the art path. A
  // slash already at the end is not doubled, which also keeps "/" as it is.
  const HomeCase cases[] = {
      {"", dir / "art/"},
      {"MurantixHomeDirectory ..\n", dir.path() + "/"},
      {"MurantixHomeDirectory ../home/\n", dir / "home/"},
      {"MurantixHomeDirectory .\n", dir / "art/"},
      {"MurantixHomeDirectory ../missing\n", dir / "art/../missing/"},
      {"MurantixHomeDirectory /srv/mx\n", "/srv/mx/"},
      {"MurantixHomeDirectory /\n", "/"},
  };
  for (const HomeCase& c : cases) {
    SCOPED_TRACE(c.line);
    // The globals still hold the previous case's paths.
    ResetProgramForTest();
    // The previous read left the process in art, while the configuration file lies one level up.
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    dir.Write("Murantix.cfg", std::string("AnsiFileDirectory art\n") + c.line);
    ReadConfiguration();
    EXPECT_EQ(Cwd(), dir / "art");
    EXPECT_EQ(std::string(szAnsiBaseDir), c.home);
    EXPECT_EQ(std::string(szAnsiDatFile), c.home + "Murantix.dat");
    char log[kLogPathSize];
    BuildLogPath(log, sizeof log);
    EXPECT_EQ(std::string(log), c.home + "murantix.log");
  }
}

// A full path that does not fit the catalogue's path is refused at start,
// never cut to name another file.
TEST_F(ConfigTest, HomeTooLongAsAFullPathIsFatal) {
  std::string deep = "art";
  ASSERT_EQ(mkdir((dir / deep).c_str(), 0755), 0);
  // The longest value a line holds, the temporary directory in front of it.
  while (deep.size() + sizeof "/deeper" <= 100) {
    deep += "/deeper";
    // mkdir makes one level at a time, and the whole chain must exist or the read would fail on
    // the directory change instead.
    ASSERT_EQ(mkdir((dir / deep).c_str(), 0755), 0);
  }
  // Guards the test itself: with a very short temporary path the name would fit and nothing would
  // be refused.
  ASSERT_GT(dir.path().size() + deep.size() + sizeof "/Murantix.dat", sizeof szAnsiDatFile);
  // Without a home line the art directory's full path becomes the home, which is how the long
  // value gets there.
  dir.Write("Murantix.cfg", "AnsiFileDirectory " + deep + "\n");
  ExpectFatal("  Home directory path is too long.  Murantix quits in confusion!  ", [] { ReadConfiguration(); });
}

TEST_F(ConfigTest, MissingFileIsFatal) {
  ExpectFatal("Sorry - cannot find configuration file.  Murantix quits in disgust!", [] { ReadConfiguration(); });
}

TEST_F(ConfigTest, UnreachableArtDirectoryIsFatal) {
  // An absolute path that was not created, so the directory change fails.
  dir.Write("Murantix.cfg", "AnsiFileDirectory " + (dir / "missing") + "\n");
  ExpectFatal("  Cannot change to correct directory ", [] { ReadConfiguration(); });
}

}  // namespace
}  // namespace door_test
