// Whole runs of build/murantix about where the gallery's files are: a home
// directory left out or given relative to the art directory still means one
// catalogue and one log while the door works in a transfer or an import
// directory; and the sysop's symbolic links in the art directory are art
// that downloads and imports take, while a file that cannot be copied is
// left out of a download openly. Real zip/unzip (the shipped pkzip and
// pkunzip wrappers) and lrzsz's sz and rz on both sides of the line.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/program_runner.h"
#include "support/program_steps.h"
#include "support/catalogue_files.h"
#include "support/door_fixture.h"
#include "support/caller_screen.h"

namespace {

using door_test::CallerScreen;
using door_test::CatalogueDownloads;
using door_test::CatalogueNames;
using door_test::HandCatalogue;
using door_test::HandRecord;
using door_test::NamedRecord;
using door_test::Printable;
using door_test::TempDir;
using program_test::AcceptOffer;
using program_test::After;
using program_test::Caller;
using program_test::DirectoryEntries;
using program_test::Dump;
using program_test::kDescriptionHint;
using program_test::kSpeedPrompt;
using program_test::Offers;
using program_test::ProgramRun;
using program_test::QuitFromTheMenu;
using program_test::ReachMenu;
using program_test::RunTool;

constexpr int kTransferMs = 60000;

constexpr char kMenuMark[] = "GALLERY MAIN MENU";
constexpr char kSysopMark[] = "SYSOP MENU SCREEN";
constexpr char kZmodemSendStart[] = "**\x18" "B00";     // ZRQINIT: sz is ready
constexpr char kZmodemReceiveStart[] = "**\x18" "B01";  // ZRINIT: rz is ready
constexpr char kUploadOffer[] = "   Add this file?   (Y)es  (N)o  (Q)uit";
constexpr char kImportOffer[] = "   Add this file?   (Y)es  (N)o  (V)iew  (Q)uit  (D)elete   ";
constexpr char kImportEnd[] = "        No ANSI files to import into Murantix!       (hit any key)     ";
constexpr char kNothingCopied[] = "  None of the tagged files can be copied.  Nothing to send.  (hit any key)";

std::string Art(const std::string& name) { return "\x1b[0;1;36m\x1b[5;10HPICTURE CALLED " + name + "\r\n\x1b[0m"; }

// The row a download shows for a file it could not copy.
std::string LeftOutRow(std::string name) {
  name.resize(12, ' ');
  return name + "  cannot be copied - left out of the archive";
}

int32_t RecordSize(const std::string& catalogue, size_t i) {
  uint32_t value = 0;
  for (int b = 3; b >= 0; --b) value = value << 8 | static_cast<uint8_t>(catalogue[i * 98 + static_cast<size_t>(b)]);
  return static_cast<int32_t>(value);
}

bool IsLink(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

bool IsPlainFile(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Every path below dir (its subdirectories walked) whose last part is name.
std::vector<std::string> FindNamed(const std::string& dir, const std::string& name) {
  std::vector<std::string> found;
  for (const std::string& entry : DirectoryEntries(dir)) {
    const std::string path = dir + "/" + entry;
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0) continue;
    if (entry == name) found.push_back(path);
    if (S_ISDIR(st.st_mode)) {
      for (const std::string& deeper : FindNamed(path, name)) found.push_back(deeper);
    }
  }
  return found;
}

// How the configuration names the home directory.
enum class HomeLine {
  kNone,      // no MurantixHomeDirectory: the art directory is home
  kParent,    // "..": the gallery's directory, above the art directory
  kAbsolute,  // the gallery's directory as a full path
};

// A gallery in a temporary directory (no full stop in its path): the art in
// art/, a shared directory beside it that the sysop links art from, the
// shipped tools, and the screen files and the catalogue in the home
// directory.
class Gallery {
 public:
  Gallery(const std::vector<HandRecord>& records, HomeLine line)
      : home_rel_(line == HomeLine::kNone ? "art" : ""), home_(line == HomeLine::kNone ? dir_ / "art" : dir_.path()) {
    const std::string tools = program_test::ToolsDirectory(dir_.path());
    const std::string home_line = line == HomeLine::kNone     ? ""
                                  : line == HomeLine::kParent ? "MurantixHomeDirectory ..\r\n"
                                                              : "MurantixHomeDirectory " + dir_.path() + "\r\n";
    mkdir((dir_ / "art").c_str(), 0755);
    mkdir((dir_ / "shared").c_str(), 0755);
    dir_.Write("Murantix.cfg",
               "SysopAccessLevel 100\r\n"
               "MaximumDownloadSize 5000\r\n"
               "AnsiFileDirectory art\r\n" + home_line +
               "[ARCHIVES]\r\n"
               "pkzip " + tools + "\r\n"
               "[PROTOCOLS]\r\n"
               "ZMODEM " + tools + "/mx-protocol\r\n");
    dir_.Write("DOOR.SYS", program_test::DoorSys("38400", "100"));
    Home("Murantix.ANS", std::string("\x1b[2;20H") + kMenuMark);
    Home("ansiinfo.ANS", "\x1b[3;5HArt information");
    Home("mxansisy.ANS", std::string("\x1b[2;20H") + kSysopMark);
    catalogue_ = HandCatalogue(records);
    Home("Murantix.dat", catalogue_);
  }

  const TempDir& dir() const { return dir_; }
  const std::string& home() const { return home_; }
  std::string art() const { return dir_ / "art"; }
  const std::string& catalogue() const { return catalogue_; }
  std::string Catalogue() const { return dir_.Read(InHome("Murantix.dat")); }
  std::string Log() const { return dir_.Read(InHome("murantix.log")); }

  // A file the sysop keeps in the shared directory, linked into the art
  // directory under name.
  void LinkShared(const std::string& name, const std::string& content) const {
    dir_.Write("shared/" + name, content);
    ASSERT_EQ(symlink((dir_ / ("shared/" + name)).c_str(), (art() + "/" + name).c_str()), 0);
  }

  bool Start(ProgramRun& run) const {
    return program_test::StartOnStdio(run, program_test::Transport::kSocketPair, dir_.path(),
                                      {"--stdio", dir_ / "DOOR.SYS"});
  }

 private:
  std::string InHome(const std::string& name) const { return home_rel_.empty() ? name : home_rel_ + "/" + name; }
  void Home(const std::string& name, const std::string& content) const { dir_.Write(InHome(name), content); }

  TempDir dir_;
  std::string home_rel_;
  std::string home_;
  std::string catalogue_;
};

// From the main menu: U, the archive's name, ZMODEM; sz sends the zip from
// the caller's side once rz is ready; then pkzip for the unpacking.
void UploadArchive(ProgramRun& run, const std::string& send_dir, const std::string& zip) {
  size_t mark = run.output().size();
  ASSERT_TRUE(run.Send("u"));
  ASSERT_TRUE(After(run, mark, "Enter name of file to upload: ", "NEWART.ZIP\r"));
  ASSERT_TRUE(After(run, mark, "1 ZMODEM", "1"));
  ASSERT_TRUE(run.WaitForBytesFrom(mark, kZmodemReceiveStart, kStepMs))
      << Printable(run.output().substr(mark)) << "\nerrors: " << run.output(ProgramRun::kStderr);
  mark = run.output().size();
  ASSERT_EQ(run.RunOnCallerSide({"sz", "-b", "-q", zip}, send_dir, kTransferMs), 0)
      << "errors: " << run.output(ProgramRun::kStderr);
  ASSERT_TRUE(After(run, mark, "1 pkzip", "1"));
}

// In the sysop menu: import (A), choice 1 from dir or choice 2.
void StartImport(ProgramRun& run, const std::string& from_dir) {
  const size_t mark = run.output().size();
  ASSERT_TRUE(run.Send("a"));
  if (from_dir.empty()) {
    ASSERT_TRUE(After(run, mark, " 2  Search base ANSI directory    ", "2"));
    return;
  }
  ASSERT_TRUE(After(run, mark, " 1  Import from another directory ", "1"));
  ASSERT_TRUE(After(run, mark, "Enter path to import from: ", from_dir + "\r"));
}

// The import has offered everything: its end message, a key, the sysop menu.
void EndImport(ProgramRun& run, Caller& caller, size_t offset) {
  ASSERT_TRUE(caller.WaitScreen([](const CallerScreen& s) {
    return s.Text(24, 1, sizeof kImportEnd - 1) == kImportEnd || s.Text(24, 1, 19) == "   Add this file?  ";
  }, kStepMs)) << Dump(caller.Screen());
  ASSERT_EQ(caller.Screen().Text(24, 1, sizeof kImportEnd - 1), kImportEnd) << "offered more:\n" << Dump(caller.Screen());
  ASSERT_TRUE(run.Send(" "));
  ASSERT_TRUE(run.WaitForBytesFrom(offset, kSysopMark, kStepMs));
}

// rz reads the line in blocks until its session is over, so the start of
// the menu drawn next can vanish into it: the instructions screen and a key
// make the door draw the menu again.
bool BackAtTheMenuAfterRz(ProgramRun& run, size_t offset) {
  constexpr int kAttempts = 5;
  constexpr int kAttemptMs = 3000;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    if (run.WaitForBytesFrom(offset, kMenuMark, kAttemptMs)) return true;
    if (run.exited() || !run.Send("ix")) return false;
  }
  return false;
}

// The files of a zip, unpacked into a directory of their own.
std::vector<std::string> Unzip(const TempDir& dir, const std::string& archive) {
  const std::string out = dir / "unzipped";
  mkdir(out.c_str(), 0755);
  if (RunTool({"unzip", "-o", "-q", archive, "-d", out}, dir.path(), -1, kStepMs) != 0) return {"(unzip failed)"};
  return DirectoryEntries(out);
}

// ---------------------------------------------------------------------------
// One catalogue, whatever directory is current.

// Without a home directory the art directory holds everything; ".." is the
// directory above it. An upload runs in a transfer directory and an import
// in the directory typed: the entries still go into the one catalogue, a
// caller's file named like catalogued art is still a duplicate, and the log
// is beside the catalogue.
TEST(GalleryPaths, UploadAndImportWriteTheOneCatalogueOfTheHomeDirectory) {
  for (const HomeLine line : {HomeLine::kNone, HomeLine::kParent}) {
    SCOPED_TRACE(line == HomeLine::kNone ? "no home directory" : "home directory ..");
    Gallery gallery({NamedRecord("OLD.ANS")}, line);
    gallery.dir().Write("art/OLD.ANS", Art("OLD.ANS"));
    TempDir caller_dir;
    caller_dir.Write("CAT.ANS", Art("CAT.ANS"));
    caller_dir.Write("OLD.ANS", Art("a caller's OLD.ANS"));
    ASSERT_EQ(RunTool({"zip", "-q", "upload.zip", "CAT.ANS", "OLD.ANS"}, caller_dir.path(), -1, kStepMs), 0);
    TempDir import;
    import.Write("IMP.ANS", Art("IMP.ANS"));

    ProgramRun run;
    Caller caller(run);
    ASSERT_TRUE(gallery.Start(run));
    ASSERT_NO_FATAL_FAILURE(ReachMenu(run));
    ASSERT_NO_FATAL_FAILURE(UploadArchive(run, caller_dir.path(), "upload.zip"));
    ASSERT_NO_FATAL_FAILURE(AcceptOffer(run, caller, "CAT.ANS", kUploadOffer, "Uploaded cat"));
    // The catalogued name is not offered: back at the menu.
    ASSERT_TRUE(caller.WaitScreen([](const CallerScreen& s) {
      return s.Text(2, 20, sizeof kMenuMark - 1) == kMenuMark || s.Text(24, 1, 19) == "   Add this file?  ";
    }, kStepMs)) << Dump(caller.Screen());
    ASSERT_EQ(caller.Screen().Text(2, 20, sizeof kMenuMark - 1), kMenuMark) << "offered more:\n" << Dump(caller.Screen());

    size_t mark = run.output().size();
    ASSERT_TRUE(After(run, 0, kMenuMark, "s"));
    ASSERT_TRUE(run.WaitForBytesFrom(mark, kSysopMark, kStepMs)) << Dump(caller.Screen());
    mark = run.output().size();
    ASSERT_NO_FATAL_FAILURE(StartImport(run, import.path()));
    ASSERT_NO_FATAL_FAILURE(AcceptOffer(run, caller, "IMP.ANS", kImportOffer, "Imported"));
    ASSERT_NO_FATAL_FAILURE(EndImport(run, caller, mark));
    mark = run.output().size();
    ASSERT_TRUE(run.Send("q"));
    QuitFromTheMenu(run, mark);
    if (::testing::Test::HasFatalFailure()) return;

    const std::string catalogue = gallery.Catalogue();
    EXPECT_EQ(CatalogueNames(catalogue), (std::vector<std::string>{"OLD.ANS", "CAT.ANS", "IMP.ANS"}));
    EXPECT_EQ(catalogue.substr(0, 98), gallery.catalogue());
    EXPECT_EQ(gallery.dir().Read("art/OLD.ANS"), Art("OLD.ANS")) << "catalogued art was replaced";
    EXPECT_EQ(gallery.dir().Read("art/CAT.ANS"), Art("CAT.ANS"));
    EXPECT_EQ(gallery.dir().Read("art/IMP.ANS"), Art("IMP.ANS"));
    // No catalogue, lock or log anywhere but in the home directory.
    for (const char* name : {"Murantix.dat", "Murantix.lck", "murantix.log"}) {
      std::vector<std::string> places = FindNamed(gallery.dir().path(), name);
      for (const std::string& place : FindNamed(import.path(), name)) places.push_back(place);
      EXPECT_EQ(places, std::vector<std::string>{gallery.home() + "/" + name}) << name;
    }
    const std::string log = gallery.Log();
    EXPECT_NE(log.find("\r\n----------------------------------------\r\nAda Wexler 38400 \r\n"), std::string::npos)
        << Printable(log);
    EXPECT_NE(log.find("Files Uploaded :  NEWART.ZIP"), std::string::npos) << Printable(log);
    EXPECT_NE(log.find("\r\n               :  CAT.ANS"), std::string::npos) << Printable(log);
  }
}

// ---------------------------------------------------------------------------
// The sysop's symbolic links.

// Linked art, a dangling link and a link to a directory, tagged with plain
// art: the zip the caller receives over ZMODEM holds the linked file and the
// plain one; the two that cannot be copied are named on their rows and on
// the bottom line before the archive is made, and are neither counted nor
// logged as sent.
TEST(GalleryPaths, DownloadFollowsTheSysopsLinksAndNamesWhatItLeavesOut) {
  const std::vector<std::string> names = {"DIRLINK.ANS", "GONE.ANS", "LINKED.ANS", "REAL.ANS"};
  std::vector<HandRecord> records;
  for (const std::string& name : names) records.push_back(NamedRecord(name, 4));
  Gallery gallery(records, HomeLine::kAbsolute);
  ASSERT_NO_FATAL_FAILURE(gallery.LinkShared("LINKED.ANS", Art("the shared LINKED.ANS")));
  gallery.dir().Write("art/REAL.ANS", Art("REAL.ANS"));
  ASSERT_EQ(symlink((gallery.dir() / "shared/no-such-file").c_str(), (gallery.art() + "/GONE.ANS").c_str()), 0);
  ASSERT_EQ(symlink((gallery.dir() / "shared").c_str(), (gallery.art() + "/DIRLINK.ANS").c_str()), 0);
  const std::vector<std::string> art_before = DirectoryEntries(gallery.art());
  TempDir receive;

  ProgramRun run;
  Caller caller(run);
  ASSERT_TRUE(gallery.Start(run));
  ASSERT_NO_FATAL_FAILURE(ReachMenu(run));
  size_t mark = run.output().size();
  ASSERT_TRUE(After(run, 0, kMenuMark, "t"));
  ASSERT_TRUE(After(run, mark, "Space to tag files", "    q"));
  ASSERT_TRUE(After(run, mark, kMenuMark, "d"));
  ASSERT_TRUE(caller.WaitScreen([](const CallerScreen& s) {
    return s.Text(24, 1, 6) == "  2 fi" || s.Text(24, 1, 6) == "  None" || s.Text(6, 32, 7) == "1 pkzip";
  }, kStepMs)) << Dump(caller.Screen());
  const CallerScreen shown = caller.Screen();
  const std::string message = "  2 file(s) left out of the archive: they cannot be copied.  (hit any key)";
  EXPECT_EQ(shown.Text(24, 1, static_cast<int>(message.size())), message) << Dump(shown);
  EXPECT_EQ(shown.At(24, 3).attr, 0x47);
  for (int row : {9, 10}) {
    const std::string expected = LeftOutRow(names[static_cast<size_t>(row - 9)]);
    EXPECT_EQ(shown.Text(row, 7, static_cast<int>(expected.size())), expected) << Dump(shown);
    EXPECT_EQ(shown.At(row, 7).attr, 0x47);
  }
  EXPECT_EQ(shown.Text(11, 7, 10), "LINKED.ANS");
  EXPECT_EQ(shown.Text(12, 7, 8), "REAL.ANS");

  // Go on either way, so that the archive shows what it holds.
  mark = run.output().size();
  if (shown.Text(6, 32, 7) == "1 pkzip") {
    ASSERT_TRUE(run.Send("1"));
  } else {
    ASSERT_TRUE(run.Send(" "));
    ASSERT_TRUE(After(run, mark, "1 pkzip", "1"));
  }
  ASSERT_TRUE(After(run, mark, "Download archived ansi files (y/n)", "y"));
  ASSERT_TRUE(After(run, mark, "1 ZMODEM", "1"));
  ASSERT_TRUE(run.WaitForBytesFrom(mark, kZmodemSendStart, kStepMs))
      << Printable(run.output().substr(mark)) << "\nerrors: " << run.output(ProgramRun::kStderr);
  mark = run.output().size();
  EXPECT_EQ(run.RunOnCallerSide({"rz", "-b", "-q"}, receive.path(), kTransferMs), 0);
  ASSERT_TRUE(BackAtTheMenuAfterRz(run, mark)) << Printable(run.output().substr(mark));
  QuitFromTheMenu(run, mark);
  if (::testing::Test::HasFatalFailure()) return;

  ASSERT_EQ(DirectoryEntries(receive.path()), std::vector<std::string>{"ansi_dl.zip"});
  EXPECT_EQ(Unzip(receive, receive / "ansi_dl.zip"), (std::vector<std::string>{"LINKED.ANS", "REAL.ANS"}));
  EXPECT_EQ(receive.Read("unzipped/LINKED.ANS"), Art("the shared LINKED.ANS"));
  EXPECT_EQ(receive.Read("unzipped/REAL.ANS"), Art("REAL.ANS"));

  const std::string catalogue = gallery.Catalogue();
  ASSERT_EQ(catalogue.size(), gallery.catalogue().size());
  for (size_t i = 0; i < names.size(); ++i) {
    EXPECT_EQ(CatalogueDownloads(catalogue, i), i < 2 ? 4 : 5) << names[i];
  }
  const std::string log = gallery.Log();
  EXPECT_NE(log.find("Files downloaded\r\nLINKED.ANS\r\nREAL.ANS"), std::string::npos) << Printable(log);
  for (const std::string& name : {names[0], names[1]}) {
    EXPECT_NE(log.find("\r\nError copying " + name + " for download\r\n"), std::string::npos) << Printable(log);
    EXPECT_EQ(log.find(name, log.find("Files downloaded")), std::string::npos) << Printable(log);
  }
  // The links are as the sysop made them, the transfer directory is gone.
  EXPECT_EQ(DirectoryEntries(gallery.art()), art_before);
  EXPECT_TRUE(IsLink(gallery.art() + "/LINKED.ANS"));
  EXPECT_EQ(gallery.dir().Read("shared/LINKED.ANS"), Art("the shared LINKED.ANS"));
}

// Nothing tagged can be copied: the caller is told so, no archiver is
// offered, nothing is counted or logged as sent, and the transfer directory
// goes.
TEST(GalleryPaths, DownloadOfNothingThatCanBeCopiedSaysSoAndCleansUp) {
  Gallery gallery({NamedRecord("GONE.ANS", 2), NamedRecord("REAL.ANS")}, HomeLine::kAbsolute);
  ASSERT_EQ(symlink((gallery.dir() / "shared/no-such-file").c_str(), (gallery.art() + "/GONE.ANS").c_str()), 0);
  gallery.dir().Write("art/REAL.ANS", Art("REAL.ANS"));

  ProgramRun run;
  Caller caller(run);
  ASSERT_TRUE(gallery.Start(run));
  ASSERT_NO_FATAL_FAILURE(ReachMenu(run));
  size_t mark = run.output().size();
  ASSERT_TRUE(After(run, 0, kMenuMark, "t"));
  ASSERT_TRUE(After(run, mark, "Space to tag files", " q"));
  ASSERT_TRUE(After(run, mark, kMenuMark, "d"));
  ASSERT_TRUE(caller.WaitScreen([](const CallerScreen& s) {
    return s.Text(24, 1, 6) == "  None" || s.Text(6, 32, 7) == "1 pkzip";
  }, kStepMs)) << Dump(caller.Screen());
  EXPECT_EQ(caller.Screen().Text(24, 1, sizeof kNothingCopied - 1), kNothingCopied) << Dump(caller.Screen());
  EXPECT_EQ(caller.Screen().Text(9, 7, static_cast<int>(LeftOutRow("GONE.ANS").size())), LeftOutRow("GONE.ANS"));
  mark = run.output().size();
  ASSERT_TRUE(run.Send(" "));
  QuitFromTheMenu(run, mark);
  if (::testing::Test::HasFatalFailure()) return;

  EXPECT_EQ(caller.TextSince(0).find("1 pkzip"), std::string::npos);
  EXPECT_EQ(gallery.Catalogue(), gallery.catalogue());
  EXPECT_EQ(DirectoryEntries(gallery.art()), (std::vector<std::string>{"GONE.ANS", "REAL.ANS"}));
  const std::string log = gallery.Log();
  EXPECT_NE(log.find("\r\nError copying GONE.ANS for download\r\n"), std::string::npos) << Printable(log);
  EXPECT_EQ(log.find("Files downloaded"), std::string::npos) << Printable(log);
}

// The import offers the sysop's links: from another directory the linked
// file is copied in as a plain file; in the art directory the link is
// catalogued and stays a link. A dangling link is passed over and kept.
TEST(GalleryPaths, ImportOffersTheSysopsLinks) {
  Gallery gallery({NamedRecord("OLD.ANS")}, HomeLine::kAbsolute);
  gallery.dir().Write("art/OLD.ANS", Art("OLD.ANS"));
  ASSERT_NO_FATAL_FAILURE(gallery.LinkShared("SHARED.ANS", Art("the shared SHARED.ANS")));
  ASSERT_EQ(symlink((gallery.dir() / "shared/no-such-file").c_str(), (gallery.art() + "/GONE.ANS").c_str()), 0);
  TempDir import;
  import.Write("elsewhere", Art("the linked IMP.ANS"));
  ASSERT_EQ(symlink((import / "elsewhere").c_str(), (import / "IMP.ANS").c_str()), 0);

  ProgramRun run;
  Caller caller(run);
  ASSERT_TRUE(gallery.Start(run));
  ASSERT_NO_FATAL_FAILURE(ReachMenu(run));
  size_t mark = run.output().size();
  ASSERT_TRUE(After(run, 0, kMenuMark, "s"));
  ASSERT_TRUE(run.WaitForBytesFrom(mark, kSysopMark, kStepMs));
  mark = run.output().size();
  ASSERT_NO_FATAL_FAILURE(StartImport(run, import.path()));
  ASSERT_NO_FATAL_FAILURE(AcceptOffer(run, caller, "IMP.ANS", kImportOffer, "Imported through a link"));
  ASSERT_NO_FATAL_FAILURE(EndImport(run, caller, mark));
  mark = run.output().size();
  ASSERT_NO_FATAL_FAILURE(StartImport(run, ""));
  ASSERT_NO_FATAL_FAILURE(AcceptOffer(run, caller, "SHARED.ANS", kImportOffer, "Shared with another board"));
  ASSERT_NO_FATAL_FAILURE(EndImport(run, caller, mark));
  mark = run.output().size();
  ASSERT_TRUE(run.Send("q"));
  QuitFromTheMenu(run, mark);
  if (::testing::Test::HasFatalFailure()) return;

  const std::string catalogue = gallery.Catalogue();
  ASSERT_EQ(CatalogueNames(catalogue), (std::vector<std::string>{"OLD.ANS", "IMP.ANS", "SHARED.ANS"}));
  EXPECT_EQ(RecordSize(catalogue, 1), static_cast<int32_t>(Art("the linked IMP.ANS").size()));
  EXPECT_EQ(RecordSize(catalogue, 2), static_cast<int32_t>(Art("the shared SHARED.ANS").size()));
  EXPECT_TRUE(IsPlainFile(gallery.art() + "/IMP.ANS"));
  EXPECT_EQ(gallery.dir().Read("art/IMP.ANS"), Art("the linked IMP.ANS"));
  EXPECT_TRUE(IsLink(import / "IMP.ANS"));
  EXPECT_TRUE(IsLink(gallery.art() + "/SHARED.ANS"));
  EXPECT_EQ(gallery.dir().Read("shared/SHARED.ANS"), Art("the shared SHARED.ANS"));
  EXPECT_TRUE(IsLink(gallery.art() + "/GONE.ANS")) << "a dangling link is the sysop's to remove";
}

}  // namespace
