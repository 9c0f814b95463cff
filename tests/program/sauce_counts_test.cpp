// Pieces whose SAUCE record gives a wrong count of comment lines (a count
// larger than the block, a block with a count of 0, a count without a block,
// comments that would clear the screen), viewed by a scripted caller of
// build/murantix: the caller receives the art and none of the comment block,
// the prompt bar covers the whole of row 24 without scrolling, and I shows
// the comments that are really there, never art.
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/program_runner.h"
#include "support/art_pieces.h"
#include "support/catalogue_files.h"
#include "support/door_fixture.h"
#include "support/caller_screen.h"

namespace {

using door_test::CallerScreen;
using door_test::Printable;
using door_test::TempDir;
using program_test::AfterBytes;
using program_test::Caller;
using program_test::Dump;
using program_test::kMainMenuMark;
using program_test::ProgramRun;

constexpr int kArtRows = 23;  // the art fills rows 1 to 23; row 24 is the bar's
constexpr size_t kCountOffset = 128 - 104;  // the comment count, from the end of the file

struct Piece {
  std::string name;
  std::string art;
  std::string file;
  std::vector<std::string> shown_comments;  // what the I window shows under the fields
};

// The art, a Ctrl-Z, a comment block of the lines (none when empty) and a
// record announcing count lines.
Piece Lying(const std::string& name, const std::vector<std::string>& lines, int count,
            std::vector<std::string> shown) {
  door_test::SauceFields fields;
  fields.height = kArtRows;
  fields.comments = lines;
  const std::string art = door_test::TallArt(kArtRows);
  fields.art_size = static_cast<uint32_t>(art.size());
  std::string file = art + door_test::SauceTail(fields);
  file[file.size() - kCountOffset] = static_cast<char>(count);
  return Piece{name, art, file, std::move(shown)};
}

std::vector<Piece> Pieces() {
  return {
      Lying("LARGER.ANS", {"First comment", "Second comment"}, 5, {"First comment", "Second comment"}),
      Lying("ZERO.ANS", {"Only comment"}, 0, {"Only comment"}),
      Lying("ABSENT.ANS", {}, 3, {}),
      // Escape and form feed go to the window as blanks.
      Lying("CLEARS.ANS", {"\x1b[2J\x1b[1;31mCLEARED\f"}, 4, {" [2J [1;31mCLEARED"}),
  };
}

class CountGallery {
 public:
  explicit CountGallery(std::vector<Piece> pieces) : pieces_(std::move(pieces)) {
    dir_.Write("Murantix.cfg", "AnsiFileDirectory art\r\nMurantixHomeDirectory " + dir_.path() + "\r\n");
    dir_.Write("DOOR.SYS", program_test::DoorSys("38400", "50"));
    dir_.Write("ansiinfo.ANS", "\x1b[1;1HArt information");
    dir_.Write("Murantix.ANS", std::string("\x1b[1;1H") + kMainMenuMark + " (T)ag (V)iew (Q)uit");
    mkdir((dir_ / "art").c_str(), 0755);
    std::vector<door_test::HandFile> files;
    for (const Piece& piece : pieces_) {
      dir_.Write("art/" + piece.name, piece.file);
      files.push_back({piece.name, piece.file});
    }
    dir_.Write("Murantix.dat", door_test::CatalogueOfFiles(files));
  }

  // The door started, every piece tagged and the viewer started; mark is
  // where the first piece's showing begins on the caller's stream.
  ::testing::AssertionResult StartViewing(ProgramRun& run, size_t* mark) {
    const std::vector<std::string> args = {dir_ / "DOOR.SYS", "--stdio"};
    if (!program_test::StartOnStdio(run, program_test::Transport::kSocketPair, dir_.path(), args)) {
      return ::testing::AssertionFailure() << "the door did not start";
    }
    ::testing::AssertionResult step = program_test::ReachMainMenu(run);
    if (!step) return step;
    step = AfterBytes(run, 0, kMainMenuMark, "t", kStepMs);
    if (!step) return step;
    const size_t listing = run.output().size();
    step = AfterBytes(run, listing, "Space to tag files", std::string(pieces_.size(), ' ') + "\r", kStepMs);
    if (!step) return step;
    *mark = run.output().size();
    return AfterBytes(run, *mark, kMainMenuMark, "v", kStepMs);
  }

  std::string Prompt(size_t index) const {
    return "  File: " + pieces_[index].name + "  (" + std::to_string(index + 1) + " of " +
           std::to_string(pieces_.size()) + ")     Space - continue          Q - quit ";
  }
  const std::vector<Piece>& pieces() const { return pieces_; }

