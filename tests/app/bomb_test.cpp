// Screening of art files (keyboard redefinitions, names in the catalogue) and
// the clean-up of a transfer directory.
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/transfer_fixture.h"

namespace door_test {
namespace {

const char kOpenFailed[] = "    Error opening file - file not checked so it's gone!   (hit any key)";
const char kSysopQuestion[] = "File contains ansi key redefinitions.  It could be a bomb  (Delete File (y/n)";

// A SAUCE record as art editors append it after the Ctrl-Z that ends the
// text: 128 bytes, numbers little-endian.
std::string SauceRecord(uint32_t fileSize, uint16_t columns, uint16_t lines) {
  // Text fields have a fixed width: longer text is cut, shorter text is filled with spaces, so the
  // fields after it keep their offsets.
  auto field = [](const std::string& text, size_t width) {
    std::string f = text.substr(0, width);
    f.resize(width, ' ');
    return f;
  };
  auto le16 = [](uint16_t v) { return std::string{static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)}; };
  std::string r = "SAUCE00";
  r += field("Murantix test piece", 35);
  r += field("pixel pusher", 20);
  r += field("the group", 20);
  r += "19941224";
  // The 32-bit size goes out as two 16-bit halves, low half first: 27 becomes 1B 00 00 00.
  r += le16(static_cast<uint16_t>(fileSize & 0xFFFF)) + le16(static_cast<uint16_t>(fileSize >> 16));
  r += '\x01';  // character data
  r += '\x01';  // ANSi
  r += le16(columns) + le16(lines) + le16(0) + le16(0);
  r += '\0';  // no comment lines
  r += '\0';  // flags
  // The fields before this add up to 7 + 35 + 20 + 20 + 8 + 4 + 2 + 8 + 2 = 106 bytes, and 22 more
  // fill the record to 128.
  r += std::string(22, '\0');
  return r;
}

// Puts the content under one fixed name and returns the verdict on it: 1 for a file that is to go,
// 0 for one that may stay.
class BombTest : public TransferTest {
 protected:
  int Check(const std::string& content) {
    dir.Write("art/TEST.ANS", content);
    return CheckForBomb("TEST.ANS");
  }
};

TEST_F(BombTest, WhatCountsAsAKeyboardRedefinition) {
  // With 4095 bytes in front, an escape is byte 4096, the last of the first read, and its bracket
  // is the first byte of the second. The scan has to remember between reads that it is inside a
  // sequence.
  const std::string chunkEnd(4095, 'x');  // the scan reads 4096 bytes at a time
  // The first ASCII letter after an escape decides: a lower-case p gives 1, any other letter ends
  // the sequence. Digits, quotes, line breaks, a second escape and bytes above 127 are passed
  // over. So "DIR" in quotes stops at D and gives 0, while "pdir" stops at its p and gives 1. A
  // Ctrl-Z ends the scan, and a sequence that the file cuts short gives 0.
  struct Case {
    const char* what;
    std::string content;
    int result;
  } cases[] = {
      {"numeric redefinition", "\x1b[65;81p", 1},
      {"quoted string: first letter is D", "\x1b[0;68;\"DIR\";13p", 0},
      {"quoted string of lower-case p", "\x1b[0;68;\"pdir\";13p", 1},
      {"clear screen and colour", "\x1b[2J\x1b[1;31mHello\r\n", 0},
      {"plain text", "Just a picture of a pony.\r\n", 0},
      {"upper-case P", "\x1b[P\x1b[2P", 0},
      {"ends inside a sequence", "art\x1b[1;31;", 0},
      {"ends with an escape", "art\x1b", 0},
      {"after Ctrl-Z", std::string("art\x1a\x1b[65;81p", 12), 0},
      {"at the start", "\x1b[0;13;\"!\"pREST", 1},
      {"after some lines", "line one\r\nline two\r\n\x1b[1m\x1b[13;13p\r\n", 1},
      {"at the very end", "\x1b[1;1H\x1b[0mEND\x1b[97;98p", 1},
      {"line break inside", "\x1b[65;\r\n81p", 1},
      {"carriage return before the p", "\x1b[65\rp", 1},
      {"second escape inside is passed over", "\x1b[65;\x1b[2J", 0},
      {"second escape inside, then p", "\x1b[65;\x1b[81p", 1},
      {"bytes above 127 are not letters", "\x1b[\xe9\xf1p", 1},
      {"letter ends the first, p is plain text", "\x1b[1mpp", 0},
      {"split across the read size", chunkEnd + "\x1b[65;81p", 1},
      {"escape last in a read", chunkEnd + "\x1b" + "[0;1p", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Check(c.content), c.result);
  }
  // No question, no message for a caller without sysop rights.
  EXPECT_EQ(Count(AllSent(), "bomb"), 0);
}

TEST_F(BombTest, ArtWithASauceRecord) {
  // 27 bytes of art, so the SAUCE file size starts with the escape byte; a
  // width of 112 columns is the letter p.
  std::string art = "\x1b[0;1;36mMX\x1b[0m\r\n";
  // The text so far is 17 bytes; ten spaces make it 27, which is 0x1B, the escape character.
  art.resize(27, ' ');
  // In this record the size gives the bytes 1B 00 00 00, the two type bytes are 01 01, and the
  // width gives 70 00. Read as art, that is an escape, five bytes that are no letters, and a p.
  const std::string sauce = SauceRecord(27, 112, 1);
  ASSERT_EQ(sauce.size(), 128u);
  EXPECT_EQ(Check(art + '\x1a' + sauce), 0);
  // Without the Ctrl-Z the record would be read as a sequence.
  EXPECT_EQ(Check(art + sauce), 1);
  // A redefinition in the art itself is found.
  EXPECT_EQ(Check("\x1b[65;81p" + art.substr(8) + '\x1a' + sauce), 1);
}

TEST_F(BombTest, SysopIsAskedAboutEachFind) {
  // Two redefinitions, so a "no" to the first has to let the scan go on to the second.
  const std::string twice = "\x1b[65;81pmiddle\r\n\x1b[66;82p";
  struct Case {
    const char* answers;
    int result;
    // A yes ends the check at once with 1, which is why "Y" sees one question. The result is 0
    // only when both finds are answered with no. In "xNqn" the x and the q are consumed without
    // the question being sent again, so the count stays at two.
    int questions;
  } cases[] = {
      {"nn", 0, 2},
      {"ny", 1, 2},
      {"Y", 1, 1},
      {"xNqn", 0, 2},  // other keys are not answers
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answers);
    Start();
    nSysop = 1;
    keys.Type(c.answers);
    EXPECT_EQ(Check(twice), c.result);
    EXPECT_EQ(keys.left(), 0u);
    EXPECT_EQ(Count(AllSent(), kSysopQuestion), c.questions);
    ASSERT_FALSE(keys.shots.empty());
    // The sizeof includes the closing NUL, so one is taken off to get the number of cells to
    // compare.
    EXPECT_EQ(Cells(keys.shots[0], 24, 1, sizeof kSysopQuestion - 1), kSysopQuestion);
    EXPECT_EQ(keys.shots[0].At(24, 1).attr, 0x47);
    Restart();
  }
}

