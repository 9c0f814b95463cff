#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "cattool/ansilove_examples.h"
#include "door/terminal/emulator.h"

#include "door/terminal/art_canvas.h"
#include "door/terminal/display.h"
#include "door/terminal/display_file.h"
#include "door/terminal/notice_box.h"
#include "support/art_kind_names.h"
#include "support/bbs_screen.h"
#include "terminal/terminal_fixture.h"
#include "door/testing/loopback_line.h"
#include "door/testing/test_clock.h"

namespace {

using door::Cell;
using door::NoticeBox;
using door_test::Printable;
using door_test::TempDir;
using door_test::TerminalTest;

// count lines of width bytes (CR LF included), each starting with tag and
// its number, so every piece of a file can be told apart.
std::string TextLines(char tag, int count, int width) {
  std::string out;
  for (int i = 1; i <= count; ++i) {
    std::string line = std::string(1, tag) + std::to_string(i);
    line.resize(static_cast<size_t>(width - 2), tag);
    out += line + "\r\n";
  }
  return out;
}

// The sysop's keyboard for display tests: each key becomes available once
// the door has handed a given number of bytes to the line, so keys can be
// typed in the middle of a display.
class TimedKeys final : public door::Keyboard {
 public:
  explicit TimedKeys(const door::LoopbackLine& line) : line_(line) {}
  void TypeAfter(size_t bytes, const std::string& keys) {
    for (unsigned char k : keys) keys_.push_back({bytes, k});
  }
  void Type(const std::string& keys) { TypeAfter(0, keys); }
  bool KeyWaiting() override {
    return next_ < keys_.size() && line_.sent().size() + line_.Pending() >= keys_[next_].after;
  }
  uint16_t ReadKey() override { return keys_[next_++].key; }
  void Forget() { next_ = keys_.size(); }

 private:
  struct Key {
    size_t after;
    uint8_t key;
  };
  const door::LoopbackLine& line_;
  std::vector<Key> keys_;
  size_t next_ = 0;
};

class DisplayTest : public TerminalTest {
 protected:
  void SetUp() override {
    TerminalTest::SetUp();
    door::drivers().keyboard = &keys;
    door::ResetLocalEmulator();
  }
  void TearDown() override {
    door::ResetLocalEmulator();
    TerminalTest::TearDown();
  }
  std::string Path(const std::string& name) const { return dir / name; }
  std::string Row(int row) const {
    std::string s = ScreenRow(row);
    return s.substr(0, s.find_last_not_of(' ') + 1);
  }
  // True when od_kernel takes local keys into the key buffer. The tests of
  // keys typed during a display or a wait check it first: they prove nothing
  // without the session supervisor.
  bool SupervisorTakesKeys() {
    keys.Type("k");
    od_kernel();
    bool takes = door::key_queue().Count() > 0;
    door::key_queue().Clear();
    keys.Forget();
    return takes;
  }
  // Types key when the door first waits (TestClock::on_wait).
  void TypeOnFirstWait(char key) {
    wait_key_ = key;
    clock.on_wait_context = this;
    clock.on_wait = [](void* context, int) {
      auto* self = static_cast<DisplayTest*>(context);
      if (self->wait_key_ != 0) self->keys.Type(std::string(1, self->wait_key_));
      self->wait_key_ = 0;
      return true;
    };
  }

