// A whole download over ZMODEM: build/murantix on a socket pair as its
// standard input and output, the shipped pkzip wrapper and mx-protocol (sz)
// on the door's side, lrzsz's rz run by the test on the caller's side.
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/program_runner.h"
#include "support/catalogue_files.h"
#include "support/door_fixture.h"
#include "support/caller_screen.h"

namespace {

using door_test::CallerScreen;
using door_test::CatalogueDownloads;
using door_test::HandCatalogue;
using door_test::HandRecord;
using door_test::NamedRecord;
using door_test::Printable;
using door_test::TempDir;
using program_test::DirectoryEntries;
using program_test::ProgramRun;
using program_test::RunTool;
using program_test::ChildSetup;

constexpr int kTransferMs = 60000;

const char kMenuMark[] = "GALLERY MAIN MENU";
const char kZmodemStart[] = "**\x18" "B00";
const char kProtocolError[] = "Error with Protocol ZMODEM.  (hit any key to continue";

struct ArtFile {
  const char* name;
  int16_t downloads;
  size_t size;
};
constexpr ArtFile kArt[] = {
    {"CASTLE.ANS", 3, 2500}, {"DRAGON.ANS", 7, 9000}, {"FOREST.RIP", 0, 4000},
    {"HARBOR.ANS", 12, 20000}, {"ZEBRA.ANS", 5, 700},
};
constexpr size_t kTagged[] = {1, 3};  // entries 2 and 4

// Every byte value, in an order that does not pack away to nothing.
std::string ArtBytes(size_t size, uint32_t seed) {
  std::string bytes;
  for (size_t i = 0; i < size; ++i) {
    seed = seed * 1103515245u + 12345u;
    bytes += static_cast<char>(seed >> 16);
  }
  return bytes;
}

// DOOR.SYS of a caller at 38400 bps on COM1, 45 minutes left.
std::string DoorSys() {
  const char* lines[52] = {
      "COM1:", "38400", "8", "2", "38400", "Y", "N", "Y", "Y", "Ada Wexler", "Tacoma, WA", "253-555-0147",
      "253-555-0147", "", "50", "212", "03/01/24", "2700", "45", "GR", "24", "N", "1,2,3", "1", "12/31/99", "7",
      "Z", "12", "40", "0", "999999", "06/14/89", "C:\\GAP\\MAIN", "C:\\GAP\\GEN", "Dana Reyes", "Pixel",
      "04:00", "Y", "N", "Y", "7", "0", "02/27/24", "14:30", "21:05", "999", "0", "1024", "4096",
      "Likes RIP art", "3", "19"};
  std::string text;
  for (const char* line : lines) text += std::string(line) + "\r\n";
  return text;
}

// The home directory (the temp dir: no full stop in its path) with the
// configuration, two screen files and the catalogue; the art beside it.
class Gallery {
 public:
  Gallery() {
    const std::string tools = program_test::ToolsDirectory(dir_.path());
    dir_.Write("Murantix.cfg",
               "MaximumDownloadSize 5000\r\n"
               "AnsiFileDirectory art\r\n"
               "MurantixHomeDirectory " + dir_.path() + "\r\n"
               "[ARCHIVES]\r\n"
               "pkzip " + tools + "\r\n"
               "[PROTOCOLS]\r\n"
               "ZMODEM " + tools + "/mx-protocol\r\n");
    dir_.Write("DOOR.SYS", DoorSys());
    dir_.Write("Murantix.ANS", std::string("\x1b[1;1H") + kMenuMark + " (T)ag (D)ownload (Q)uit");
    dir_.Write("ansiinfo.ANS", "\x1b[1;1HArt information");
    mkdir((dir_ / "art").c_str(), 0755);
    std::vector<HandRecord> records;
    uint32_t seed = 7;
    for (const ArtFile& art : kArt) {
      art_.push_back(ArtBytes(art.size, seed++));
      dir_.Write(std::string("art/") + art.name, art_.back());
      HandRecord record = NamedRecord(art.name, art.downloads);
      record.size = static_cast<int32_t>(art.size);
      records.push_back(record);
    }
    dir_.Write("Murantix.dat", HandCatalogue(records));
  }

