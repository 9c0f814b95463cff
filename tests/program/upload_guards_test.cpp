// Whole runs of build/murantix for what an upload must never do to the
// gallery, with scripted callers, the shipped pkunzip wrapper over real
// unzip and archives made by real zip: replace art the art directory has,
// let two nodes both add one name, unpack a bomb past its bounds, catalogue
// a size the record cannot hold, or leave a transfer directory behind (one
// of a session killed outright goes with the next session's upload, one of a
// live session stays).
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "support/program_runner.h"
#include "support/program_steps.h"
#include "support/scripted_session.h"
#include "support/catalogue_files.h"
#include "support/door_fixture.h"

namespace {

using door_test::CatalogueDescription;
using door_test::CatalogueNames;
using door_test::HandCatalogue;
using door_test::NamedRecord;
using door_test::Printable;
using door_test::TempDir;
using fault_test::PlayScript;
using fault_test::ScriptStep;
using program_test::DirectoryEntries;
using program_test::kDescriptionHint;
using program_test::ProgramRun;

constexpr char kMenuMark[] = "GALLERY MAIN MENU";
constexpr char kOffer[] = "Add this file?   (Y)es  (N)o  (Q)uit";

// A gallery with OLD.ANS catalogued, the shipped archivers (or a directory
// of the test's own), and a stand-in protocol that "receives" the archive the
// caller names from send/. Three nodes, each with its own drop file; the
// callers are no sysops.
class UploadGallery {
 public:
  explicit UploadGallery(const std::string& keys = "", const std::string& archivers = "") {
    for (const char* sub : {"art", "send", "pack", "node1", "node2", "node3"}) mkdir((dir_ / sub).c_str(), 0755);
    dir_.Write("proto", "#!/bin/sh\n[ \"$3\" = rz ] && cp \"" + (dir_ / "send") + "/$4\" \"$4\"\nexit 0\n");
    chmod((dir_ / "proto").c_str(), 0755);
    const std::string tools = archivers.empty() ? program_test::ToolsDirectory(dir_.path()) : archivers;
    dir_.Write("Murantix.cfg", "SysopAccessLevel 100\r\n" + keys +
                                   "AnsiFileDirectory art\r\n"
                                   "MurantixHomeDirectory " + dir_.path() + "\r\n"
                                   "[ARCHIVES]\r\n"
                                   "pkzip " + tools + "\r\n"
                                   "[PROTOCOLS]\r\n"
                                   "ZMODEM " + (dir_ / "proto") + "\r\n");
    for (const char* node : {"node1", "node2", "node3"}) {
      dir_.Write(std::string(node) + "/DOOR.SYS", program_test::DoorSys("38400", "50"));
    }
    dir_.Write("Murantix.ANS", std::string("\x1b[2;20H") + kMenuMark);
    dir_.Write("ansiinfo.ANS", "\x1b[3;5HArt information");
    dir_.Write("Murantix.dat", HandCatalogue({NamedRecord("OLD.ANS")}));
    dir_.Write("art/OLD.ANS", "OLD ART");
  }

  const TempDir& dir() const { return dir_; }
  std::string art() const { return dir_ / "art"; }
  std::string Log() const { return dir_.Read("murantix.log"); }
  std::vector<std::string> Catalogue() const { return CatalogueNames(dir_.Read("Murantix.dat")); }

  bool Start(ProgramRun& run, int node = 1) {
    const std::string drop = dir_ / ("node" + std::to_string(node) + "/DOOR.SYS");
    return program_test::StartOnStdio(run, program_test::Transport::kSocketPair, dir_.path(), {"--stdio", drop});
  }

  // send/zip made by zip from files (name, content) written to pack/.
  bool Zip(const std::string& zip, const std::vector<std::pair<std::string, std::string>>& files) const {
    std::vector<std::string> argv = {"zip", "-q", "-9", dir_ / ("send/" + zip)};
    for (const auto& [name, content] : files) {
      dir_.Write("pack/" + name, content);
      argv.push_back(name);
    }
    return program_test::RunTool(argv, dir_ / "pack", -1, kStepMs) == 0;
  }

  // Transfer directories in the art directory.
  std::vector<std::string> TransferDirectories() const {
    std::vector<std::string> left;
    for (const std::string& name : DirectoryEntries(art())) {
      if (name.rfind("TMP", 0) == 0) left.push_back(name);
    }
    return left;
  }