TEST_F(BombTest, WhatCannotBeReadIsToGo) {
  dir.Write("art/CLEAN.ANS", "clean");
  // The link leads to a file that would pass, so the result of 1 comes from its being a link and
  // not from the content behind it.
  ASSERT_EQ(symlink("CLEAN.ANS", (art + "/LINK.ANS").c_str()), 0);
  // Nobody writes to this pipe: a plain blocking open for reading would wait for ever, and the
  // test would hang here.
  ASSERT_EQ(mkfifo((art + "/PIPE.ANS").c_str(), 0600), 0);
  ASSERT_EQ(mkdir((art + "/DIR.ANS").c_str(), 0755), 0);
  for (const char* name : {"MISSING.ANS", "LINK.ANS", "PIPE.ANS", "DIR.ANS"}) {
    SCOPED_TRACE(name);
    Start();
    // One key for the "hit any key" of the message; that none is left afterwards shows the check
    // did wait for it.
    keys.Type("x");
    EXPECT_EQ(CheckForBomb(name), 1);
    EXPECT_EQ(keys.left(), 0u);
    ASSERT_EQ(keys.shots.size(), 1u);
    EXPECT_EQ(Cells(keys.shots[0], 24, 1, sizeof kOpenFailed - 1), kOpenFailed);
    EXPECT_EQ(keys.shots[0].At(24, 1).attr, 0x47);
    Restart();
  }
  // Nothing is deleted by the check itself.
  struct stat status {};
  // lstat looks at the link itself; stat would follow it and succeed for CLEAN.ANS.
  EXPECT_EQ(lstat((art + "/LINK.ANS").c_str(), &status), 0);
  EXPECT_EQ(dir.Read("art/CLEAN.ANS"), "clean");
}

