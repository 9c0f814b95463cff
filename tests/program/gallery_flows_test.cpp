// Whole sessions of build/murantix as callers and sysops have them: a remote
// caller listing, tagging and viewing art; a sysop editing an entry; a local
// session on a terminal; the sysop's chat from a console; the ways a call
// ends. The test plays the caller's terminal (a screen model fed with what the
// door sent) and the sysop's terminal, and types each key only once the
// screen shows what a person would wait for.
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "support/program_runner.h"
#include "support/program_steps.h"
#include "support/catalogue_files.h"
#include "support/door_fixture.h"
#include "support/caller_screen.h"

namespace {

using door_test::CallerScreen;
using door_test::HandCatalogue;
using door_test::HandRecord;
using door_test::NamedRecord;
using door_test::Printable;
using door_test::TempDir;
using program_test::Caller;
using program_test::DoorSys;
using program_test::Dump;
using program_test::MirrorOf;
using program_test::ScreenOf;
using program_test::ProgramRun;
using program_test::ReachMenu;
using program_test::PtyRun;
using program_test::StartOnStdio;
using program_test::SysopConsole;
using program_test::Transport;

constexpr char kPromptBar[] = "    Space to tag files   U=up   D=down   Enter=Continue    Q=quit    ";
constexpr char kChatStart[] = "The system operator has placed you in chat mode to talk with you:";
constexpr char kChatEnd[] = "Chat mode ended.";

// Screen files: each puts one line of its own at a known place, in colours
// of its own as drawn art does (the local screen starts every file from
// grey on black, the caller's terminal from the colours in force).
constexpr char kMenuText[] = "GALLERY MAIN MENU";      // row 2, column 20
constexpr char kMenuKeys[] = "(T)ag  (V)iew  (Q)uit";  // row 4, column 20
constexpr char kHeaderText[] = "ART LISTING HEADER";   // row 3, column 5
constexpr char kEndText[] = "THANKS FOR VISITING";     // row 12, column 30

std::string Padded(std::string text) {
  text.resize(80, ' ');
  return text;
}

// Text placed at a column of an otherwise blank row.
void Place(std::string& row, int col, const std::string& text) {
  row.replace(static_cast<size_t>(col - 1), text.size(), text);
}

// A cell as the caller sees it: a blank's foreground cannot be seen.
door::Cell Seen(door::Cell cell) {
  if (cell.ch == ' ') cell.attr &= 0x70;
  return cell;
}

// Whether the caller sees the same: the same characters in the same colours,
// the cursor in the same place.
bool LooksTheSame(const CallerScreen& a, const CallerScreen& b) {
  for (int r = 1; r <= 25; ++r) {
    for (int c = 1; c <= 80; ++c) {
      if (!(Seen(a.At(r, c)) == Seen(b.At(r, c)))) return false;
    }
  }
  return a.row == b.row && a.col == b.col;
}

// What differs between two screens, for failure messages.
std::string Differences(const CallerScreen& a, const CallerScreen& b) {
  char line[96];
  std::snprintf(line, sizeof line, "cursor %d,%d / %d,%d\n", a.row, a.col, b.row, b.col);
  std::string out = line;
  for (int r = 1; r <= 25; ++r) {
    for (int c = 1; c <= 80; ++c) {
      const door::Cell x = Seen(a.At(r, c)), y = Seen(b.At(r, c));
      if (x == y) continue;
      std::snprintf(line, sizeof line, "row %d column %d: '%c' %02X / '%c' %02X\n", r, c, x.ch, x.attr, y.ch, y.attr);
      out += line;
      if (out.size() > 2000) return out + "...\n";
    }
  }
  return out;
}

// "H:M" of a moment, unpadded, as the log writes times.
std::string LogTime(std::time_t t) {
  std::tm tm{};
  localtime_r(&t, &tm);
  return std::to_string(tm.tm_hour) + ":" + std::to_string(tm.tm_min);
}

std::string LogDate(std::time_t t) {
  std::tm tm{};
  localtime_r(&t, &tm);
  return std::to_string(tm.tm_mday) + "/" + std::to_string(tm.tm_mon + 1) + "/" + std::to_string(tm.tm_year + 1900);
}

void MakeOld(const std::string& path) {
  timeval times[2] = {{946684800, 0}, {946684800, 0}};  // 1 January 2000
  utimes(path.c_str(), times);
}

bool ModifiedSince2000(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && st.st_mtime > 946684800;
}

size_t LineCount(const std::string& text) {
  size_t lines = 0;
  for (char c : text) lines += c == '\n' ? 1 : 0;
  return lines;
}

// A gallery in a temporary directory: configuration, screen files, an art
// directory and a catalogue. The directory's path holds no full stop, so the
// screen-file names without extension find their variants.
class Gallery {
 public:
  explicit Gallery(const std::vector<HandRecord>& records, int sysop_level = 100) : records_(records) {
    mkdir((dir_ / "art").c_str(), 0755);
    dir_.Write("Murantix.cfg", "SysopAccessLevel " + std::to_string(sysop_level) + "\r\nAnsiFileDirectory " +
                                   (dir_ / "art") + "\r\nMurantixHomeDirectory " + dir_.path() + "\r\n");
    dir_.Write("Murantix.ANS", std::string("\x1b[0;1;33;44m\x1b[2;20H") + kMenuText + "\x1b[0m\x1b[4;20H" + kMenuKeys);
    dir_.Write("ansiinfo.ANS", std::string("\x1b[0;32m\x1b[3;5H") + kHeaderText);
    dir_.Write("mxend.ANS", std::string("\x1b[0;1;31m\x1b[12;30H") + kEndText);
    catalogue_ = HandCatalogue(records);
    dir_.Write("Murantix.dat", catalogue_);
    for (const HandRecord& r : records) {
      dir_.Write("art/" + r.fileName, "\x1b[0;35m\x1b[5;10H" + ArtText(r.fileName));
    }
  }