 private:
  TempDir dir_;
};

// From the terminal question to the first offer of the upload of zip.
std::vector<ScriptStep> ToFirstOffer(const std::string& zip, const std::string& after_unpack = kOffer) {
  return {{"", "Rip  Ansi  Quit"}, {"a", kMenuMark},      {"u", "Enter name of file to upload: "},
          {zip + "\r", "1 ZMODEM"}, {"1", "1 pkzip"}, {"1", after_unpack}};
}

// Accepting the offer: speed none, the description typed up to its Enter.
std::vector<ScriptStep> ToDescription() { return {{"y", "Enter minimum baud rate"}, {"\r", kDescriptionHint}}; }

std::vector<ScriptStep> Then(std::vector<ScriptStep> steps, const std::vector<ScriptStep>& more) {
  steps.insert(steps.end(), more.begin(), more.end());
  return steps;
}

void ExpectPlayed(ProgramRun& run, const std::vector<ScriptStep>& steps, const UploadGallery& gallery) {
  const fault_test::ScriptResult result = PlayScript(run, steps, kStepMs);
  EXPECT_EQ(result.failure, "") << "log: " << Printable(gallery.Log());
}

void ExpectQuitNormally(ProgramRun& run) {
  ASSERT_TRUE(run.WaitForExit(kStepMs));
  EXPECT_EQ(run.ExitCode(), 0) << run.output(ProgramRun::kStderr);
}

// The name on the offer's row.
std::string Offered(const ProgramRun& run) { return program_test::ScreenOf(run.output()).Text(9, 7, 12); }

size_t Count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// Processes whose working directory lies in path (or did, before it went).
std::vector<std::string> ProcessesWorkingIn(const std::string& path) {
  std::vector<std::string> found;
  DIR* proc = opendir("/proc");
  if (proc == nullptr) return found;
  while (const dirent* entry = readdir(proc)) {
    if (entry->d_name[0] < '0' || entry->d_name[0] > '9') continue;
    char target[4096];
    const std::string link = std::string("/proc/") + entry->d_name + "/cwd";
    const ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
    if (n <= 0) continue;
    if (std::string(target, static_cast<size_t>(n)).rfind(path, 0) == 0) found.emplace_back(entry->d_name);
  }
  closedir(proc);
  return found;
}

// ---------------------------------------------------------------------------

// Art in the art directory that the catalogue does not name (a piece the
// sysop has not imported yet) and art whose name differs only in case are
// never offered, never replaced: the caller's files are deleted unseen and
// only logged, as catalogued duplicates are.
TEST(UploadGuards, ArtTheGalleryHasIsNeverReplaced) {
  UploadGallery gallery;
  gallery.dir().Write("art/SECRET.ANS", "THE SYSOP'S OWN");
  gallery.dir().Write("art/Shared.Ans", "SHARED GALLERY ART");
  ASSERT_TRUE(gallery.Zip("UP.ZIP", {{"NEW.ANS", "\x1b[0;32mNEW ART"},
                                     {"SECRET.ANS", "THE CALLER'S"},
                                     {"SHARED.ANS", "THE CALLER'S"},
                                     {"NOTES", "notes"}}));
  ProgramRun run;
  ASSERT_TRUE(gallery.Start(run));
  ExpectPlayed(run, ToFirstOffer("UP.ZIP"), gallery);
  EXPECT_EQ(Offered(run), "NEW.ANS     ");
  const size_t mark = run.output().size();
  ExpectPlayed(run, Then(ToDescription(), {{"New art\r", kMenuMark}, {"q", ""}}), gallery);
  ExpectQuitNormally(run);

  EXPECT_EQ(Count(fault_test::PlainTextSince(run, mark), kOffer), 0u) << "a taken name was offered";
  EXPECT_EQ(gallery.Catalogue(), (std::vector<std::string>{"OLD.ANS", "NEW.ANS"}));
  EXPECT_EQ(gallery.dir().Read("art/SECRET.ANS"), "THE SYSOP'S OWN");
  EXPECT_EQ(gallery.dir().Read("art/Shared.Ans"), "SHARED GALLERY ART");
  EXPECT_EQ(DirectoryEntries(gallery.art()),
            (std::vector<std::string>{"NEW.ANS", "OLD.ANS", "SECRET.ANS", "Shared.Ans"}));
  const std::string log = gallery.Log();
  EXPECT_NE(log.find("Files Uploaded :  UP.ZIP\r\nNEW.ANS\r\n               :  NEW.ANS\r\nSECRET.ANS\r\nSHARED.ANS"),
            std::string::npos)
      << Printable(log);
}

// Two callers upload SAME.ANS at once. The second to describe it is refused
// in one line once the first has added it; the first's entry and picture
// stay as they are.
TEST(UploadGuards, TwoNodesNeverBothAddOneName) {
  UploadGallery gallery;
  ASSERT_TRUE(gallery.Zip("A.ZIP", {{"SAME.ANS", "\x1b[0;31mPICTURE FROM NODE ONE"}}));
  ASSERT_TRUE(gallery.Zip("B.ZIP", {{"SAME.ANS", "\x1b[0;34mPICTURE FROM NODE TWO"}}));
  ProgramRun first, second;
  ASSERT_TRUE(gallery.Start(first, 1));
  ASSERT_TRUE(gallery.Start(second, 2));
  // Node one gets as far as the description and waits there.
  ExpectPlayed(first, Then(ToFirstOffer("A.ZIP"), ToDescription()), gallery);
  // Node two adds the same name meanwhile.
  ExpectPlayed(second, Then(Then(ToFirstOffer("B.ZIP"), ToDescription()), {{"FROM NODE TWO\r", kMenuMark}, {"q", ""}}),
               gallery);
  ExpectQuitNormally(second);
  // Node one finishes its description: refused.
  ExpectPlayed(first,
               {{"FROM NODE ONE\r", "Sorry.  SAME.ANS is in the gallery already - not added.  (hit any key)"},
                {" ", kMenuMark},
                {"q", ""}},
               gallery);
  ExpectQuitNormally(first);

  const std::string catalogue = gallery.dir().Read("Murantix.dat");
  EXPECT_EQ(CatalogueNames(catalogue), (std::vector<std::string>{"OLD.ANS", "SAME.ANS"}));
  EXPECT_EQ(CatalogueDescription(catalogue, 1), "FROM NODE TWO");
  EXPECT_EQ(gallery.dir().Read("art/SAME.ANS"), "\x1b[0;34mPICTURE FROM NODE TWO");
  EXPECT_TRUE(gallery.TransferDirectories().empty());
  const std::string log = gallery.Log();
  EXPECT_EQ(Count(log, "\r\n               :  SAME.ANS"), 1u) << Printable(log);
  EXPECT_EQ(Count(log, "\r\nFile SAME.ANS was added to the gallery meanwhile.  SAME.ANS not added!"), 1u)
      << Printable(log);
}

// A zip bomb (256 MB of zeros in a zip of a few hundred kilobytes) and an
// archive of 1500 files, against MaximumUploadSize 1000 (1 MB): the archiver
// is stopped while it unpacks, the caller told in one line, the log says
// so, nothing is offered and nothing of it stays.
TEST(UploadGuards, AnUnpackPastItsBoundsIsStopped) {
  struct Case {
    const char* what;
    std::function<bool(const UploadGallery&)> make;
    std::string message;
    std::string log;
  } cases[] = {
      {"zip bomb",
       [](const UploadGallery& g) {
         const std::string zeros = g.dir() / "pack/ZERO.ANS";
         if (program_test::RunTool({"truncate", "-s", "256M", zeros}, g.dir().path(), -1, kStepMs) != 0) return false;
         return program_test::RunTool({"zip", "-q", "-9", g.dir() / "send/UP.ZIP", "ZERO.ANS"}, g.dir() / "pack", -1,
                                      kStepMs) == 0;
       },
       "Sorry.  Upload unpacks to more than 1000 kb - not taken.  (hit any key)",
       "\r\nUpload UP.ZIP stopped: it unpacks to more than 1000 kb\r\n"},
      {"1500 files",
       [](const UploadGallery& g) {
         std::vector<std::pair<std::string, std::string>> files;
         for (int i = 0; i < 1500; ++i) {
           char name[16];
           std::snprintf(name, sizeof name, "F%04d.ANS", i);
           files.emplace_back(name, "");
         }
         return g.Zip("UP.ZIP", files);
       },
       "Sorry.  Upload holds more than 1000 files - not taken.  (hit any key)",
       "\r\nUpload UP.ZIP stopped: it holds more than 1000 files\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    UploadGallery gallery("MaximumUploadSize 1000\r\n");
    ASSERT_TRUE(c.make(gallery));
    struct stat zip {};
    ASSERT_EQ(stat((gallery.dir() / "send/UP.ZIP").c_str(), &zip), 0);
    ProgramRun run;
    ASSERT_TRUE(gallery.Start(run));
    const auto played = PlayScript(run, ToFirstOffer("UP.ZIP", c.message), kStepMs);
    EXPECT_EQ(played.failure, "") << "log: " << Printable(gallery.Log());
    const std::string transfer = gallery.art() + "/TMP1.$$$";
    EXPECT_EQ(ProcessesWorkingIn(transfer), std::vector<std::string>{}) << "the archiver outlived the stop";
    EXPECT_TRUE(gallery.TransferDirectories().empty());
    ExpectPlayed(run, {{" ", kMenuMark}, {"q", ""}}, gallery);
    ExpectQuitNormally(run);
    EXPECT_EQ(Count(fault_test::PlainTextSince(run, 0), kOffer), 0u);
    EXPECT_EQ(gallery.Catalogue(), std::vector<std::string>{"OLD.ANS"});
    EXPECT_EQ(DirectoryEntries(gallery.art()), std::vector<std::string>{"OLD.ANS"});
    const std::string log = gallery.Log();
    EXPECT_NE(log.find(c.log), std::string::npos) << Printable(log);
    if (played.failure.empty() && !played.step_ms.empty()) {
      std::printf("[ figures  ] %s: archive %lld bytes, stopped and cleared %.0f ms after the archiver was chosen\n",
                  c.what, static_cast<long long>(zip.st_size), played.step_ms.back());
    }
  }
}

// A file larger than the record's 32-bit size field holds (4 GiB and 5
// bytes, sparse, made by an archiver of the test's own) is deleted unseen;
// the small one beside it is offered.
TEST(UploadGuards, AFileTooBigForTheRecordIsNeverCatalogued) {
  TempDir tools;
  tools.Write("pkunzip", "#!/bin/sh\ntruncate -s 4294967301 BIG.ANS && printf small > SMALL.ANS\n");
  chmod((tools / "pkunzip").c_str(), 0755);
  UploadGallery gallery("MaximumUploadSize 5000000\r\n", tools.path());
  gallery.dir().Write("send/UP.ZIP", "PK");
  ProgramRun run;
  ASSERT_TRUE(gallery.Start(run));
  ExpectPlayed(run, ToFirstOffer("UP.ZIP"), gallery);
  const std::string offered = Offered(run);
  EXPECT_EQ(offered, "SMALL.ANS   ");
  ExpectPlayed(run, {{"n", kMenuMark}, {"q", ""}}, gallery);
  ExpectQuitNormally(run);
  EXPECT_EQ(gallery.Catalogue(), std::vector<std::string>{"OLD.ANS"});
  EXPECT_TRUE(gallery.TransferDirectories().empty());
  const std::string log = gallery.Log();
  EXPECT_NE(log.find("\r\nBIG.ANS\r\nFile BIG.ANS is too big for the catalogue.  BIG.ANS deleted!\r\nSMALL.ANS"),
            std::string::npos)
      << Printable(log);
}

// A session killed outright (SIGKILL to it and its children) in the middle
// of an upload leaves its transfer directory; the next session that makes
// one removes it, and leaves alone the one a live session on another node
// is using, which then finishes its upload.
TEST(UploadGuards, ADirectoryLeftByAKilledSessionGoesAndALiveOneStays) {
  UploadGallery gallery;
  ASSERT_TRUE(gallery.Zip("LIVE.ZIP", {{"LIVE.ANS", "\x1b[0;33mLIVE ART"}, {"NOTES", "notes"}}));
  ASSERT_TRUE(gallery.Zip("DEAD.ZIP", {{"DEAD.ANS", "\x1b[0;35mDEAD ART"}}));
  ASSERT_TRUE(gallery.Zip("NEXT.ZIP", {{"NEXT.ANS", "\x1b[0;36mNEXT ART"}}));
  ProgramRun live, killed, next;
  ASSERT_TRUE(gallery.Start(live, 1));
  ExpectPlayed(live, ToFirstOffer("LIVE.ZIP"), gallery);
  ASSERT_TRUE(gallery.Start(killed, 2));
  ExpectPlayed(killed, ToFirstOffer("DEAD.ZIP"), gallery);
  killed.KillGroup();
  EXPECT_EQ(gallery.TransferDirectories(), (std::vector<std::string>{"TMP1.$$$", "TMP2.$$$"}));

  ASSERT_TRUE(gallery.Start(next, 3));
  ExpectPlayed(next, ToFirstOffer("NEXT.ZIP"), gallery);
  // The killed session's name is free again: the next session has it now.
  EXPECT_EQ(gallery.TransferDirectories(), (std::vector<std::string>{"TMP1.$$$", "TMP2.$$$"}));
  EXPECT_EQ(DirectoryEntries(gallery.art() + "/TMP1.$$$"), (std::vector<std::string>{"LIVE.ANS", "NOTES"}));
  EXPECT_EQ(DirectoryEntries(gallery.art() + "/TMP2.$$$"), std::vector<std::string>{"NEXT.ANS"});
  ExpectPlayed(next, {{"q", kMenuMark}, {"q", ""}}, gallery);
  ExpectQuitNormally(next);

  ExpectPlayed(live, Then(ToDescription(), {{"Live art\r", kMenuMark}, {"q", ""}}), gallery);
  ExpectQuitNormally(live);
  EXPECT_EQ(gallery.Catalogue(), (std::vector<std::string>{"OLD.ANS", "LIVE.ANS"}));
  EXPECT_EQ(gallery.dir().Read("art/LIVE.ANS"), "\x1b[0;33mLIVE ART");
  EXPECT_TRUE(gallery.TransferDirectories().empty());
  const std::string log = gallery.Log();
  EXPECT_EQ(Count(log, "\r\nRemoved transfer directory TMP2.$$$ left by an ended session"), 1u) << Printable(log);
  EXPECT_EQ(log.find("TMP1.$$$"), std::string::npos) << Printable(log);
}

}  // namespace