// The comparison minds case and takes the whole name: neither a shorter name that begins the same
// (CAT.AN) nor a longer one (CAT.ANS2) counts as a duplicate.
TEST_F(BombTest, DuplicateNamesAreExactWholeNames) {
  EXPECT_EQ(DoDuplicate("CAT.ANS"), 0);  // no catalogue yet
  WriteCatalogue({NamedRecord("DOG.RIP"), NamedRecord("CAT.ANS")});
  EXPECT_EQ(DoDuplicate("CAT.ANS"), 1);
  EXPECT_EQ(DoDuplicate("DOG.RIP"), 1);
  EXPECT_EQ(DoDuplicate("cat.ans"), 0);
  EXPECT_EQ(DoDuplicate("CAT.AN"), 0);
  EXPECT_EQ(DoDuplicate("CAT.ANS2"), 0);
  WriteCatalogue({NamedRecord("cat.ans")});
  EXPECT_EQ(DoDuplicate("CAT.ANS"), 0);
}

// Each test tags entries, makes a transfer directory, fills it by hand as a download would, and
// calls RemoveFiles(). ExpectUntaggedInArt() then checks the state that holds after every outcome,
// failures included.
class RemoveFilesTest : public TransferTest {
 protected:
  // a.ans, b.ans, c.ans in the catalogue and the art directory; a and c tagged.
  void TagTwo() {
    WriteCatalogue({NamedRecord("a.ans"), NamedRecord("b.ans"), NamedRecord("c.ans")});
    for (const char* name : {"a.ans", "b.ans", "c.ans"}) dir.Write(std::string("art/") + name, name);
    ReadDescriptions();
    SetEntryTagged(FirstListEntry, true);
    SetEntryTagged(LastListEntry, true);
    // The count is kept apart from the flags on the entries, so it is set here to agree with the
    // two tags.
    nTagged = 2;
  }
  // Reads szTransferDir at the time of the call, so it is of use only after
  // MakeTransferDirectory().
  std::string In(const std::string& name) const { return std::string("art/") + szTransferDir + "/" + name; }
  bool TransferDirectoryGone() const { return TransferDirectoriesLeft().empty(); }
  void ExpectUntaggedInArt() {
    EXPECT_EQ(nTagged, 0);
    for (DescriptionEntry* e = FirstListEntry; e != nullptr; e = NextListEntry(e)) {
      EXPECT_FALSE(EntryTagged(e));
    }
    EXPECT_EQ(CurrentDirectory(), art);
    EXPECT_EQ(screen.Attribute(), 0x07);
  }
};

TEST_F(RemoveFilesTest, DeletesCopiesAndArchiveAndTheDirectory) {
  for (bool fromInside : {true, false}) {
    SCOPED_TRACE(fromInside ? "called in the transfer directory" : "called in the art directory");
    Start();
    TagTwo();
    ASSERT_TRUE(MakeTransferDirectory());
    dir.Write(In("a.ans"), "copy");
    dir.Write(In("c.ans"), "copy");
    std::snprintf(szArchiveFile, sizeof szArchiveFile, "ansi_dl.zip");
    dir.Write(In("ansi_dl.zip"), "PK");
    if (fromInside) {
      // The name handed over is relative to the art directory, and it has to work even when the
      // door is already standing inside the transfer directory.
      ASSERT_EQ(chdir(szTransferDir), 0);
    }
    // A colour other than 0x07, so that the attribute check at the end proves a reset took place.
    od_set_attrib(0x47);
    RemoveFiles(szTransferDir);
    EXPECT_TRUE(TransferDirectoryGone());
    ExpectUntaggedInArt();
    EXPECT_EQ(Count(AllSent(), "Failed"), 0) << Printable(sent);
    // The art files themselves are never touched.
    EXPECT_EQ(dir.Read("art/a.ans"), "a.ans");
    EXPECT_EQ(dir.Read("art/c.ans"), "c.ans");
    EXPECT_EQ(LogSinceStart(), "");
    Restart();
  }
}