  const TempDir& dir() const { return dir_; }
  const std::string& art(size_t i) const { return art_[i]; }

 private:
  TempDir dir_;
  std::vector<std::string> art_;
};

// The door with its standard input and output on one end of a socket pair,
// the test on the other; standard error into a pipe.
bool StartDoor(ProgramRun& run, const TempDir& dir) {
  int sv[2], err[2];
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, sv) != 0) return false;
  if (pipe(err) != 0) return false;
  run.SetStream(ProgramRun::kCaller, sv[0]);
  run.SetKeysFd(sv[0]);
  run.SetStream(ProgramRun::kStderr, err[0]);
  run.Start(ChildSetup{dir.path(), {dir / "DOOR.SYS", "--stdio"}, {{0, sv[1]}, {1, sv[1]}, {2, err[1]}}, -1});
  close(sv[1]);
  close(err[1]);
  return run.started();
}

::testing::AssertionResult AfterBytes(ProgramRun& run, size_t offset, const std::string& bytes,
                                      const std::string& keys) {
  return program_test::AfterBytes(run, offset, bytes, keys, kStepMs);
}

// From the terminal question to the start of sz: answer ANSI, tag entries 2
// and 4 in the listing, leave it, download with archiver 1 and protocol 1.
void PlayUpToTheTransfer(ProgramRun& run) {
  ASSERT_TRUE(AfterBytes(run, 0, "Ansi", "a"));
  ASSERT_TRUE(AfterBytes(run, 0, kMenuMark, "t"));
  size_t mark = run.output().size();
  // Down to entry 2, tag it (the arrow moves on to 3), down to 4, tag it.
  ASSERT_TRUE(AfterBytes(run, mark, "Space to tag files", "d d q"));
  ASSERT_TRUE(AfterBytes(run, mark, kMenuMark, "d"));
  ASSERT_TRUE(AfterBytes(run, mark, "1 pkzip", "1"));
  ASSERT_TRUE(AfterBytes(run, mark, "Download archived ansi files (y/n)", "y"));
  ASSERT_TRUE(AfterBytes(run, mark, "1 ZMODEM", "1"));
  ASSERT_TRUE(run.WaitForBytesFrom(mark, kZmodemStart, kStepMs))
      << Printable(run.output().substr(mark)) << "\nerrors: " << run.output(ProgramRun::kStderr);
}

// Back at the main menu after the download: Q ends the door with 0.
void QuitFromTheMenu(ProgramRun& run, size_t offset) { ASSERT_TRUE(program_test::QuitFromMainMenu(run, offset)); }

// rz reads the line in blocks until its session is over, so the start of the
// menu the door draws next can vanish into it. The instructions screen and a
// key make the door draw the menu again; keys that come before the door is
// back from the transfer are thrown away, so they go again until it shows.
bool BackAtTheMenuAfterRz(ProgramRun& run, size_t offset) {
  constexpr int kAttempts = 5;
  constexpr int kAttemptMs = 3000;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    if (run.WaitForBytesFrom(offset, kMenuMark, kAttemptMs)) return true;
    if (run.exited() || !run.Send("ix")) return false;
  }
  return false;
}

std::string Unzipped(const TempDir& dir, const std::string& archive, const std::string& name) {
  const std::string out = dir / "unzipped";
  mkdir(out.c_str(), 0755);
  if (RunTool({"unzip", "-o", "-q", archive, "-d", out}, dir.path(), -1, kStepMs) != 0) return "(unzip failed)";
  return dir.Read("unzipped/" + name);
}

std::string RowText(const CallerScreen& screen, int row, int col, size_t length) {
  std::string text;
  for (size_t i = 0; i < length; ++i) text += static_cast<char>(screen.At(row, col + static_cast<int>(i)).ch);
  return text;
}