  static std::string ArtText(const std::string& name) { return "PICTURE CALLED " + name; }
  const TempDir& dir() const { return dir_; }
  const std::string& catalogue() const { return catalogue_; }
  const std::vector<HandRecord>& records() const { return records_; }
  std::string Log() const { return dir_.Read("murantix.log"); }

  // A caller on standard input and output, the drop file given by its path;
  // a sysop console when one is given.
  bool StartRemote(ProgramRun& run, Transport transport, const std::string& drop_file,
                   SysopConsole* console = nullptr) {
    MakeOld(dir_ / drop_file);
    std::vector<std::string> args = {"--stdio", dir_ / drop_file};
    if (console != nullptr) {
      if (!console->ok()) return false;
      args.push_back(console->Option());
      console->Attach(run);
    }
    return StartOnStdio(run, transport, dir_.path(), args);
  }

 private:
  TempDir dir_;
  std::vector<HandRecord> records_;
  std::string catalogue_;
};

std::vector<HandRecord> Records(int count) {
  std::vector<HandRecord> records;
  for (int i = 1; i <= count; ++i) {
    const std::string name = std::string("ART") + (i < 10 ? "0" : "") + std::to_string(i) + ".ANS";
    records.push_back(NamedRecord(name, static_cast<int16_t>(i - 1)));
  }
  return records;
}

// The row of the listing that shows record r.
std::string ListingRow(const HandRecord& r, bool tagged, bool arrow) {
  std::string row = Padded("");
  if (arrow) Place(row, 2, "->");
  if (tagged) Place(row, 5, "*");
  Place(row, 7, r.fileName);
  Place(row, 20, std::to_string(r.size));
  Place(row, 27, std::to_string(r.minBaud));
  Place(row, 35, std::to_string(r.downloads));
  Place(row, 39, r.description);
  return row;
}

// The main menu file, down to its last line.
bool ShowsMenu(const CallerScreen& s) {
  return s.Text(2, 20, sizeof kMenuText - 1) == kMenuText && s.At(2, 20).attr == 0x1E &&
         s.Text(4, 20, sizeof kMenuKeys - 1) == kMenuKeys;
}
// The sysop's menu: the hint is the last thing drawn.
bool ShowsSysopMenu(const CallerScreen& s) { return ShowsMenu(s) && s.Text(8, 60, 15) == "Sysop Functions"; }

bool ShowsListingPage(const CallerScreen& s, const std::string& first_name) {
  return s.Text(3, 5, sizeof kHeaderText - 1) == kHeaderText && s.Text(24, 1, sizeof kPromptBar - 1) == kPromptBar &&
         s.Text(9, 7, first_name.size()) == first_name && s.Text(9, 2, 2) == "->";
}

void ExpectExitCode(const ProgramRun& run, int code) {
  ASSERT_TRUE(run.exited());
  ASSERT_TRUE(WIFEXITED(run.status())) << "ended by signal " << WTERMSIG(run.status());
  EXPECT_EQ(WEXITSTATUS(run.status()), code);
}

// ---------------------------------------------------------------------------
// A remote caller lists, tags, views and leaves.

TEST(GalleryFlows, RemoteCallerListsTagsViewsAndQuits) {
  for (Transport transport : {Transport::kSocketPair, Transport::kPipes}) {
    SCOPED_TRACE(transport == Transport::kSocketPair ? "socketpair" : "pipes");
    std::vector<HandRecord> records = Records(16);
    records[2].minBaud = 9600;  // ART03: too fast for a 2400 bps caller
    Gallery gallery(records);
    gallery.dir().Write("DOOR.SYS", DoorSys("2400", "50"));
    const std::time_t started = std::time(nullptr);

    ProgramRun run;
    Caller caller(run);
    ASSERT_TRUE(gallery.StartRemote(run, transport, "DOOR.SYS"));
    ASSERT_NO_FATAL_FAILURE(ReachMenu(run, caller, ShowsMenu));

    // First page: entries 1 to 15 on rows 9 to 23, the prompt bar on row 24.
    ASSERT_TRUE(run.Send("T"));
    ASSERT_TRUE(caller.WaitScreen([](const CallerScreen& s) { return ShowsListingPage(s, "ART01.ANS"); }))
        << Dump(caller.Screen());
    CallerScreen page = caller.Screen();
    for (int i = 0; i < 15; ++i) EXPECT_EQ(page.Row(9 + i), ListingRow(records[i], false, i == 0)) << "row " << 9 + i;
    EXPECT_EQ(page.Row(24), Padded(kPromptBar));
    EXPECT_EQ(page.At(24, 1).attr, 0x17);
    EXPECT_EQ(page.At(24, 80).attr, 0x17) << "the bar is cleared to the row's end";

    // Tag ART01, step over ART02, tag ART03.
    ASSERT_TRUE(run.Send(" "));
    ASSERT_TRUE(caller.WaitScreen([](const CallerScreen& s) {
      return s.Text(9, 5, 1) == "*" && s.Text(10, 2, 2) == "->";
    })) << Dump(caller.Screen());
    EXPECT_EQ(caller.Screen().At(9, 5).attr, 0x0E);
    ASSERT_TRUE(run.Send("D"));
    ASSERT_TRUE(caller.WaitScreen([](const CallerScreen& s) { return s.Text(11, 2, 2) == "->"; }))
        << Dump(caller.Screen());
    ASSERT_TRUE(run.Send(" "));
    ASSERT_TRUE(caller.WaitScreen([](const CallerScreen& s) {
      return s.Text(11, 5, 1) == "*" && s.Text(12, 2, 2) == "->";
    })) << Dump(caller.Screen());
    EXPECT_EQ(caller.Screen().Text(10, 1, 5), "     ") << "no arrow and no tag left behind on row 10";

    // Second page: ART16 alone on row 9, rows 10 to 23 blank.
    ASSERT_TRUE(run.Send("\r"));
    ASSERT_TRUE(caller.WaitScreen([](const CallerScreen& s) { return ShowsListingPage(s, "ART16.ANS"); }))
        << Dump(caller.Screen());
    page = caller.Screen();
    EXPECT_EQ(page.Row(9), ListingRow(records[15], false, true));
    for (int r = 10; r <= 23; ++r) EXPECT_TRUE(page.RowBlank(r)) << "row " << r << ":\n" << Dump(page);
    EXPECT_EQ(page.Row(24), Padded(kPromptBar));

    // Space on the bottom row tags and leaves the arrow where it is.
    ASSERT_TRUE(run.Send(" "));
    ASSERT_TRUE(caller.WaitScreen([](const CallerScreen& s) { return s.Text(9, 5, 1) == "*"; }))
        << Dump(caller.Screen());
    EXPECT_EQ(caller.Screen().Text(9, 2, 2), "->");
    ASSERT_TRUE(run.Send("\r"));
    ASSERT_TRUE(caller.WaitScreen(ShowsMenu)) << Dump(caller.Screen());

    // Viewing: ART01 and ART16 with their places among the three tagged; the
    // file held back for its speed is not counted and never sent.
    ASSERT_TRUE(run.Send("V"));
    const std::string first_prompt = "  File: ART01.ANS  (1 of 3)     Space - continue          Q - quit ";
    ASSERT_TRUE(caller.WaitScreen([&](const CallerScreen& s) {
      return s.Text(24, 1, first_prompt.size()) == first_prompt;
    })) << Dump(caller.Screen());
    CallerScreen view = caller.Screen();
    EXPECT_EQ(view.Text(5, 10, Gallery::ArtText("ART01.ANS").size()), Gallery::ArtText("ART01.ANS"));
    EXPECT_TRUE(view.RowBlank(9)) << "the art is shown on a cleared screen";
    EXPECT_EQ(view.At(24, 1).attr, 0x17);
    EXPECT_EQ(view.Text(24, first_prompt.size() + 1, 77 - first_prompt.size()),
              std::string(77 - first_prompt.size(), ' '));
    EXPECT_EQ(view.At(24, 77).attr, 0x17) << "77 blanks in the bar's colour";
    ASSERT_TRUE(run.Send(" "));
    const std::string second_prompt = "  File: ART16.ANS  (2 of 3)     Space - continue          Q - quit ";
    ASSERT_TRUE(caller.WaitScreen([&](const CallerScreen& s) {
      return s.Text(24, 1, second_prompt.size()) == second_prompt;
    })) << Dump(caller.Screen());
    EXPECT_EQ(caller.Screen().Text(5, 10, Gallery::ArtText("ART16.ANS").size()), Gallery::ArtText("ART16.ANS"));
    ASSERT_TRUE(run.Send(" "));
    ASSERT_TRUE(caller.WaitScreen(ShowsMenu)) << Dump(caller.Screen());
    EXPECT_EQ(run.output().find(Gallery::ArtText("ART03.ANS")), std::string::npos) << "the held-back file was sent";

    // Viewing used up the tags: the listing shows no "*".
    ASSERT_TRUE(run.Send("T"));
    ASSERT_TRUE(caller.WaitScreen([](const CallerScreen& s) { return ShowsListingPage(s, "ART01.ANS"); }))
        << Dump(caller.Screen());
    page = caller.Screen();
    for (int i = 0; i < 15; ++i) EXPECT_EQ(page.Row(9 + i), ListingRow(records[i], false, i == 0)) << "row " << 9 + i;
    ASSERT_TRUE(run.Send("q"));
    ASSERT_TRUE(caller.WaitScreen(ShowsMenu)) << Dump(caller.Screen());

    // Q: the closing screen over the menu, error level 0.
    ASSERT_TRUE(run.Send("Q"));
    ASSERT_TRUE(run.WaitForExit(kStepMs));
    ExpectExitCode(run, 0);
    const CallerScreen end = caller.Screen();
    EXPECT_EQ(end.Text(12, 30, sizeof kEndText - 1), kEndText);
    EXPECT_TRUE(ShowsMenu(end)) << "the menu is not cleared before the closing screen";
    EXPECT_EQ(run.output(ProgramRun::kStderr), "");

    const std::time_t ended = std::time(nullptr);
    const std::string log = gallery.Log();
    const std::string header = "\r\n----------------------------------------\r\nAda Wexler 2400 \r\n";
    bool found = false;
    for (std::time_t t : {started, ended}) {
      found = found || log == header + LogDate(t) + "    " + LogTime(t) + "\r\n\r\n";
    }
    EXPECT_TRUE(found) << Printable(log);
    EXPECT_EQ(gallery.dir().Read("Murantix.dat"), gallery.catalogue()) << "tags are never stored";
  }
}

// ---------------------------------------------------------------------------
// A caller finds entries by text and steps through the orders.

// The bar in another order than the catalogue's names it.
std::string OrderedBar(const std::string& order) {
  return Padded("  Space=tag U=up D=down Enter=more Q=quit   Order: " + order);
}

TEST(GalleryFlows, CallerFindsEntriesAndChangesTheOrder) {
  std::vector<HandRecord> records = Records(40);
  records[0].fileName = "MOON.ANS";           // first in the catalogue, not by name
  records[4].fileName = "ZEBRA.ANS";          // found by its name
  records[32].description = "A Zebra at dusk";  // found by its description, on page 3
  records[6].downloads = 500;                 // most downloaded
  records[19].added = 12 | 120u << 11 | 3u << 18 | 1u << 22;  // newest: 1 March 2040
  records[25].added = 12 | 74u << 11 | 3u << 18 | 1u << 22;   // oldest: 1 March 1994
  Gallery gallery(records);
  gallery.dir().Write("DOOR.SYS", DoorSys("38400", "50"));

  ProgramRun run;
  Caller caller(run);
  ASSERT_TRUE(gallery.StartRemote(run, Transport::kSocketPair, "DOOR.SYS"));
  ASSERT_NO_FATAL_FAILURE(ReachMenu(run, caller, ShowsMenu));
  ASSERT_TRUE(run.Send("T"));
  ASSERT_TRUE(caller.WaitScreen([](const CallerScreen& s) { return ShowsListingPage(s, "MOON.ANS"); }))
      << Dump(caller.Screen());

  // "/" asks on row 24; "zebra" is ZEBRA.ANS on this page, whatever the case.
  ASSERT_TRUE(run.Send("/"));
  ASSERT_TRUE(caller.WaitScreen([](const CallerScreen& s) { return s.Text(24, 1, 8) == "  Find: "; }))
      << Dump(caller.Screen());
  EXPECT_EQ(caller.Screen().At(24, 1).attr, 0x17);
  ASSERT_TRUE(run.Send("zebra\r"));
  ASSERT_TRUE(caller.WaitScreen([](const CallerScreen& s) {
    return s.Text(13, 2, 2) == "->" && s.Text(24, 1, sizeof kPromptBar - 1) == kPromptBar;
  })) << Dump(caller.Screen());
  CallerScreen page = caller.Screen();
  EXPECT_EQ(page.Text(9, 2, 3), "   ") << "the arrow left row 9";
  EXPECT_EQ(page.Row(13), ListingRow(records[4], false, true));

  // N: the next one is on page 3 (entries 31 to 40), by its description.
  ASSERT_TRUE(run.Send("N"));
  ASSERT_TRUE(caller.WaitScreen([](const CallerScreen& s) { return s.Text(9, 7, 9) == "ART31.ANS"; }))
      << Dump(caller.Screen());
  ASSERT_TRUE(caller.WaitScreen([](const CallerScreen& s) { return s.Text(11, 2, 2) == "->"; }))
      << Dump(caller.Screen());
  page = caller.Screen();
  for (int i = 0; i < 10; ++i) EXPECT_EQ(page.Row(9 + i), ListingRow(records[30 + i], false, i == 2)) << 9 + i;
  for (int r = 19; r <= 23; ++r) EXPECT_TRUE(page.RowBlank(r)) << "row " << r << ":\n" << Dump(page);
  EXPECT_EQ(page.Row(24), Padded(kPromptBar));

  // N again: nothing after it, so from the top: ZEBRA.ANS on page 1.
  ASSERT_TRUE(run.Send("n"));
  ASSERT_TRUE(caller.WaitScreen([](const CallerScreen& s) {
    return s.Text(9, 7, 8) == "MOON.ANS" && s.Text(13, 2, 2) == "->";
  })) << Dump(caller.Screen());

  // A text no entry holds: a message on row 24, the arrow stays.
  ASSERT_TRUE(run.Send("/"));
  ASSERT_TRUE(caller.WaitScreen([](const CallerScreen& s) { return s.Text(24, 1, 8) == "  Find: "; }));
  ASSERT_TRUE(run.Send("no such art\r"));
  const std::string missed = "  \"no such art\" not found.  (hit any key)  ";
  ASSERT_TRUE(caller.WaitScreen([&](const CallerScreen& s) { return s.Text(24, 1, missed.size()) == missed; }))
      << Dump(caller.Screen());
  EXPECT_EQ(caller.Screen().At(24, 1).attr, 0x47);
  ASSERT_TRUE(run.Send("x"));
  ASSERT_TRUE(caller.WaitScreen([](const CallerScreen& s) { return s.Row(24) == Padded(kPromptBar); }))
      << Dump(caller.Screen());
  EXPECT_EQ(caller.Screen().Text(13, 2, 2), "->");
  EXPECT_EQ(caller.Screen().Text(9, 7, 8), "MOON.ANS");

  // O: by name, ART02 first; tagging works in the order shown.
  ASSERT_TRUE(run.Send("O"));
  ASSERT_TRUE(caller.WaitScreen([](const CallerScreen& s) { return s.Row(24) == OrderedBar("name"); }))
      << Dump(caller.Screen());
  ASSERT_TRUE(caller.WaitScreen([](const CallerScreen& s) { return s.Text(9, 7, 9) == "ART02.ANS"; }))
      << Dump(caller.Screen());
  EXPECT_EQ(caller.Screen().Row(10), ListingRow(records[2], false, false));
  EXPECT_EQ(caller.Screen().Row(12), ListingRow(records[5], false, false)) << "ART05 is ZEBRA.ANS now";
  ASSERT_TRUE(run.Send(" "));
  ASSERT_TRUE(caller.WaitScreen([](const CallerScreen& s) { return s.Text(9, 5, 1) == "*"; }));

  // The search follows the order shown: ART33 is the 31st by name, on row 9 of page 3.
  ASSERT_TRUE(run.Send("/"));
  ASSERT_TRUE(caller.WaitScreen([](const CallerScreen& s) { return s.Text(24, 1, 8) == "  Find: "; }));
  ASSERT_TRUE(run.Send("DUSK\r"));
  ASSERT_TRUE(caller.WaitScreen([](const CallerScreen& s) {
    return s.Text(9, 7, 9) == "ART33.ANS" && s.Text(9, 2, 2) == "->" && s.Row(24) == OrderedBar("name");
  })) << Dump(caller.Screen());

  // Newest first, most downloaded first, and back to the catalogue's order.
  ASSERT_TRUE(run.Send("o"));
  ASSERT_TRUE(caller.WaitScreen([](const CallerScreen& s) {
    return s.Row(24) == OrderedBar("newest first") && s.Text(9, 7, 9) == "ART20.ANS";
  })) << Dump(caller.Screen());
  EXPECT_EQ(caller.Screen().Text(23, 7, 9), "ART14.ANS") << "15th newest: the others share a date, in catalogue order";
  ASSERT_TRUE(run.Send("O"));
  ASSERT_TRUE(caller.WaitScreen([](const CallerScreen& s) {
    return s.Row(24) == OrderedBar("most downloaded") && s.Text(9, 7, 9) == "ART07.ANS";
  })) << Dump(caller.Screen());
  EXPECT_EQ(caller.Screen().Text(10, 7, 9), "ART40.ANS");
  ASSERT_TRUE(run.Send("O"));
  ASSERT_TRUE(caller.WaitScreen([](const CallerScreen& s) {
    return s.Row(24) == Padded(kPromptBar) && s.Text(9, 7, 8) == "MOON.ANS";
  })) << Dump(caller.Screen());
  EXPECT_EQ(caller.Screen().Row(10), ListingRow(records[1], true, false)) << "the tag made in name order";

  ASSERT_TRUE(run.Send("q"));
  ASSERT_TRUE(caller.WaitScreen(ShowsMenu)) << Dump(caller.Screen());
  ASSERT_TRUE(program_test::QuitFromMainMenu(run, 0));
  EXPECT_EQ(gallery.dir().Read("Murantix.dat"), gallery.catalogue()) << "showing in another order writes nothing";
  EXPECT_NE(access((gallery.dir() / "mxansdat.bak").c_str(), F_OK), 0) << "no rewrite, no backup";
}

// ---------------------------------------------------------------------------
// A sysop edits an entry in the listing.

TEST(GalleryFlows, SysopEditRewritesTheCatalogueWithABackup) {
  const std::vector<HandRecord> records = Records(3);
  Gallery gallery(records, 50);  // the caller's level, 50, is the sysop level
  gallery.dir().Write("DOOR.SYS", DoorSys("38400", "50"));

  ProgramRun run;
  Caller caller(run);
  ASSERT_TRUE(gallery.StartRemote(run, Transport::kSocketPair, "DOOR.SYS"));
  ASSERT_NO_FATAL_FAILURE(ReachMenu(run, caller, ShowsSysopMenu));

  ASSERT_TRUE(run.Send("t"));
  ASSERT_TRUE(caller.WaitScreen([](const CallerScreen& s) { return ShowsListingPage(s, "ART01.ANS"); }))
      << Dump(caller.Screen());
  CallerScreen page = caller.Screen();
  EXPECT_EQ(page.Text(24, 70, 8), " E=Edit ");
  EXPECT_EQ(page.At(24, 70).attr, 0x47);
  for (int r = 12; r <= 23; ++r) EXPECT_TRUE(page.RowBlank(r)) << "row " << r;

  // Down to ART02, then E: the speed is typed at column 27.
  ASSERT_TRUE(run.Send("d"));
  ASSERT_TRUE(caller.WaitScreen([](const CallerScreen& s) { return s.Text(10, 2, 2) == "->"; }))
      << Dump(caller.Screen());
  ASSERT_TRUE(run.Send("e"));
  ASSERT_TRUE(caller.WaitScreen([](const CallerScreen& s) { return s.row == 10 && s.col == 27; }))
      << Dump(caller.Screen());
  ASSERT_TRUE(run.Send("14400"));
  ASSERT_TRUE(caller.WaitScreen([](const CallerScreen& s) { return s.Text(10, 27, 5) == "14400"; }))
      << Dump(caller.Screen());
  ASSERT_TRUE(run.Send("\r"));
  // The description field is cleared from column 39 and typed there.
  ASSERT_TRUE(caller.WaitScreen([](const CallerScreen& s) {
    return s.row == 10 && s.col == 39 && s.Text(10, 39, 42).find_first_not_of(' ') == std::string::npos;
  })) << Dump(caller.Screen());
  const std::string description = "Night sky over the harbour";
  ASSERT_TRUE(run.Send(description));
  ASSERT_TRUE(caller.WaitScreen([&](const CallerScreen& s) {
    return s.Text(10, 39, description.size()) == description;
  })) << Dump(caller.Screen());
  ASSERT_TRUE(run.Send("\r"));
  ASSERT_TRUE(caller.WaitScreen([](const CallerScreen& s) { return s.row == 10 && s.col == 1; }))
      << Dump(caller.Screen());
  EXPECT_EQ(gallery.dir().Read("Murantix.dat"), gallery.catalogue()) << "rewritten before the page was left";

  // Enter leaves the page: the catalogue is rewritten, the old one kept.
  ASSERT_TRUE(run.Send("\r"));
  ASSERT_TRUE(caller.WaitScreen(ShowsSysopMenu)) << Dump(caller.Screen());
  EXPECT_EQ(gallery.dir().Read("mxansdat.bak"), gallery.catalogue());
  const std::string now = gallery.dir().Read("Murantix.dat");
  ASSERT_EQ(now.size(), gallery.catalogue().size());
  const std::string& before = gallery.catalogue();
  EXPECT_EQ(now.substr(0, 98), before.substr(0, 98));
  EXPECT_EQ(now.substr(196), before.substr(196));
  const std::string edited = now.substr(98, 98);
  EXPECT_EQ(edited.substr(0, 54), before.substr(98, 54)) << "size, name, date and uploader unchanged";
  EXPECT_EQ(door_test::CatalogueDescription(now, 1), description);
  EXPECT_EQ(door_test::CatalogueDownloads(now, 1), records[1].downloads);
  EXPECT_EQ(static_cast<uint8_t>(edited[96]) | static_cast<uint8_t>(edited[97]) << 8, 14400);

  // The listing shows the edit.
  ASSERT_TRUE(run.Send("t"));
  ASSERT_TRUE(caller.WaitScreen([](const CallerScreen& s) { return ShowsListingPage(s, "ART01.ANS"); }))
      << Dump(caller.Screen());
  HandRecord shown = records[1];
  shown.minBaud = 14400;
  shown.description = description;
  EXPECT_EQ(caller.Screen().Row(10), ListingRow(shown, false, false));
  ASSERT_TRUE(run.Send("q"));
  ASSERT_TRUE(caller.WaitScreen(ShowsSysopMenu)) << Dump(caller.Screen());
  ASSERT_TRUE(run.Send("q"));
  ASSERT_TRUE(run.WaitForExit(kStepMs));
  ExpectExitCode(run, 0);
  EXPECT_EQ(gallery.dir().Read("mxansdat.bak"), gallery.catalogue()) << "one rewrite only";
}

// ---------------------------------------------------------------------------
// A local session on the sysop's terminal.

TEST(GalleryFlows, LocalSessionShowsLocalModeOnTheBottomMenuRow) {
  struct Case {
    const char* answer;
    int row;
    bool sysop_hint;
  } cases[] = {{"a", 24, true}, {"r", 23, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    Gallery gallery(Records(2));
    PtyRun run(gallery.dir().path(), {});
    ASSERT_TRUE(run.started());
    auto mirror = [&] { return MirrorOf(run.output()); };
    ASSERT_TRUE(
        run.WaitUntil([&] { return mirror().Row(2).find("Murantix version 1.02") != std::string::npos; }, kStepMs))
        << Dump(mirror());
    ASSERT_TRUE(run.Send(c.answer));
    ASSERT_TRUE(
        run.WaitUntil([&] { return ShowsMenu(mirror()) && mirror().Text(c.row, 69, 10) == "Local Mode"; }, kStepMs))
        << Dump(mirror());
    ASSERT_TRUE(run.Send("q"));
    ASSERT_TRUE(run.WaitForExit(kStepMs));
    ExpectExitCode(run, 0);
    // The closing screen over the menu with its status words (the screen is
    // blanked at the very end).
    const CallerScreen screen = MirrorOf(run.output(), "VISITING");
    EXPECT_EQ(screen.Text(12, 30, sizeof kEndText - 1), kEndText) << Dump(screen);
    EXPECT_TRUE(ShowsMenu(screen));
    EXPECT_EQ(screen.Text(c.row, 69, 10), "Local Mode");
    EXPECT_EQ(screen.At(c.row, 69).attr, 0x0E);
    EXPECT_EQ(screen.Text(8, 60, 15), c.sysop_hint ? "Sysop Functions" : std::string(15, ' '));
    EXPECT_TRUE(run.TermiosUnchanged());
    EXPECT_NE(gallery.Log().find("\r\n----------------------------------------\r\n"), std::string::npos);
    EXPECT_NE(gallery.Log().find(" 0 \r\n"), std::string::npos) << "a local session logs speed 0";
  }
}

// ---------------------------------------------------------------------------
// The sysop at a console: chat, and the keys that end a call.

TEST(GalleryFlows, SysopChatsWithTheCallerAndGivesTheMenuBack) {
  Gallery gallery(Records(3));
  gallery.dir().Write("DOOR.SYS", DoorSys("38400", "50"));
  SysopConsole console;
  ProgramRun run;
  Caller caller(run);
  ASSERT_TRUE(gallery.StartRemote(run, Transport::kSocketPair, "DOOR.SYS", &console));
  ASSERT_NO_FATAL_FAILURE(ReachMenu(run, caller, ShowsMenu));
  ASSERT_TRUE(caller.WaitConsole(ShowsMenu)) << Dump(caller.Console());
  const CallerScreen before = caller.Screen();

  const std::time_t chat_started = std::time(nullptr);
  size_t mark = run.output().size();
  ASSERT_TRUE(
      run.SendConsole("\x1b"
                      "c"));  // Alt-C
  ASSERT_TRUE(caller.WaitTextSince(mark, kChatStart)) << Printable(run.output().substr(mark));
  ASSERT_TRUE(run.SendConsole("hello"));
  ASSERT_TRUE(caller.WaitTextSince(mark, "hello")) << Printable(run.output().substr(mark));
  ASSERT_TRUE(run.Send("hi there"));
  ASSERT_TRUE(caller.WaitTextSince(mark, "hellohi there")) << Printable(run.output().substr(mark));

  // The chat on both screens, the sysop in bright red, the caller in bright white.
  const CallerScreen during = caller.Screen();
  int row = 0;
  for (int r = 1; r <= 25 && row == 0; ++r) row = during.Row(r).find("hellohi there") == 0 ? r : 0;
  ASSERT_NE(row, 0) << Dump(during);
  EXPECT_EQ(during.At(row, 1).attr, 0x0C);
  EXPECT_EQ(during.At(row, 6).attr, 0x0F);
  EXPECT_FALSE(ShowsMenu(during)) << "the chat starts on a cleared screen";
  ASSERT_TRUE(caller.WaitConsole([](const CallerScreen& s) {
    for (int r = 1; r <= 25; ++r) {
      if (s.Row(r).find("hellohi there") != std::string::npos) return true;
    }
    return false;
  })) << Dump(caller.Console());

  // A lone Esc ends the chat: the end text, then the menu as it was.
  ASSERT_TRUE(run.SendConsole("\x1b"));
  ASSERT_TRUE(caller.WaitTextSince(mark, kChatEnd)) << Printable(run.output().substr(mark));
  auto same_as_before = [&](const CallerScreen& s) { return LooksTheSame(s, before); };
  ASSERT_TRUE(caller.WaitScreen(same_as_before)) << "before:\n"
                                                 << Dump(before) << "after:\n"
                                                 << Dump(caller.Screen()) << Differences(before, caller.Screen());
  const std::time_t chat_ended = std::time(nullptr);
  ASSERT_TRUE(caller.WaitConsole(ShowsMenu)) << Dump(caller.Console());

  // The menu still answers.
  ASSERT_TRUE(run.Send("q"));
  ASSERT_TRUE(run.WaitForExit(kStepMs));
  ExpectExitCode(run, 0);
  const std::string log = gallery.Log();
  bool entered = false, back = false;
  for (std::time_t t : {chat_started, chat_ended}) {
    entered = entered || log.find("\r\n\r\n  Sysop entered chat: " + LogTime(t) + "\r\n") != std::string::npos;
    back = back || log.find("\r\nUser back in control: " + LogTime(t) + "\r\n") != std::string::npos;
  }
  EXPECT_TRUE(entered) << Printable(log);
  EXPECT_TRUE(back) << Printable(log);
  EXPECT_LT(log.find("Sysop entered chat"), log.find("User back in control")) << Printable(log);
}

TEST(GalleryFlows, ExitReasonsEndToEnd) {
  struct Case {
    const char* name;
    const char* console_keys;  // none: the caller closes the line
    int code;
    bool line_dropped;
  } cases[] = {
      {"Alt-H hangs up",
       "\x1b"
       "h",
       2, true},
      {"Alt-D drops to the BBS",
       "\x1b"
       "d",
       5, false},
      {"the caller hangs up", nullptr, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Gallery gallery(Records(3));
    gallery.dir().Write("DOOR.SYS", DoorSys("38400", "50"));
    SysopConsole console;
    ProgramRun run;
    Caller caller(run);
    ASSERT_TRUE(gallery.StartRemote(run, Transport::kSocketPair, "DOOR.SYS", &console));
    ASSERT_NO_FATAL_FAILURE(ReachMenu(run, caller, ShowsMenu));
    ASSERT_TRUE(caller.WaitConsole(ShowsMenu)) << Dump(caller.Console());
    const size_t mark = run.output().size();

    if (c.console_keys != nullptr) {
      ASSERT_TRUE(run.SendConsole(c.console_keys));
    } else {
      run.ShutdownKeys();  // the caller's half of the line ends
    }
    ASSERT_TRUE(run.WaitForExit(kStepMs)) << Dump(caller.Console());
    ExpectExitCode(run, c.code);
    EXPECT_EQ(run.output().substr(mark), "") << "the caller sees nothing more";
    EXPECT_FALSE(run.StreamOpen(ProgramRun::kCaller)) << "the caller's side reads end of file";
    // The notice is shown on the sysop's screen only, before the screen is blanked.
    std::string console_text = program_test::PlainText(run.output(ProgramRun::kConsole));
    std::erase(console_text, ' ');
    EXPECT_EQ(console_text.find("TerminatingCall") != std::string::npos, c.line_dropped);

    // The drop file is written back whatever the reason.
    EXPECT_TRUE(ModifiedSince2000(gallery.dir() / "DOOR.SYS"));
    const std::string door_sys = gallery.dir().Read("DOOR.SYS");
    EXPECT_EQ(LineCount(door_sys), 52u) << Printable(door_sys);
    EXPECT_NE(door_sys.find("\r\nAda Wexler\r\n"), std::string::npos);
    EXPECT_NE(gallery.Log().find("Ada Wexler 38400 \r\n"), std::string::npos);
  }
}

}  // namespace