TEST_F(RemoveFilesTest, FailuresAreShownAndEverythingElseGoesWithTheDirectory) {
  Start();
  TagTwo();
  ASSERT_TRUE(MakeTransferDirectory());
  dir.Write(In("a.ans"), "copy");  // c.ans was never copied
  dir.Write(In("NOTES"), "left");  // not the door's: it goes with the directory
  std::string deep = art + "/" + szTransferDir;
  // The path grows by one level on each turn, giving 100 nested directories; the removal has to
  // cope with depth as well as with files it does not know.
  for (int i = 0; i < 100; ++i) ASSERT_EQ(mkdir((deep += "/D").c_str(), 0755), 0);
  dir.Write(In("D/D/D/INNER"), "inner");
  std::snprintf(szArchiveFile, sizeof szArchiveFile, "ansi_dl.arj");
  ASSERT_EQ(chdir(szTransferDir), 0);
  RemoveFiles("TMP1.$$$");
  const std::string& out = AllSent();
  // A tagged file is reported with two spaces before its name, the archive below with one.
  EXPECT_EQ(Count(out, "\n\rFailed to delete  c.ans"), 1) << Printable(out);
  EXPECT_EQ(Count(out, "\n\rFailed to delete ansi_dl.arj"), 1) << Printable(out);
  // The copy of a.ans was there and went without a word; only failures name a file.
  EXPECT_EQ(Count(out, "a.ans"), 0);
  // Single files that could not be deleted are told to the caller only; the log is for a directory
  // that stays.
  EXPECT_EQ(LogSinceStart(), "");
  EXPECT_TRUE(TransferDirectoryGone());
  // The failure concerned the copy; the original in the art directory is still there.
  EXPECT_EQ(dir.Read("art/c.ans"), "c.ans");
  ExpectUntaggedInArt();
}

// The transfer directory's name has come to mean something else, a link to
// a directory: nothing is followed or removed, and the log says so.
TEST_F(RemoveFilesTest, ANameThatIsNoLongerTheDirectoryStaysAndIsLogged) {
  Start();
  TagTwo();
  ASSERT_TRUE(MakeTransferDirectory());
  const std::string transfer = art + "/" + szTransferDir;
  // The real directory goes first, to free its name for the link.
  ASSERT_EQ(rmdir(transfer.c_str()), 0);
  ASSERT_EQ(mkdir((dir / "elsewhere").c_str(), 0755), 0);
  dir.Write("elsewhere/KEEP.ANS", "keep");
  ASSERT_EQ(symlink((dir / "elsewhere").c_str(), transfer.c_str()), 0);
  std::snprintf(szArchiveFile, sizeof szArchiveFile, "ansi_dl.arj");
  RemoveFiles("TMP1.$$$");
  EXPECT_EQ(LogSinceStart(), "\r\n\r\nCould not remove directory TMP1.$$$\r\n");
  // The target keeps its file, and the link stays too: removal must neither go through it nor
  // unlink it.
  EXPECT_EQ(DirectoryEntries(dir / "elsewhere"), std::vector<std::string>{"KEEP.ANS"});
  EXPECT_EQ(TransferDirectoriesLeft(), std::vector<std::string>{"TMP1.$$$"});
  ExpectUntaggedInArt();
}

TEST_F(RemoveFilesTest, FullPathFormWithNothingTagged) {
  Start();
  TagTwo();
  // Undoes the tags of TagTwo(), leaving the loaded list and the art files in place.
  for (DescriptionEntry* e = FirstListEntry; e != nullptr; e = NextListEntry(e)) SetEntryTagged(e, false);
  nTagged = 0;
  ASSERT_TRUE(MakeTransferDirectory());
  std::snprintf(szArchiveFile, sizeof szArchiveFile, "NEW.ZIP");
  dir.Write(In("NEW.ZIP"), "PK");
  dir.Write(In("SUB"), "");  // a file without an extension goes as well
  const std::string full = art + "/" + szTransferDir;
  ASSERT_EQ(chdir(full.c_str()), 0);
  // The absolute form of the name must work like the relative one, here again from inside the
  // directory.
  RemoveFiles(full.c_str());
  EXPECT_EQ(Count(AllSent(), "Failed"), 0);
  EXPECT_EQ(LogSinceStart(), "");
  EXPECT_TRUE(TransferDirectoryGone());
  ExpectUntaggedInArt();
  EXPECT_EQ(dir.Read("art/b.ans"), "b.ans");
}

}  // namespace
}  // namespace door_test