  TempDir dir;
  TimedKeys keys{line};
  char wait_key_ = 0;
};

// --- Choosing the file ---

struct VariantCase {
  const char* name;
  bool ansi, avatar, rip;
  std::vector<std::string> files;  // present in the directory
  const char* shown;               // the file the caller receives, or null
};

TEST_F(DisplayTest, VariantChoice) {
  const std::vector<VariantCase> cases = {
      {"ANS before ASC", true, false, false, {"MENU.ANS", "MENU.ASC"}, "MENU.ANS"},
      {"ASC when only ASC", true, false, false, {"MENU.ASC"}, "MENU.ASC"},
      {"lower-case extension", true, false, false, {"MENU.asc", "MENU.ans"}, "MENU.ans"},
      {"upper case before lower", true, false, false, {"MENU.ans", "MENU.ANS"}, "MENU.ANS"},
      {"plain caller gets ASC", false, false, false, {"MENU.ANS", "MENU.ASC", "MENU.RIP"}, "MENU.ASC"},
      {"AVATAR caller gets AVT", true, true, false, {"MENU.ANS", "MENU.AVT"}, "MENU.AVT"},
      {"RIP caller without RIP file gets ANS", true, false, true, {"MENU.ANS", "MENU.AVT"}, "MENU.ANS"},
      {"no variant for the caller", false, false, false, {"MENU.ANS", "MENU.rip"}, nullptr},
      {"no file at all", true, true, true, {}, nullptr},
  };
  for (const VariantCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir d;
    for (const std::string& f : c.files) d.Write(f, "this is " + f + "\r\n");
    Start(38400, c.ansi, c.avatar, c.rip);
    screen.Reset();
    od_control.last_error = 0;
    int result = od_send_file((d / "MENU").c_str());
    if (c.shown == nullptr) {
      EXPECT_EQ(result, 0);
      EXPECT_EQ(od_control.last_error, kErrFileOpen);
      EXPECT_EQ(Sent(), "");
      EXPECT_EQ(Row(1), "");
    } else {
      EXPECT_EQ(result, 1);
      EXPECT_EQ(Sent(), "this is " + std::string(c.shown) + "\r\n");
      EXPECT_EQ(Row(1), "this is " + std::string(c.shown));
    }
  }
}

TEST_F(DisplayTest, ExplicitNamesAreOpenedUnchanged) {
  Start(38400, true, false, true);
  // An explicit .ANS is text even for a RIP caller.
  dir.Write("cat.ans", "\x1b[1;31mcat\r\n");
  screen.Reset();
  EXPECT_EQ(od_send_file(Path("cat.ans").c_str()), 1);
  EXPECT_EQ(Sent(), "\x1b[1;31mcat\r\n");
  EXPECT_EQ(screen.At(1, 1), (Cell{'c', 0x0C}));

  od_control.last_error = 0;
  EXPECT_EQ(od_send_file(nullptr), 0);
  EXPECT_EQ(od_control.last_error, kErrParameter);
  EXPECT_EQ(od_send_file(Path("missing.ans").c_str()), 0);
  EXPECT_EQ(od_control.last_error, kErrFileOpen);
  mkdir(Path("folder.ans").c_str(), 0755);
  EXPECT_EQ(od_send_file(Path("folder.ans").c_str()), 0) << "a directory is no file to show";
}

std::string& LoggedTexts() {
  static std::string texts;
  return texts;
}

// A FIFO that nobody writes would hold its open for ever. The display passes
// over it at once, as over a missing file (the next variant is tried), and
// the log hears of each such path once, however often it is shown.
TEST_F(DisplayTest, AFifoIsPassedOverAtOnceAndLoggedOnce) {
  Start(38400, true, false, false);
  LoggedTexts().clear();
  od_control.activity_log_hook = [](const char* text) { LoggedTexts() += text; };
  ASSERT_EQ(mkfifo(Path("MENU.ANS").c_str(), 0600), 0);
  dir.Write("MENU.ASC", "plain menu\r\n");
  ASSERT_EQ(mkfifo(Path("pipe.ans").c_str(), 0600), 0);
  for (int time = 0; time < 2; ++time) {
    SCOPED_TRACE(time);
    Sent();
    EXPECT_EQ(od_send_file(Path("MENU").c_str()), 1);
    EXPECT_EQ(Sent(), "plain menu\r\n");
    od_control.last_error = 0;
    EXPECT_EQ(od_send_file(Path("pipe.ans").c_str()), 0);
    EXPECT_EQ(od_control.last_error, kErrFileOpen);
    door::ArtCanvas canvas;
    EXPECT_FALSE(canvas.Load(Path("pipe.ans").c_str(), 80));
  }
  EXPECT_EQ(LoggedTexts(), "\nFile " + Path("MENU.ANS") + " is a FIFO, not a plain file; passed over\n" +
                               "\nFile " + Path("pipe.ans") + " is a FIFO, not a plain file; passed over\n");
}

// --- Text displays ---

TEST_F(DisplayTest, TextFileIsSentUnchangedAndDrawnThroughTheEmulator) {
  Start(38400, true);
  // Longer than one piece, with colours, a cursor move and a SAUCE record.
  std::string art = "\x1b[2J\x1b[1;33;44mtitle\x1b[0m\r\n" + TextLines('a', 5, 200) + "\x1b[20;10Hend" +
                    "\x1a" "SAUCE00 record text";
  dir.Write("ART.ANS", art);
  EXPECT_EQ(od_send_file(Path("ART").c_str()), 1);
  EXPECT_EQ(Sent(), art);
  EXPECT_EQ(screen.At(1, 1), (Cell{'t', 0x1E}));
  EXPECT_EQ(Row(2).substr(0, 3), "a1a");
  // Not a SAUCE record: the caller's terminal draws the Ctrl-Z as an arrow
  // and the text after it, and so does the local screen.
  EXPECT_EQ(Row(20), "         end\x1a" "SAUCE00 record text");
  EXPECT_EQ(Row(21), "");
  EXPECT_EQ(od_control.current_attribute, 0x07) << "follows the file's last colour change";
}

// A SAUCE record of 128 bytes announcing comments comment lines.
std::string SauceRecord(int comments) {
  std::string record = "SAUCE00";
  record.resize(128, ' ');
  record[104] = static_cast<char>(comments);
  return record;
}

std::string CommentBlock(int lines) { return "COMNT" + std::string(static_cast<size_t>(lines) * 64, 'c'); }

// What a file ending in a SAUCE record sends: the art before the Ctrl-Z, the
// comment block where the record says and the record; any other file whole.
TEST_F(DisplayTest, SauceRecordAndWhatComesWithItAreNotSent) {
  struct Case {
    const char* name;
    std::string art;   // sent and drawn
    std::string rest;  // neither
  };
  const std::string art = "\x1b[0;1;33mpicture\r\nrow two";
  const std::string big = TextLines('b', 400, 200);  // longer than a block the reader takes
  const std::vector<Case> cases = {
      {"Ctrl-Z and record", art, "\x1a" + SauceRecord(0)},
      {"Ctrl-Z, comment block and record", art, "\x1a" + CommentBlock(2) + SauceRecord(2)},
      {"record without Ctrl-Z", art, SauceRecord(0)},
      {"comments announced but not there", art + "xyz", "\x1a" + SauceRecord(3)},
      {"a count larger than the comment block", art, "\x1a" + CommentBlock(2) + SauceRecord(5)},
      {"a comment block with a count of 0", art, "\x1a" + CommentBlock(1) + SauceRecord(0)},
      {"a count smaller than the comment block", art, "\x1a" + CommentBlock(3) + SauceRecord(1)},
      {"a comment block of 255 lines with a count of 0", big, "\x1a" + CommentBlock(255) + SauceRecord(0)},
      {"a comment block without a Ctrl-Z, the count wrong", art, CommentBlock(2) + SauceRecord(7)},
      {"a comment block with a damaged id, the count wrong", art,
       "\x1a" "CXMNT" + std::string(2 * 64, 'c') + SauceRecord(5)},
      {"comments that clear the screen, the count wrong", art,
       "\x1a" "COMNT" + (std::string("\x1b[2J\x1b[1;31mcleared\f") + std::string(64, ' ')).substr(0, 64) +
           SauceRecord(4)},
      {"only a record", "", SauceRecord(0)},
      {"art longer than a block", big, "\x1a" + CommentBlock(1) + SauceRecord(1)},
      {"a version other than 00", art + "\x1a" + "SAUCE01" + std::string(121, ' '), ""},
      {"a record not at the end", art + "\x1a" + SauceRecord(0) + "more", ""},
      {"shorter than a record", "SAUCE00", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Start(38400, true);
    screen.Reset();
    dir.Write("SAUCE.ANS", c.art + c.rest);
    EXPECT_EQ(od_send_file(Path("SAUCE").c_str()), 1);
    const std::string sent = Sent();
    EXPECT_EQ(sent.size(), c.art.size());
    EXPECT_TRUE(sent == c.art) << Printable(sent.substr(sent.size() > 80 ? sent.size() - 80 : 0));
  }
  // The record drawn on the local screen would show on its last row.
  Start(38400, true);
  screen.Reset();
  dir.Write("SAUCE.ANS", std::string("art\r\n") + SauceRecord(0));
  od_send_file(Path("SAUCE").c_str());
  EXPECT_EQ(Row(1), "art");
  EXPECT_EQ(Row(2), "");
}

TEST_F(DisplayTest, CurrentAttributeFollowsTheFile) {
  Start(38400, true);
  od_set_attrib(0x1F);
  Sent();
  dir.Write("red.ans", "\x1b[0;1;31mred");
  od_send_file(Path("red.ans").c_str());
  EXPECT_EQ(od_control.current_attribute, 0x0C);
  Sent();
  od_set_attrib(0x0C);
  EXPECT_EQ(Sent(), "") << "the caller's terminal already has these colours";
  od_set_attrib(0x0E);
  EXPECT_EQ(Printable(Sent()), Printable("\x1b[33m"));
}

// Bytes a display nobody watches kept for later: something that looks at the
// screen first makes the emulator follow them, and current_attribute still
// takes their colours when it is next read.
TEST_F(DisplayTest, CurrentAttributeFollowsKeptBytesAfterTheScreenWasLookedAt) {
  Start(38400, true);
  od_set_attrib(0x1F);
  door::LocalEmulator().SetDeferredDrawing(true);
  door::EmulateLocal("\x1b[0;1;31mred", 13);
  EXPECT_EQ(od_control.current_attribute, 0x1F) << "kept, not followed yet";
  door::screen().At(1, 1);
  door::SettleLocalDisplay();
  EXPECT_EQ(od_control.current_attribute, 0x0C);
  door::LocalEmulator().SetDeferredDrawing(false);
}

// Art uses NUL as a blank: it goes to the caller with the rest of its line.
// The local screen takes it as padding, as a BBS terminal does.
TEST_F(DisplayTest, NulBytesAreSentByteForByte) {
  struct Case {
    const char* name;
    std::string content;
    const char* row1;
  };
  std::string nul_in_second_piece = std::string(300, 'x') + "\r\n";
  nul_in_second_piece[260] = '\0';
  const std::vector<Case> cases = {
      {"NUL inside a line", std::string("abc\0def\r\nghi\r\n", 14), "abcdef"},
      {"NUL first", std::string("\0abc\r\nok\r\n", 10), "abc"},
      {"NULs in a colour run", std::string("\x1b[1;31m\0\0red\0\r\n", 16), "red"},
      {"NUL in the second piece of a long line", nul_in_second_piece, nullptr},
      {"a file of NULs", std::string(600, '\0'), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Start(38400, true);
    screen.Reset();
    dir.Write("nul.asc", c.content);
    EXPECT_EQ(od_send_file(Path("nul.asc").c_str()), 1);
    EXPECT_EQ(Printable(Sent()), Printable(c.content));
    if (c.row1 != nullptr) {
      EXPECT_EQ(Row(1), c.row1);
    }
  }
}

// A file far longer than one read of it, NULs and all: pieces that straddle
// the reads come out as from one buffer.
TEST_F(DisplayTest, LongFileIsSentPieceForPiece) {
  std::string content;
  for (int i = 0; content.size() < 300000; ++i) {
    std::string line(static_cast<size_t>((i * 37) % 600), static_cast<char>('a' + i % 26));
    if (i % 11 == 0 && !line.empty()) line[line.size() / 2] = '\0';
    content += line + (i % 5 == 0 ? "\n" : "\r\n");
  }
  content += "no line feed at the end";
  Start(38400, true);
  dir.Write("long.asc", content);
  EXPECT_EQ(od_send_file(Path("long.asc").c_str()), 1);
  const std::string& expected = content;
  const std::string sent = Sent();
  ASSERT_EQ(sent.size(), expected.size());
  const auto differs = static_cast<size_t>(std::mismatch(sent.begin(), sent.end(), expected.begin()).first - sent.begin());
  EXPECT_EQ(differs, sent.size()) << "first difference";
  EXPECT_EQ(Row(25), "no line feed at the end");
}

TEST_F(DisplayTest, LocalSessionDrawsAndSendsNothing) {
  Start(0, true);
  dir.Write("MENU.ANS", "local only\r\n");
  EXPECT_EQ(od_send_file(Path("MENU").c_str()), 1);
  EXPECT_EQ(line.sent(), "");
  EXPECT_EQ(line.Pending(), 0u);
  EXPECT_EQ(Row(1), "local only");
}

// --- RIP ---

TEST_F(DisplayTest, RipGoesToTheCallerAndItsCompanionToTheScreen) {
  Start(38400, true, false, true);
  std::string rip = TextLines('R', 6, 100);
  dir.Write("MENU.RIP", rip);
  dir.Write("MENU.ANS", TextLines('T', 3, 40));
  EXPECT_EQ(od_send_file(Path("MENU").c_str()), 1);
  EXPECT_EQ(Sent(), rip) << "the RIP file goes to the caller, the rest after the companion ended";
  EXPECT_EQ(Row(1).substr(0, 2), "T1");
  EXPECT_EQ(Row(3).substr(0, 2), "T3");
  EXPECT_EQ(Row(4), "");

  // A companion longer than the RIP file is drawn to its end.
  Start(38400, true, false, true);
  screen.Reset();
  dir.Write("MENU.RIP", TextLines('R', 2, 100));
  dir.Write("MENU.ANS", TextLines('T', 5, 40));
  od_send_file(Path("MENU").c_str());
  EXPECT_EQ(Sent(), TextLines('R', 2, 100));
  EXPECT_EQ(Row(5).substr(0, 2), "T5");
}

TEST_F(DisplayTest, RipCompanionKeepsPaceWithTheRipFile) {
  Start(38400, true, false, true);
  ASSERT_TRUE(SupervisorTakesKeys()) << "the session supervisor must take the keys typed";
  dir.Write("MENU.RIP", TextLines('R', 10, 100));
  dir.Write("MENU.ANS", TextLines('T', 10, 40));
  // S typed once three RIP pieces have gone out: three companion pieces are drawn.
  keys.TypeAfter(300, "S");
  od_send_file(Path("MENU").c_str());
  EXPECT_EQ(Row(3).substr(0, 2), "T3");
  EXPECT_EQ(Row(4), "");
}

TEST_F(DisplayTest, RipOnlyDisplayShowsTheNoticeUntilTheLastByteHasLeft) {
  Start(38400, true, false, true);
  std::string rip = "!|*" + TextLines('R', 8, 120);
  dir.Write("MENU.RIP", rip);
  screen.WriteString("underneath\r\n");
  for (int r = 9; r <= 15; ++r) {
    screen.SetCursor(r, 1);
    screen.WriteString(std::string(80, static_cast<char>('a' + r)));
  }
  screen.SetCursor(3, 7);
  screen.SetAttribute(0x2A);
  std::array<uint8_t, 80 * 25 * 2> before{};
  screen.GetBlock({1, 1, 80, 25}, before.data());
  line.set_write_limit(16);

  EXPECT_EQ(od_send_file(Path("MENU").c_str()), 1);
  EXPECT_EQ(line.Pending(), 0u) << "waited until everything was sent";
  EXPECT_EQ(line.TakeSent(), rip);
  std::array<uint8_t, 80 * 25 * 2> after{};
  screen.GetBlock({1, 1, 80, 25}, after.data());
  EXPECT_EQ(after, before) << "the box is gone and what it covered is back";
  EXPECT_EQ(screen.Row(), 3);
  EXPECT_EQ(screen.Column(), 7);
  EXPECT_EQ(screen.Attribute(), 0x07) << "the display's emulator reset to 7; the box restores what it found";
  EXPECT_TRUE(screen.CursorVisible());
}

TEST_F(DisplayTest, NoticeBoxIsShownWhileTheRipFileIsSent) {
  Start(38400, true, false, true);
  ASSERT_TRUE(SupervisorTakesKeys()) << "the session supervisor must take the keys typed";
  dir.Write("art.rip", TextLines('R', 8, 120));
  // A key poll in the middle of the display looks at the local screen.
  struct Peek final : door::Keyboard {
    explicit Peek(const door::LocalScreen& s) : screen(s) {}
    bool KeyWaiting() override {
      if (screen.At(11, 40).attr == NoticeBox::kAttribute) box_seen = true;
      if (!screen.CursorVisible()) cursor_hidden = true;
      return false;
    }
    uint16_t ReadKey() override { return 0; }
    const door::LocalScreen& screen;
    bool box_seen = false, cursor_hidden = false;
  } peek(screen);
  door::drivers().keyboard = &peek;
  EXPECT_EQ(od_send_file(Path("art.rip").c_str()), 1);
  EXPECT_TRUE(peek.box_seen);
  EXPECT_TRUE(peek.cursor_hidden);
  EXPECT_EQ(screen.At(11, 40), (Cell{' ', 0x07}));
  EXPECT_TRUE(screen.CursorVisible());
}

std::string BoxRow(const door::LocalScreen& screen, int row, int left, int right) {
  std::string s;
  for (int c = left; c <= right; ++c) s += static_cast<char>(screen.At(row, c).ch);
  return s;
}

TEST(NoticeBox, CellsOfAShortName) {
  door::LocalScreen screen;
  NoticeBox box;
  std::string text = NoticeBox::TextFor("art/x", true);
  EXPECT_EQ(text, "ART/X.RIP");
  ASSERT_TRUE(box.Show(screen, text));
  // Width 23 at least: columns 40 - 11 = 29 to 52, rows 10 to 14.
  const std::string top = "\xD6\xC4\xB4 Sending RIP File \xC3\xC4\xB7";
  EXPECT_EQ(Printable(BoxRow(screen, 10, 29, 52)), Printable(top));
  EXPECT_EQ(Printable(BoxRow(screen, 11, 29, 52)), Printable("\xBA" + std::string(22, ' ') + "\xBA"));
  // The text from column 40 - (9 - 1) / 2 = 36.
  EXPECT_EQ(Printable(BoxRow(screen, 12, 29, 52)), Printable("\xBA      ART/X.RIP       \xBA"));
  EXPECT_EQ(Printable(BoxRow(screen, 14, 29, 52)), Printable("\xD3" + std::string(22, '\xC4') + "\xBD"));
  EXPECT_EQ(screen.At(9, 29), (Cell{' ', 0x07}));
  EXPECT_EQ(screen.At(10, 28), (Cell{' ', 0x07}));
  EXPECT_EQ(screen.At(10, 53), (Cell{' ', 0x07}));
  EXPECT_EQ(screen.At(15, 40), (Cell{' ', 0x07}));
  for (int r = 10; r <= 14; ++r) {
    for (int c = 29; c <= 52; ++c) EXPECT_EQ(screen.At(r, c).attr, 0x19) << r << "," << c;
  }
  EXPECT_FALSE(screen.CursorVisible());
  box.Remove();
  EXPECT_TRUE(screen.CursorVisible());
  EXPECT_EQ(screen.At(10, 29), (Cell{' ', 0x07}));
}

TEST(NoticeBox, WidthFollowsTheText) {
  door::LocalScreen screen;
  NoticeBox box;
  std::string text(31, 'N');  // width 34: columns 23 to 57
  ASSERT_TRUE(box.Show(screen, text));
  // 33 inside columns: the title centred, the odd one to its right.
  EXPECT_EQ(Printable(BoxRow(screen, 10, 23, 57)),
            Printable("\xD6" + std::string(6, '\xC4') + "\xB4 Sending RIP File \xC3" + std::string(7, '\xC4') + "\xB7"));
  EXPECT_EQ(BoxRow(screen, 12, 24, 56), " " + text + " ") << "from column 40 - 30 / 2 = 25";
}

TEST(NoticeBox, LongNamesKeepTheirLast76Characters) {
  std::string name = "/srv/bbs/" + std::string(100, 'd') + "/tail.rip";
  std::string text = NoticeBox::TextFor(name, false);
  ASSERT_EQ(text.size(), 76u);
  EXPECT_EQ(text.substr(0, 3), "...");
  EXPECT_EQ(text.substr(3), std::string(64, 'D') + "/TAIL.RIP");

  door::LocalScreen screen;
  NoticeBox box;
  ASSERT_TRUE(box.Show(screen, text));
  // Width 79: columns 1 to 80; text from column 40 - 75 / 2 = 3.
  EXPECT_EQ(screen.At(10, 1).ch, 214);
  EXPECT_EQ(screen.At(10, 80).ch, 183);
  EXPECT_EQ(BoxRow(screen, 12, 3, 78), text);
  EXPECT_EQ(screen.At(12, 2).ch, ' ');
}

TEST(NoticeBox, PutsBackCursorWindowAttributeAndCells) {
  door::LocalScreen screen;
  for (int r = 1; r <= 25; ++r) {
    for (int c = 1; c <= 80; ++c) screen.Set(r, c, Cell{static_cast<uint8_t>('A' + (r + c) % 26), static_cast<uint8_t>(r)});
  }
  screen.SetWindow(1, 1, 80, 23);
  screen.SetCursor(20, 33);
  screen.SetAttribute(0x5D);
  std::array<uint8_t, 80 * 25 * 2> before{};
  screen.GetBlock({1, 1, 80, 25}, before.data());
  {
    NoticeBox box;
    ASSERT_TRUE(box.Show(screen, "PIC.RIP"));
    EXPECT_NE(screen.At(12, 40).ch, before[((12 - 1) * 80 + 39) * 2]);
  }  // removed when it goes
  std::array<uint8_t, 80 * 25 * 2> after{};
  screen.GetBlock({1, 1, 80, 25}, after.data());
  EXPECT_EQ(after, before);
  EXPECT_EQ(screen.Window().bottom, 23);
  EXPECT_EQ(screen.Row(), 20);
  EXPECT_EQ(screen.Column(), 33);
  EXPECT_EQ(screen.Attribute(), 0x5D);
  EXPECT_TRUE(screen.CursorVisible());
}

TEST_F(DisplayTest, ExplicitRipNameIsRipOnly) {
  Start(38400, true);  // even for a caller without RIP: the name decides
  dir.Write("pic.Rip", "!|*rip data\r\n");
  EXPECT_EQ(od_send_file(Path("pic.Rip").c_str()), 1);
  EXPECT_EQ(Sent(), "!|*rip data\r\n");
  EXPECT_EQ(Row(1), "") << "the RIP data is not drawn locally";
}

// An explicit name is a RIP file, sent to the caller and not drawn, exactly
// when its kind is RIP; A.RIP.ANS is ANSI art like any other.
TEST_F(DisplayTest, ExplicitNameIsRipOnlyWhenItsKindIsRip) {
  for (const door_test::NamedKind& named : door_test::kNamedKinds) {
    const std::string name = named.name;
    if (name.find('.') == std::string::npos) continue;  // a screen-file name: the variants are tried
    SCOPED_TRACE(name);
    Start(38400, true);
    screen.Reset();
    dir.Write(name, "ART\r\n");
    EXPECT_EQ(od_send_file(Path(name).c_str()), 1);
    EXPECT_EQ(Sent(), "ART\r\n");
    EXPECT_EQ(Row(1), named.kind == door::ArtKind::kRip ? "" : "ART");
    door::DisplayFiles files;
    ASSERT_TRUE(door::OpenDisplayFiles(Path(name).c_str(), &files));
    EXPECT_EQ(files.rip, named.kind == door::ArtKind::kRip);
  }
}

// --- Hot keys ---

TEST_F(DisplayTest, HotKeyEndsTheDisplayAndLosesOtherKeys) {
  Start(38400, true);
  dir.Write("mxansisy.ANS", TextLines('m', 10, 100));
  QueueKeys("XD");
  EXPECT_EQ(od_hotkey_menu(Path("mxansisy").c_str(), "aidq", true), 'd');
  EXPECT_EQ(door::key_queue().Count(), 0) << "the X was taken and lost";
  EXPECT_EQ(Sent(), "") << "queued output was dropped";

  QueueKeys("i");
  EXPECT_EQ(od_hotkey_menu(Path("mxansisy").c_str(), "AIDQ", false), 'I') << "as written in the key text";
}

TEST_F(DisplayTest, HotKeyMenuResults) {
  Start(38400, true);
  dir.Write("menu.ANS", "menu\r\n");
  od_control.last_error = 0;
  EXPECT_EQ(od_hotkey_menu(Path("menu").c_str(), nullptr, true), 0);
  EXPECT_EQ(od_control.last_error, kErrParameter);
  EXPECT_EQ(od_hotkey_menu(Path("none").c_str(), "aidq", true), 0) << "no file: no wait";
  EXPECT_EQ(od_control.last_error, kErrFileOpen);
  EXPECT_EQ(od_hotkey_menu(nullptr, "aidq", true), 0);
  EXPECT_EQ(od_control.last_error, kErrParameter);
  EXPECT_EQ(od_hotkey_menu(Path("menu").c_str(), "aidq", false), 0) << "shown, no key, no wait";
  EXPECT_EQ(Sent(), "menu\r\n");
  // The hot keys are out of force again: a later display leaves keys alone.
  QueueKeys("a");
  od_send_file(Path("menu").c_str());
  EXPECT_EQ(door::key_queue().Count(), 1);
}

TEST_F(DisplayTest, HotKeyMenuWaitsForAKeyAfterTheDisplay) {
  Start(38400, true);
  ASSERT_TRUE(SupervisorTakesKeys()) << "the session supervisor must take the keys typed";
  dir.Write("menu.ANS", "menu\r\n");
  TypeOnFirstWait('Q');
  EXPECT_EQ(od_hotkey_menu(Path("menu").c_str(), "aidq", true), 'q');
  EXPECT_EQ(Sent(), "menu\r\n");
}

TEST_F(DisplayTest, HotKeyTypedDuringTheDisplay) {
  Start(38400, true);
  ASSERT_TRUE(SupervisorTakesKeys()) << "the session supervisor must take the keys typed";
  std::string menu = TextLines('m', 10, 100);
  dir.Write("menu.ANS", menu);
  line.set_write_limit(10);
  keys.TypeAfter(400, "XD");
  EXPECT_EQ(od_hotkey_menu(Path("menu").c_str(), "aidq", true), 'd');
  std::string sent = Sent();
  EXPECT_LT(sent.size(), 400u) << "what was queued when the key came was dropped";
  EXPECT_EQ(sent, menu.substr(0, sent.size()));
  EXPECT_EQ(door::key_queue().Count(), 0);
}

// --- Pause and stop ---

TEST_F(DisplayTest, EachStopKeyStopsTheDisplayAndDropsTheRest) {
  Start(38400, true);
  ASSERT_TRUE(SupervisorTakesKeys()) << "the session supervisor must take the keys typed";
  const std::string art = TextLines('s', 20, 60);
  dir.Write("art.ans", art);
  for (char key : {'\x03', '\x0b', '\x18', 'S', 's'}) {
    SCOPED_TRACE(testing::Message() << "key " << int{key});
    Start(38400, true);
    screen.Reset();
    door::key_queue().Clear();
    line.set_write_limit(10);
    // Typed once 300 bytes have gone to the line.
    keys.TypeAfter(line.sent().size() + 300, std::string(1, key));
    EXPECT_EQ(od_send_file(Path("art.ans").c_str()), 1) << "stopped early still counts as shown";
    EXPECT_EQ(line.Pending(), 0u) << "queued output dropped";
    std::string sent = line.TakeSent();
    // A slow caller: bytes queued when the key came never left.
    EXPECT_LT(sent.size(), 300u);
    EXPECT_EQ(sent, art.substr(0, sent.size()));
    // The keys are looked at once a piece: the drawing stops within one
    // piece of where the key came.
    EXPECT_EQ(Row((300 + 255) / 62 + 2), "") << "drawing stopped with sending";
    EXPECT_EQ(door::key_queue().Count(), 1) << "the stop key stays for the next input";
    EXPECT_FALSE(door::flow_requests().stop);
    keys.Forget();
  }
}

// A stop drops what was queued, and with it any command a piece broke off:
// for a caller on UTF-8 the translator then starts afresh, so the next text
// is not taken for the rest of an AVATAR repeat the caller never got.
TEST_F(DisplayTest, StopForgetsACommandCutOffForAUtf8Caller) {
  Start(38400, true, true);
  ASSERT_TRUE(SupervisorTakesKeys()) << "the session supervisor must take the keys typed";
  od_control.caller_utf8 = 1;
  // The first piece ends inside a repeat of a block: ^Y and its character.
  dir.Write("art.avt", std::string(253, 'x') + "\x19\xDB" + "\x05" + TextLines('s', 20, 60));
  keys.TypeAfter(200, "S");
  EXPECT_EQ(od_send_file(Path("art.avt").c_str()), 1);
  od_disp_str("ok");
  const std::string sent = Sent();
  EXPECT_EQ(sent.find("\xE2\x96\x88"), std::string::npos) << Printable(sent);
  EXPECT_EQ(sent.substr(sent.size() - 2), "ok") << Printable(sent);
  keys.Forget();
}

TEST_F(DisplayTest, RequestsNotedBeforeTheDisplayAreForgotten) {
  Start(38400, true);
  dir.Write("art.ans", "all of it\r\n");
  QueueKeys("Ps");
  EXPECT_TRUE(door::flow_requests().stop);
  od_send_file(Path("art.ans").c_str());
  EXPECT_EQ(Sent(), "all of it\r\n");
  EXPECT_EQ(door::key_queue().Count(), 2) << "the keys stay";
}

TEST_F(DisplayTest, PauseWaitsForAKeyThatIsConsumed) {
  Start(38400, true);
  ASSERT_TRUE(SupervisorTakesKeys()) << "the session supervisor must take the keys typed";
  const std::string art = TextLines('p', 6, 60);
  dir.Write("art.ans", art);
  keys.TypeAfter(120, "Pz");  // the z goes with the key buffer emptied on pausing
  TypeOnFirstWait('x');
  EXPECT_EQ(od_send_file(Path("art.ans").c_str()), 1);
  EXPECT_GT(clock.waits, 0);
  EXPECT_EQ(Sent(), art);
  EXPECT_EQ(door::key_queue().Count(), 0) << "the resuming key is consumed";
}

// The caller keeps typing: P, and after it keys that are still on their way
// (waiting on the line, not yet read) when the display pauses. They were sent
// before the pause began, so they must not end it.
class TypingAhead final : public door::Keyboard {
 public:
  TypingAhead(door::LoopbackLine& line, size_t after) : line_(line), after_(after) {}
  // Between two passes of the supervisor: the P once enough has been sent,
  // then a z behind every byte of it still unread, and behind each pass until
  // the key buffer is emptied for the pause.
  bool KeyWaiting() override {
    if (!typed_p_ && line_.sent().size() + line_.Pending() >= after_) {
      line_.Inject("P");
      typed_p_ = true;
    } else if (typed_p_ && !resumed_ && (line_.Available() > 0 || door::key_queue().Count() > 0)) {
      line_.Inject("z");
    }
    return false;
  }
  uint16_t ReadKey() override { return 0; }
  // The key the caller types once the door waits.
  void Resume() {
    resumed_ = true;
    line_.Inject("x");
  }

 private:
  door::LoopbackLine& line_;
  size_t after_;
  bool typed_p_ = false;
  bool resumed_ = false;
};

TEST_F(DisplayTest, PauseIsNotEndedByWhatTheCallerTypedAhead) {
  Start(38400, true);
  const std::string art = TextLines('p', 6, 60);
  dir.Write("art.ans", art);
  TypingAhead caller(line, 120);
  door::drivers().keyboard = &caller;
  clock.on_wait_context = &caller;
  clock.on_wait = [](void* context, int) {
    static_cast<TypingAhead*>(context)->Resume();
    return true;
  };
  EXPECT_EQ(od_send_file(Path("art.ans").c_str()), 1);
  EXPECT_GT(clock.waits, 0) << "the pause waited for a key";
  EXPECT_EQ(Sent(), art);
  EXPECT_EQ(door::key_queue().Count(), 0) << "the key typed after the pause resumed it";
  door::drivers().keyboard = &keys;
}

// Reverse, underline and concealment cannot be held in an attribute byte:
// a file that leaves one on leaves the caller's colours unknown, and the
// door's next colour change starts from a reset.
TEST_F(DisplayTest, ColourChangeAfterAFileStartsAfreshWhenTheFileLeftReverseUnderlineOrConcealOn) {
  struct Case {
    const char* name;
    std::string art;
    int current_attribute;
    const char* next;  // what od_set_attrib(0x17) sends afterwards
  };
  const std::vector<Case> cases = {
      {"reverse", "\x1b[7mbar", -1, "\x1b[0;37;44m"},
      {"underline", "\x1b[4mbar", -1, "\x1b[0;37;44m"},
      {"concealed", "\x1b[8mbar", -1, "\x1b[0;37;44m"},
      {"bright yellow reverse in one sequence", "\x1b[1;33;7mbar", -1, "\x1b[0;37;44m"},
      {"reverse set pieces before the end", "\x1b[7m" + TextLines('r', 4, 100), -1, "\x1b[0;37;44m"},
      {"underline off again: the foreground is not known", "\x1b[4mu\x1b[24mbar", -1, "\x1b[0;37;44m"},
      {"underline off, then a colour", "\x1b[4mu\x1b[24;32mbar", 0x02, "\x1b[37;44m"},
      {"reverse off again", "\x1b[7mr\x1b[27mbar", 0x07, "\x1b[44m"},
      {"all three, then a reset", "\x1b[7;4;8mr\x1b[0mbar", 0x07, "\x1b[44m"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Start(38400, true);
    od_set_attrib(0x1F);
    Sent();
    dir.Write("bar.ans", c.art);
    EXPECT_EQ(od_send_file(Path("bar.ans").c_str()), 1);
    EXPECT_EQ(Printable(Sent()), Printable(c.art));
    EXPECT_EQ(od_control.current_attribute, c.current_attribute);
    od_set_attrib(0x17);
    EXPECT_EQ(Printable(Sent()), Printable(c.next));
  }

  // The same through od_emulate.
  Start(38400, true);
  od_set_attrib(0x1F);
  od_emulate("\x1b[7m", 4);
  EXPECT_EQ(od_control.current_attribute, -1);
  Sent();
  od_set_attrib(0x17);
  EXPECT_EQ(Printable(Sent()), Printable("\x1b[0;37;44m"));
}

// AVATAR's clear screen also sets cyan on black, on the caller's terminal and
// so on the local screen and in current_attribute. Other terminals keep their
// colours over a form feed.
TEST_F(DisplayTest, AvatarClearScreenSetsCyanOnBlack) {
  Start(38400, true, true);
  const std::string avt = "\x16\x01\x1f" "before\x0c" "after";
  dir.Write("MENU.AVT", avt);
  dir.Write("MENU.ANS", "not this one");
  EXPECT_EQ(od_send_file(Path("MENU").c_str()), 1);
  EXPECT_EQ(Printable(Sent()), Printable(avt));
  EXPECT_EQ(screen.At(1, 1), (Cell{'a', 0x03}));
  EXPECT_EQ(screen.At(25, 80), (Cell{' ', 0x03})) << "cleared in the new colours";
  EXPECT_EQ(screen.Attribute(), 0x03);
  EXPECT_EQ(od_control.current_attribute, 0x03);
  od_set_attrib(0x03);
  EXPECT_EQ(Printable(Sent()), "") << "the caller's terminal has cyan on black already";
  od_set_attrib(0x1F);
  EXPECT_EQ(Printable(Sent()), Printable("\x16\x01\x1f"));

  Start(38400, true);
  dir.Write("ff.ans", "\x1b[1;37;44mbefore\x0c" "after");
  EXPECT_EQ(od_send_file(Path("ff.ans").c_str()), 1);
  EXPECT_EQ(screen.At(1, 1), (Cell{'a', 0x1F}));
  EXPECT_EQ(od_control.current_attribute, 0x1F);
}

// Only the file name part of a path can have an extension: a home directory
// such as /srv/bbs.d/murantix/ still gets the variant search.
TEST_F(DisplayTest, FullStopInADirectoryNameIsNoExtension) {
  Start(38400, true, false, true);
  ASSERT_EQ(mkdir(Path("bbs.d").c_str(), 0755), 0);
  ASSERT_EQ(mkdir(Path("bbs.d/murantix").c_str(), 0755), 0);
  const std::string home = Path("bbs.d/murantix/");
  dir.Write("bbs.d/murantix/Murantix.ANS", "menu\r\n");
  EXPECT_EQ(od_send_file((home + "Murantix").c_str()), 1);
  EXPECT_EQ(Sent(), "menu\r\n");

  // The RIP variant goes to the caller, its text companion to the screen.
  dir.Write("bbs.d/murantix/Murantix.RIP", "!|rip\r\n");
  screen.Reset();
  EXPECT_EQ(od_send_file((home + "Murantix").c_str()), 1);
  EXPECT_EQ(Sent(), "!|rip\r\n");
  EXPECT_EQ(Row(1), "menu");

  od_control.last_error = 0;
  EXPECT_EQ(od_send_file((home + "instruct").c_str()), 0) << "no variant";
  EXPECT_EQ(od_control.last_error, kErrFileOpen);

  // Art in a directory whose name holds ".rip" is shown as text.
  ASSERT_EQ(mkdir(Path("art.rip.d").c_str(), 0755), 0);
  dir.Write("art.rip.d/cat.ans", "cat\r\n");
  screen.Reset();
  EXPECT_EQ(od_send_file(Path("art.rip.d/cat.ans").c_str()), 1);
  EXPECT_EQ(Sent(), "cat\r\n");
  EXPECT_EQ(Row(1), "cat");
}

// Ctrl-V and Ctrl-Y are AVATAR commands for an AVATAR caller and in an
// .AVT file; for an ANSI caller in any other file they are the arrows and
// bars its terminal draws. After an .AVT display the door's own output is
// read as the caller's terminal reads it again. Sent unchanged either way.
TEST_F(DisplayTest, AvatarCommandsOnlyForAvatarCallersAndFiles) {
  const std::string bytes = "\x16\x01\x1f" "A\x19" "B\x03";
  struct Case {
    const char* what;
    bool avatar_caller;
    const char* file;
    std::string row;
    int a_column;  // where the A is, in the colours the file gives it
    uint8_t a_attr;
  };
  const Case cases[] = {
      {"ANSI caller, .ANS file", false, "ctl.ans", "\x16\x01\x1f" "A\x19" "B\x03", 4, 0x07},
      {"AVATAR caller, .ANS file", true, "ctl.ans", "ABBB", 1, 0x1F},
      {"ANSI caller, .AVT file", false, "ctl.avt", "ABBB", 1, 0x1F},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Start(38400, true, c.avatar_caller);
    screen.Reset();
    dir.Write(c.file, bytes);
    EXPECT_EQ(od_send_file(Path(c.file).c_str()), 1);
    EXPECT_EQ(Sent(), bytes);
    EXPECT_EQ(Row(1), c.row);
    EXPECT_EQ(screen.At(1, c.a_column), (door::Cell{'A', c.a_attr}));
    screen.SetCursor(2, 1);
    door::EmulateLocal("\x19\x18", 2);
    EXPECT_EQ(Row(2), c.avatar_caller ? "" : "\x19\x18") << "the door's own output afterwards";
  }
}

// A file that ends inside an AVATAR command (art often ends in a stray
// Ctrl-V before its line end) leaves an AVATAR caller's terminal waiting for
// arguments: the door finishes the command with NULs, so its own next move
// and text reach the terminal as themselves. An ANSI caller draws those
// bytes as glyphs and gets the file unchanged.
TEST_F(DisplayTest, AnAvatarCommandLeftOpenAtTheEndIsFinished) {
  struct Case {
    const char* what;
    std::string ending;
    size_t nuls;  // the NULs that finish it for an AVATAR caller
  };
  const Case cases[] = {
      {"a Ctrl-V without its command", "\x16", 1},
      {"a fill area short of three arguments", "\x16\r\n", 3},
      {"a goto short of its column", "\x16\x08\x05", 1},
      {"a repeat short of its count", "\x19" "A", 1},
      {"a pattern repeat short of a pattern byte and its count", std::string("\x16\x19\x03" "ab"), 2},
      {"a pattern repeat short of its length", "\x16\x19", 2},
      {"a whole command", "\x16\x01\x1e", 0},
  };
  for (const bool avatar : {true, false}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(avatar ? "AVATAR caller, " : "ANSI caller, ") + c.what);
      Start(38400, true, avatar);
      screen.Reset();
      const std::string art = "\x1b[1;35mart" + c.ending;
      dir.Write("open.ans", art);
      EXPECT_EQ(od_send_file(Path("open.ans").c_str()), 1);
      od_set_cursor(24, 1);
      od_set_attrib(0x17);
      od_disp_str("bar");
      const std::string sent = Sent();
      EXPECT_EQ(Printable(sent.substr(0, art.size())), Printable(art));
      const size_t nuls = avatar ? c.nuls : 0;
      EXPECT_EQ(sent.substr(art.size(), nuls), std::string(nuls, '\0'));
      door_test::BbsScreen terminal({.kind = avatar ? door_test::BbsScreen::Kind::kAvatar : door_test::BbsScreen::Kind::kAnsi});
      terminal.Apply(sent);
      EXPECT_EQ(terminal.Text(24, 1, 3), "bar") << Printable(sent);
      EXPECT_EQ(terminal.At(24, 1).attr, 0x17);
      EXPECT_EQ(Cells(24, 1, 3), "bar");
      EXPECT_EQ(terminal.row(), 24);
      EXPECT_EQ(terminal.col(), 4);
    }
  }
}

// --- od_emulate's local half ---

TEST_F(DisplayTest, EmulateLocalDrawsWithoutSending) {
  Start(38400, true);
  screen.SetAttribute(0x1F);
  door::EmulateLocal("ab\x1b[1;", 6);
  door::EmulateLocal("31mc\x1a" "d", 6);
  door::EmulateLocal("e", 1);
  EXPECT_EQ(Sent(), "");
  EXPECT_EQ(screen.At(1, 1), (Cell{'a', 0x1F})) << "starts in the colours in force";
  EXPECT_EQ(screen.At(1, 3), (Cell{'c', 0x1C}));
  EXPECT_EQ(screen.At(1, 4), (Cell{0x1A, 0x1C})) << "a Ctrl-Z is drawn as its glyph, an arrow";
  EXPECT_EQ(screen.At(1, 5), (Cell{'d', 0x1C}));
  EXPECT_EQ(screen.At(1, 6), (Cell{'e', 0x1C}));
  EXPECT_EQ(od_control.current_attribute, 0x1C);
}

}  // namespace

// Without a console nobody watches the local screen during a display, and
// only what decides the screen it leaves is drawn: that screen is the one
// drawing every byte gives, on real art, with and without a status line.
TEST_F(DisplayTest, RealArtLeavesTheScreenDrawingEverythingGives) {
  std::string why;
  const std::string examples = cattool_test::AnsiloveExamples(&why);
  if (examples.empty()) GTEST_SKIP() << why;
  std::string art;
  for (const char* name : {"burps/bs-alove.ans", "cleaner/cl!-al02.ans", "nail/n-silove.ans",
                           "burps/bs-ansilove.ans", "cleaner/cl!-al05.ans"}) {
    std::ifstream in(examples + "/" + name, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    art += bytes.substr(0, bytes.find('\x1a'));
  }
  art = art + art;
  for (int status_line : {8, 0}) {
    SCOPED_TRACE("status line " + std::to_string(status_line));
    Start(38400, true);
    od_set_statusline(status_line);
    dir.Write("real.ans", art);
    door::LocalScreen expected = screen;
    door::Emulator drawing(expected);
    drawing.Reset();
    drawing.Feed(art.data(), art.size());
    EXPECT_EQ(od_send_file(Path("real.ans").c_str()), 1);
    EXPECT_EQ(Sent(), art);
    for (int row = 1; row <= door::LocalScreen::kRows; ++row) {
      for (int col = 1; col <= door::LocalScreen::kColumns; ++col) {
        ASSERT_EQ(screen.At(row, col), expected.At(row, col)) << "row " << row << " column " << col;
      }
    }
    EXPECT_EQ(screen.Row(), expected.Row());
    EXPECT_EQ(screen.Column(), expected.Column());
    EXPECT_EQ(screen.Attribute(), expected.Attribute());
    door::ResetLocalEmulator();
  }
}
