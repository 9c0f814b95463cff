// Viewing the tagged art: the speed rule, the prompt bar, the tags used up.
#include <string>
#include <vector>

#include "support/art_kind_names.h"
#include "support/art_pieces.h"
#include "support/gallery_fixture.h"
#include "support/caller_screen.h"

namespace door_test {
namespace {

// Builds the expected prompt text without the bar's padding. With a five-letter name and one-digit
// counts it is 63 characters long, so callers pad it themselves when they compare a whole row.
std::string ViewPrompt(const char* name, int shown, int tagged) {
  char text[128];
  std::snprintf(text, sizeof text, "  File: %s  (%d of %d)     Space - continue          Q - quit ", name, shown,
                tagged);
  return text;
}

// Each art file holds one distinct line, so row 1 of a screen shot tells which piece was on
// display when the viewer waited for a key.
class ViewTest : public GalleryTest {
 protected:
  void SetUp() override {
    GalleryTest::SetUp();
    dir.Write("ansiinfo.ANS", "HEADER\r\n");
    dir.Write("a.ans", "ART-A\r\n");
    dir.Write("b.ans", "ART-B\r\n");
    dir.Write("c.ans", "ART-C\r\n");
  }
  // a.ans (any speed), b.ans (9600 and up), c.ans (2400 and up), all tagged.
  void TagThree() {
    WriteCatalogue({{10, "a.ans", 0, "x", "A", 0, 0}, {10, "b.ans", 0, "x", "B", 0, 9600},
                    {10, "c.ans", 0, "x", "C", 0, 2400}});
    // The list is built from the catalogue just written, so this must come before the tagging,
    // which marks entries of that list.
    ReadDescriptions();
    for (DescriptionEntry* e = FirstListEntry; e != nullptr; e = NextListEntry(e)) SetEntryTagged(e, true);
    // The count is kept apart from the marks on the entries, so the test has to set both to agree.
    nTagged = 3;
  }
  // Checks the count and each entry's mark, since either could be left stale without the other.
  static void ExpectNoTags() {
    EXPECT_EQ(nTagged, 0);
    for (DescriptionEntry* e = FirstListEntry; e != nullptr; e = NextListEntry(e)) EXPECT_FALSE(EntryTagged(e));
  }
};

TEST_F(ViewTest, NothingTaggedShowsTheRedBarOnTheBottomRow) {
  for (bool rip : {false, true}) {
    SCOPED_TRACE(rip ? "RIP" : "ANSI");
    // The bar is expected one row higher in a RIP session, and row 24 must then keep its plain
    // colour.
    const int row = rip ? 23 : 24;
    Start(38400, rip);
    keys.Type("x");
    ViewAnsi();
    EXPECT_EQ(keys.left(), 0u);
    ASSERT_EQ(keys.shots.size(), 1u);
    const door::LocalScreen& s = keys.shots[0];
    EXPECT_EQ(Cells(s, 1, 1, 6), "HEADER");
    // The message takes 34 columns and the 46 blanks fill the row to 80. The erase to end of line,
    // sent after the red background is set, colours those blanks too.
    EXPECT_EQ(Cells(s, row, 1, 80), "  No files tagged  (hit any key)  " + std::string(46, ' '));
    EXPECT_EQ(s.At(row, 1).attr, 0x47);
    EXPECT_EQ(s.At(row, 80).attr, 0x47);
    if (rip) {
      EXPECT_EQ(s.At(24, 1).attr, 0x07);
    }
    char move[16];
    std::snprintf(move, sizeof move, "\x1b[%d;1H", row);
    EXPECT_NE(AllSent().find(std::string(move) + "\x1b[0;37;41m\x1b[K  No files tagged  (hit any key)  \x1b[40m"),
              std::string::npos)
        << Printable(sent);
    EXPECT_EQ(screen.Attribute(), 0x07);
    Restart();
  }
}

TEST_F(ViewTest, SpeedRuleHoldsBackFilesAboveTheCallersSpeed) {
  struct Case {
    uint32_t bps;
    std::vector<std::string> shown;
  } cases[] = {
      {2400, {"a.ans", "c.ans"}},           // 0 and the caller's own speed pass, 9600 does not
      {0, {"a.ans", "b.ans", "c.ans"}},     // a local session sees everything
      {9600, {"a.ans", "b.ans", "c.ans"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bps);
    Start(c.bps);
    TagThree();
    keys.Type(std::string(c.shown.size(), ' '));
    ViewAnsi();
    EXPECT_EQ(keys.left(), 0u);
    ASSERT_EQ(keys.shots.size(), c.shown.size());
    for (size_t i = 0; i < c.shown.size(); ++i) {
      const door::LocalScreen& s = keys.shots[i];
      const std::string& name = c.shown[i];
      EXPECT_EQ(Cells(s, 1, 1, 5), "ART-" + std::string(1, static_cast<char>(toupper(name[0]))));
      EXPECT_EQ(Cells(s, 24, 1, 80), ViewPrompt(name.c_str(), static_cast<int>(i) + 1, 3) +
                                         std::string(80 - ViewPrompt("a.ans", 1, 3).size(), ' '));
      // The bar covers the whole row, its last column too, and nothing scrolled.
      for (int col = 1; col <= 80; ++col) EXPECT_EQ(s.At(24, col).attr, 0x17) << col;
      EXPECT_EQ(Cells(s, 25, 1, 80), std::string(80, ' '));
    }
    ExpectNoTags();
    // The screen is cleared at the end.
    for (int row = 1; row <= 25; ++row) EXPECT_EQ(Cells(screen, row, 1, 80), std::string(80, ' ')) << row;
    Restart();
  }
}

TEST_F(ViewTest, PromptBarBytes) {
  Start(2400);
  TagThree();
  keys.Type("  ");
  ViewAnsi();
  const std::string& out = AllSent();
  EXPECT_EQ(Count(out, "ART-B"), 0);
  EXPECT_NE(out.find(ViewPrompt("a.ans", 1, 3)), std::string::npos);
  // After the art (which left grey on black): the bar, erased to the end of
  // the row in its colour so that no character is written into column 80,
  // the prompt, grey on black.
  EXPECT_NE(out.find("ART-C\r\n\x1b[24;1H\x1b[44m\x1b[K" + ViewPrompt("c.ans", 2, 3) + "\x1b[40m\f"),
            std::string::npos)
      << Printable(out);
}

// The prompt bar under a piece that fills rows 1 to 23 covers all 80 columns of
// row 24 in its colour, on the local screen and on the caller's, for ANSI
// and AVATAR callers; nothing is written into column 80, so nothing wraps
// or scrolls.
TEST_F(ViewTest, PromptBarCoversRow24WithoutScrolling) {
  for (bool avatar : {false, true}) {
    SCOPED_TRACE(avatar ? "AVATAR" : "ANSI");
    Start(38400);
    od_control.caller_avatar = avatar ? 1 : 0;
    // Plain rows of 79 characters: an AVATAR caller's terminal draws them as
    // they come, as it does not take ANSI colour sequences.
    std::string art;
    for (int row = 1; row <= 23; ++row) art += TallRowText(row).substr(0, 79) + "\r\n";
    dir.Write("FULL.ANS", art);
    WriteCatalogue({{10, "FULL.ANS", 0, "x", "Full", 0, 0}});
    ReadDescriptions();
    SetEntryTagged(FirstListEntry, true);
    nTagged = 1;
    keys.Type(" ");
    ViewAnsi();
    ASSERT_EQ(keys.shots.size(), 1u);
    const std::string prompt = ViewPrompt("FULL.ANS", 1, 1);
    const std::string& out = AllSent();
    const size_t prompt_end = out.find(prompt);
    ASSERT_NE(prompt_end, std::string::npos) << Printable(out);
    CallerScreen caller;
    caller.Apply(out.substr(0, prompt_end + prompt.size()), avatar);
    const door::LocalScreen& local = keys.shots[0];
    for (int row = 1; row <= 23; ++row) {
      EXPECT_EQ(Cells(local, row, 1, 80), TallRowText(row)) << row;
      EXPECT_EQ(caller.Row(row), TallRowText(row)) << row;
    }
    EXPECT_EQ(caller.Row(24), Cells(local, 24, 1, 80));
    for (int col = 1; col <= 80; ++col) {
      EXPECT_EQ(local.At(24, col).attr, 0x17) << col;
      EXPECT_EQ(caller.At(24, col).attr, 0x17) << col;
    }
    EXPECT_TRUE(caller.RowBlank(25));
    EXPECT_EQ(caller.row, 24);
    EXPECT_EQ(caller.col, static_cast<int>(prompt.size()) + 1);
    Restart();
  }
}

// The viewer, the display under it and the canvas it moves agree on a
// piece's kind, the one its name gives: a RIP piece is sent to the caller and
// not drawn, and Home moves nothing; any other piece is drawn, and Home shows
// its first rows. A.RIP.ANS is ANSI art in all of them.
TEST_F(ViewTest, ThePiecesKindIsTheOneItsNameGives) {
  constexpr uint16_t kLocalHome = 0x4700;
  for (const NamedKind& named : kNamedKinds) {
    const std::string name = named.name;
    if (name.find('.') == std::string::npos) continue;  // a screen-file name: the variants are tried
    SCOPED_TRACE(name);
    const bool rip = named.kind == door::ArtKind::kRip;
    Start(38400);
    dir.Write(name, TallArt(30));
    WriteCatalogue({{10, name, 0, "x", "Piece", 0, 0}});
    ReadDescriptions();
    SetEntryTagged(FirstListEntry, true);
    nTagged = 1;
    keys.Push(kLocalHome);
    keys.Type(" ");
    ViewAnsi();
    EXPECT_EQ(keys.left(), 0u);
    ASSERT_EQ(keys.shots.size(), 2u);
    EXPECT_EQ(Count(AllSent(), TallArt(30)), 1) << "the first showing sends the file as it is";
    EXPECT_EQ(Cells(keys.shots[0], 1, 1, 4), rip ? "    " : "Row ");
    EXPECT_EQ(Cells(keys.shots[1], 1, 1, 8), rip ? "        " : "Row 0001");
    EXPECT_EQ(Count(AllSent(), "Row 0001"), rip ? 1 : 2);
    Restart();
  }
}

TEST_F(ViewTest, QuitAtTheFirstPromptClearsEveryTag) {
  for (const char* quit : {"q", "Q"}) {
    SCOPED_TRACE(quit);
    Start(38400);
    TagThree();
    keys.Type(quit);
    ViewAnsi();
    EXPECT_EQ(keys.left(), 0u);
    const std::string& out = AllSent();
    // Only a.ans was sent before the quit, yet the tags of the two unseen files must go too.
    EXPECT_EQ(Count(out, "ART-"), 1);
    EXPECT_EQ(Count(out, "(1 of 3)"), 1);
    ExpectNoTags();
    // The listing afterwards shows no tag.
    keys.Type("\r");
    ShowDescriptions();
    // Column 5 of rows 9 to 11 is where the three entries would show their tag marks.
    EXPECT_EQ(Cells(screen, 9, 5, 1) + Cells(screen, 10, 5, 1) + Cells(screen, 11, 5, 1), "   ");
    Restart();
  }
}

TEST_F(ViewTest, MissingArtFileStillGetsItsPrompt) {
  Start(38400);
  // No file named gone.ans is written by the fixture, so its catalogue record points at nothing.
  WriteCatalogue({NamedRecord("gone.ans"), NamedRecord("a.ans")});
  ReadDescriptions();
  SetEntryTagged(FirstListEntry, true);
  SetEntryTagged(LastListEntry, true);
  nTagged = 2;
  keys.Type("  ");
  ViewAnsi();
  ASSERT_EQ(keys.shots.size(), 2u);
  // Thirty characters are enough to cover the name and "(1 of 2)".
  EXPECT_EQ(Cells(keys.shots[0], 24, 1, 30), ViewPrompt("gone.ans", 1, 2).substr(0, 30));
  // Row 1 is blank because there was no art to send, and the next key still leads on to a.ans.
  EXPECT_EQ(Cells(keys.shots[0], 1, 1, 80), std::string(80, ' '));
  EXPECT_EQ(Cells(keys.shots[1], 1, 1, 5), "ART-A");
  ExpectNoTags();
}

}  // namespace
}  // namespace door_test