 private:
  TempDir dir_;
  std::vector<Piece> pieces_;
};

// The art on rows 1 to 23 as it was sent, nothing scrolled, and the bar on
// row 24: the prompt, blanks to column 80, every cell grey on blue; with
// cursor, the cursor after the prompt in grey on black.
bool ShowsArtAndBar(const CallerScreen& s, const std::string& prompt, bool cursor = true) {
  for (int r = 1; r <= kArtRows; ++r) {
    if (s.Row(r) != door_test::TallRowText(r)) return false;
  }
  std::string bar = prompt;
  bar.resize(80, ' ');
  if (s.Row(24) != bar || !s.RowBlank(25)) return false;
  for (int c = 1; c <= 80; ++c) {
    if (s.At(24, c).attr != 0x17) return false;
  }
  return !cursor || (s.row == 24 && s.col == static_cast<int>(prompt.size()) + 1 && s.attr == 0x07);
}

// The bytes of the piece's showing: its art exactly, then the bar; nothing
// of the Ctrl-Z, the comment block or the record.
void ExpectArtOnly(const std::string& sent, const Piece& piece) {
  const size_t start = sent.find(piece.art.substr(0, 64));
  ASSERT_NE(start, std::string::npos) << piece.name << " was not sent";
  EXPECT_EQ(sent.substr(start, piece.art.size()), piece.art);
  EXPECT_EQ(sent.substr(start + piece.art.size(), 2), "\x1b[")
      << Printable(sent.substr(start + piece.art.size(), 40));
  EXPECT_EQ(sent.find('\x1a'), std::string::npos);
  EXPECT_EQ(sent.find("COMNT"), std::string::npos);
  EXPECT_EQ(sent.find("SAUCE00"), std::string::npos);
  EXPECT_EQ(sent.find("comment"), std::string::npos);
  EXPECT_EQ(sent.find("CLEARED"), std::string::npos);
}

// The I window: the fields, then the comments really there on the rows
// below them, then its blank last row inside the frame: no art shown as
// comments.
bool ShowsComments(const CallerScreen& s, const Piece& piece) {
  constexpr int kFirstFieldRow = 6, kFields = 8, kTextColumn = 9, kInsideColumn = 8, kInside = 66;
  if (s.Text(kFirstFieldRow, kTextColumn, 5) != "Title") return false;
  const int comments = static_cast<int>(piece.shown_comments.size());
  const int first_comment = kFirstFieldRow + kFields + 1;
  for (int i = 0; i < comments; ++i) {
    std::string line = piece.shown_comments[static_cast<size_t>(i)];
    line.resize(64, ' ');
    if (s.Text(first_comment + i, kTextColumn, 64) != line) return false;
  }
  const int last_inside = kFirstFieldRow + kFields + (comments > 0 ? comments + 1 : 0);
  return s.Text(last_inside, kInsideColumn, kInside) == std::string(kInside, ' ') &&
         s.Text(last_inside + 1, kInsideColumn, 1) != " ";
}

TEST(SauceCounts, CallerGetsNoneOfTheCommentsAndTheWindowOnlyTheRealOnes) {
  CountGallery gallery(Pieces());
  ProgramRun run;
  Caller caller(run);
  size_t mark = 0;
  ASSERT_TRUE(gallery.StartViewing(run, &mark));
  for (size_t i = 0; i < gallery.pieces().size(); ++i) {
    const Piece& piece = gallery.pieces()[i];
    SCOPED_TRACE(piece.name);
    const std::string prompt = gallery.Prompt(i);
    ASSERT_TRUE(run.WaitForBytesFrom(mark, prompt, kStepMs)) << Printable(run.output().substr(mark));
    ExpectArtOnly(run.output().substr(mark, run.output().find(prompt, mark) - mark), piece);
    ASSERT_TRUE(caller.WaitScreen([&](const CallerScreen& s) { return ShowsArtAndBar(s, prompt); }))
        << Dump(caller.Screen());

    ASSERT_TRUE(run.Send("i"));
    ASSERT_TRUE(caller.WaitScreen([&](const CallerScreen& s) { return ShowsComments(s, piece); }))
        << Dump(caller.Screen());
    ASSERT_TRUE(run.Send("x"));
    ASSERT_TRUE(caller.WaitScreen([&](const CallerScreen& s) { return ShowsArtAndBar(s, prompt, false); }))
        << "after the window\n"
        << Dump(caller.Screen());
    mark = run.output().size();
    ASSERT_TRUE(run.Send(" "));
  }
  ASSERT_TRUE(program_test::QuitFromMainMenu(run, mark));
}

}  // namespace