// The caller receives the archive with rz: it holds the two tagged files,
// their records count one download more, the log names them and the
// transfer directory is gone.
TEST(DownloadZmodem, CallerReceivesTheTaggedArtWithRz) {
  Gallery gallery;
  const TempDir& dir = gallery.dir();
  const std::string catalogue_before = dir.Read("Murantix.dat");
  TempDir receive;

  ProgramRun run;
  ASSERT_TRUE(StartDoor(run, dir));
  PlayUpToTheTransfer(run);
  if (::testing::Test::HasFatalFailure()) return;
  // The line belongs to rz until it is done.
  const size_t mark = run.output().size();
  EXPECT_EQ(run.RunOnCallerSide({"rz", "-b", "-q"}, receive.path(), kTransferMs), 0);
  ASSERT_TRUE(BackAtTheMenuAfterRz(run, mark)) << Printable(run.output().substr(mark));
  QuitFromTheMenu(run, mark);
  if (::testing::Test::HasFatalFailure()) return;

  ASSERT_EQ(DirectoryEntries(receive.path()), std::vector<std::string>{"ansi_dl.zip"});
  for (size_t i : kTagged) {
    EXPECT_EQ(Unzipped(receive, receive / "ansi_dl.zip", kArt[i].name), gallery.art(i)) << kArt[i].name;
  }
  EXPECT_EQ(DirectoryEntries(receive / "unzipped"),
            (std::vector<std::string>{kArt[kTagged[0]].name, kArt[kTagged[1]].name}));

  const std::string catalogue = dir.Read("Murantix.dat");
  ASSERT_EQ(catalogue.size(), catalogue_before.size());
  for (size_t i = 0; i < std::size(kArt); ++i) {
    const bool tagged = i == kTagged[0] || i == kTagged[1];
    EXPECT_EQ(CatalogueDownloads(catalogue, i), kArt[i].downloads + (tagged ? 1 : 0)) << kArt[i].name;
    if (!tagged) {
      EXPECT_EQ(catalogue.substr(i * 98, 98), catalogue_before.substr(i * 98, 98));
    }
  }
  const std::string expected_log =
      std::string("Files downloaded\r\n") + kArt[kTagged[0]].name + "\r\n" + kArt[kTagged[1]].name;
  EXPECT_NE(dir.Read("murantix.log").find(expected_log), std::string::npos) << dir.Read("murantix.log");
  EXPECT_EQ(DirectoryEntries(dir / "art"),
            (std::vector<std::string>{"CASTLE.ANS", "DRAGON.ANS", "FOREST.RIP", "HARBOR.ANS", "ZEBRA.ANS"}));
}

// The caller cancels at the start (eight CAN bytes, then backspaces, as
// terminal programs do): sz fails, the caller sees the protocol error on row
// 10 in white on red, the log has the failure line, no count is raised and
// the transfer directory is gone.
TEST(DownloadZmodem, CallerCancelsTheTransfer) {
  Gallery gallery;
  const TempDir& dir = gallery.dir();
  const std::string catalogue_before = dir.Read("Murantix.dat");

  ProgramRun run;
  ASSERT_TRUE(StartDoor(run, dir));
  PlayUpToTheTransfer(run);
  if (::testing::Test::HasFatalFailure()) return;
  const size_t mark = run.output().size();
  ASSERT_TRUE(run.Send(std::string(8, '\x18') + std::string(8, '\x08')));
  ASSERT_TRUE(AfterBytes(run, mark, kProtocolError, "x"));

  CallerScreen screen;
  screen.Apply(run.output(), false);
  const std::string shown = RowText(screen, 10, 1, sizeof kProtocolError - 1);
  EXPECT_EQ(shown, kProtocolError);
  EXPECT_EQ(screen.At(10, 1).attr, 0x47);
  EXPECT_EQ(screen.At(10, sizeof kProtocolError - 1).attr, 0x47);

  QuitFromTheMenu(run, run.output().size());
  if (::testing::Test::HasFatalFailure()) return;
  EXPECT_EQ(dir.Read("Murantix.dat"), catalogue_before);
  const std::string log = dir.Read("murantix.log");
  EXPECT_NE(log.find("Error with download: ZMODEM : file ansi_dl.zip\r\n\r\n"), std::string::npos) << log;
  EXPECT_EQ(log.find("Files downloaded"), std::string::npos) << log;
  EXPECT_EQ(DirectoryEntries(dir / "art"),
            (std::vector<std::string>{"CASTLE.ANS", "DRAGON.ANS", "FOREST.RIP", "HARBOR.ANS", "ZEBRA.ANS"}));
}

}  // namespace
