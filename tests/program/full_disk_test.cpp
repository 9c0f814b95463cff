// Whole sessions on a disk that runs full just before the door writes: the
// catalogue rewrite of an edit and of a deletion, the record an upload or an
// import appends, the copy of an upload or an import into the gallery, the
// copies of a download. Each fails for lack of space; afterwards the
// catalogue is as it was and loads, no half record is appended, the art
// files are as they were with nothing partial beside them, the failure was
// shown (and logged where the door logs it), a drop file the full disk kept
// from being written back is whole and told on standard error, and once
// there is space again the next session runs normally.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "support/fault_gallery.h"
#include "support/program_runner.h"
#include "support/scripted_session.h"
#include "support/catalogue_files.h"
#include "support/door_fixture.h"
#include "support/small_disk.h"

namespace {

using door_test::DiskFiller;
using door_test::Printable;
using door_test::SmallDiskRun;
using fault_test::FaultGallery;
using fault_test::ScriptStep;
using program_test::ProgramRun;

constexpr size_t kDiskBytes = 8 << 20;
constexpr size_t kBigArt = 64 * 1024;

constexpr char kRewriteFailed[] = "Unable to rewrite original file.  Murantix quits in disgust";
constexpr char kAppendFailed[] = "Error opening file MURANTIX.DAT.  Murantix quits in confusion!";
constexpr char kCopyFailed[] = "Sorry.  Unable to copy file into the gallery.  (hit any key)";
constexpr char kPackFailed[] = "Sorry.  Error with archiver - files not packed.  (hit any key)";
constexpr char kNothingCopied[] = "None of the tagged files can be copied.  Nothing to send.  (hit any key)";
constexpr char kImportOffer[] = "Add this file?   (Y)es  (N)o  (V)iew  (Q)uit  (D)elete";
constexpr char kImportEnd[] = "No ANSI files to import into Murantix!";

// Art big enough that copying it needs pages the full disk does not have.
std::string BigArt(const std::string& name) {
  std::string art = "\x1b[0;33m" + fault_test::ArtText(name) + "\r\n";
  while (art.size() < kBigArt) art += "\x1b[1;3" + std::to_string(art.size() % 8) + "m#";
  return art;
}

// A catalogue whose last page of the file system has less room than one
// record: the three gallery records and more, as many as fill one page.
void PageFullCatalogue(const FaultGallery& gallery) {
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  std::vector<door_test::HandRecord> records;
  for (const char* name : {"ART01.ANS", "ART02.ANS", "ART03.ANS"}) records.push_back(door_test::NamedRecord(name));
  while ((records.size() + 1) * 98 <= page) records.push_back(door_test::NamedRecord("F" + std::to_string(records.size()) + ".ANS"));
  gallery.dir().Write("Murantix.dat", door_test::HandCatalogue(records));
}

// An upload whose one art file is big.
void BigUpload(const FaultGallery& gallery) {
  gallery.dir().Write("send/CAT.ANS", BigArt("CAT.ANS"));
  unlink((gallery.dir() / "send/upload.zip").c_str());
  program_test::RunTool({"zip", "-q", "upload.zip", "CAT.ANS"}, gallery.dir() / "send", -1, kStepMs);
}

// A directory to import from, with one art file.
void ImportDirectory(const FaultGallery& gallery, bool big) {
  mkdir((gallery.dir() / "import").c_str(), 0755);
  gallery.dir().Write("import/NEW.ANS", big ? BigArt("NEW.ANS") : "\x1b[0;32m" + fault_test::ArtText("NEW.ANS"));
}

const std::vector<ScriptStep> kToMenu = {{"", "Rip  Ansi  Quit"}, {"a", fault_test::kMenuMark}};

std::vector<ScriptStep> Then(std::vector<ScriptStep> steps, const std::vector<ScriptStep>& more) {
  steps.insert(steps.end(), more.begin(), more.end());
  return steps;
}

std::vector<ScriptStep> UploadToDescription() {
  return Then(kToMenu, {{"u", "Enter name of file to upload: "},
                        {"NEWART.ZIP\r", "1 ZMODEM"},
                        {"1", "1 pkzip"},
                        {"1", "Add this file?"},
                        {"y", "Enter minimum baud rate"},
                        {"\r", "Empty description aborts the entry"}});
}

std::vector<ScriptStep> ImportToDescription(const FaultGallery& gallery) {
  return Then(kToMenu, {{"s", fault_test::kSysopMark},
                        {"a", " 1  Import from another directory "},
                        {"1", "Enter path to import from: "},
                        {gallery.dir() / "import" + "\r", kImportOffer},
                        {"y", "Enter minimum baud rate"},
                        {"\r", "Empty description aborts the entry"}});
}

struct Case {
  const char* name;
  std::function<void(const FaultGallery&)> setup;
  std::function<std::vector<ScriptStep>(const FaultGallery&)> before;  // up to the moment the disk fills
  std::vector<ScriptStep> after;  // from the keys that make the door write to its end
  const char* log_line;           // what the log ends with, or nullptr
  size_t room = 0;                // bytes left free once the disk is full
};

std::vector<Case> Cases() {
  const ScriptStep fatal_key{" ", ""};
  return {
      {"edit: the catalogue rewrite",
       nullptr,
       [](const FaultGallery&) {
         return Then(kToMenu, {{"t", fault_test::kPromptBar}, {"e", "", 9, 27}, {"1\r", "", 9, 39}});
       },
       {{"EDITED ONE\r", "", 9, 1}, {"\r", kRewriteFailed}, fatal_key},
       nullptr},
      {"delete: the catalogue rewrite",
       nullptr,
       [](const FaultGallery&) {
         return Then(kToMenu, {{"s", fault_test::kSysopMark},
                               {"d", "ERASE HELP SCREEN"},
                               {" ", fault_test::kPromptBar},
                               {"d", "", 0, 0, 10},
                               {" ", "", 0, 0, 11},
                               {"\r", "Delete this file?"}});
       },
       {{"y", kRewriteFailed}, fatal_key},
       nullptr},
      // The upload copies its file in before it appends the record: room
      // for the small copy, none for the record. The copy goes again.
      {"upload: the appended record",
       PageFullCatalogue,
       [](const FaultGallery&) { return UploadToDescription(); },
       {{"UPLOADED CAT\r", kAppendFailed}, fatal_key},
       nullptr,
       static_cast<size_t>(sysconf(_SC_PAGESIZE))},
      // The import too: the copy goes in, the record finds no room, and the
      // copy goes again.
      {"import: the appended record",
       [](const FaultGallery& g) {
         PageFullCatalogue(g);
         ImportDirectory(g, false);
       },
       ImportToDescription,
       {{"IMPORTED\r", kAppendFailed}, fatal_key},
       nullptr,
       static_cast<size_t>(sysconf(_SC_PAGESIZE))},
      {"upload: the copy into the gallery",
       BigUpload,
       [](const FaultGallery&) { return UploadToDescription(); },
       {{"UPLOADED CAT\r", kCopyFailed}, {" ", fault_test::kMenuMark}, {"q", ""}},
       "\r\nError copying CAT.ANS into the gallery"},
      {"import: the copy into the gallery",
       [](const FaultGallery& g) { ImportDirectory(g, true); },
       ImportToDescription,
       {{"IMPORTED\r", kCopyFailed}, {" ", kImportEnd}, {" ", fault_test::kSysopMark}, {"q", fault_test::kMenuMark},
        {"q", ""}},
       "\r\nError copying NEW.ANS into the gallery"},
      {"download: the copies into the transfer directory",
       [](const FaultGallery& g) { g.dir().Write("art/ART01.ANS", BigArt("ART01.ANS")); },
       [](const FaultGallery&) {
         return Then(kToMenu, {{"t", fault_test::kPromptBar}, {" ", "", 0, 0, 10}, {"\r", fault_test::kMenuMark}});
       },
       {{"d", kNothingCopied}, {" ", fault_test::kMenuMark}, {"q", ""}},
       "\r\nError copying ART01.ANS for download\r\n"},
      {"download: the archive",
       [](const FaultGallery& g) { g.dir().Write("art/ART01.ANS", BigArt("ART01.ANS")); },
       [](const FaultGallery&) {
         return Then(kToMenu, {{"t", fault_test::kPromptBar},
                               {" ", "", 0, 0, 10},
                               {"\r", fault_test::kMenuMark},
                               {"d", "1 pkzip"}});
       },
       {{"1", kPackFailed}, {" ", fault_test::kMenuMark}, {"q", ""}},
       "\r\nError running "},
  };
}

// The regular files of a directory and their contents; a subdirectory shows
// as a name with "/".
std::map<std::string, std::string> Files(const door_test::TempDir& dir, const std::string& sub) {
  std::map<std::string, std::string> files;
  for (const std::string& name : program_test::DirectoryEntries(dir / sub)) {
    struct stat st {};
    if (lstat((dir / (sub + "/" + name)).c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
      files[name] = dir.Read(sub + "/" + name);
    } else {
      files[name + "/"] = "";
    }
  }
  return files;
}

std::string Names(const std::map<std::string, std::string>& files) {
  std::string names;
  for (const auto& [name, content] : files) names += name + "(" + std::to_string(content.size()) + ") ";
  return names;
}

size_t LineCount(const std::string& text) {
  size_t lines = 0;
  for (char c : text) lines += c == '\n' ? 1 : 0;
  return lines;
}

void PlayCase(const Case& c) {
  FaultGallery gallery;
  fault_test::AddDeletionScreens(gallery);
  if (c.setup) c.setup(gallery);
  const std::string catalogue = gallery.dir().Read("Murantix.dat");
  const auto art = Files(gallery.dir(), "art");
  DiskFiller filler(gallery.dir() / "filler");
  {
    ProgramRun run;
    ASSERT_TRUE(gallery.Start(run));
    const auto up_to = fault_test::PlayScript(run, c.before(gallery), kStepMs);
    ASSERT_EQ(up_to.failure, "");
    ASSERT_TRUE(filler.Fill()) << "the disk did not fill";
    if (c.room != 0) filler.Free(c.room);
    const auto rest = fault_test::PlayScript(run, c.after, kStepMs);
    EXPECT_EQ(rest.failure, "") << "log: " << Printable(gallery.Log());
    ASSERT_TRUE(run.WaitForExit(kStepMs));
    const bool fatal = c.after.back().keys == " ";
    EXPECT_EQ(run.ExitCode(), fatal ? 1 : 0);
    // The disk may still be too full for the drop file at the end: it is
    // then left whole, and that is the one thing told on standard error.
    const std::string errors = run.output(ProgramRun::kStderr);
    if (!errors.empty()) {
      const std::string told = "Door kit: cannot write the drop file " + (gallery.dir() / "DOOR.SYS") + " back (" +
                               std::strerror(ENOSPC) + ")";
      EXPECT_EQ(errors.rfind(told, 0), 0u) << errors;
      EXPECT_EQ(LineCount(errors), 1u) << errors;
    }
  }

  EXPECT_EQ(Printable(gallery.dir().Read("Murantix.dat")), Printable(catalogue)) << "the catalogue changed";
  const auto art_after = Files(gallery.dir(), "art");
  EXPECT_EQ(Names(art_after), Names(art));
  EXPECT_TRUE(art_after == art) << "an art file changed";
  struct stat st {};
  EXPECT_NE(lstat((gallery.dir() / "Murantix.new").c_str(), &st), 0) << "a replacement catalogue was left";
  if (c.log_line != nullptr) {
    EXPECT_NE(gallery.Log().find(c.log_line), std::string::npos) << Printable(gallery.Log());
  }
  EXPECT_EQ(LineCount(gallery.dir().Read("DOOR.SYS")), 52u) << "the drop file was not written back whole";

  // Space again: the next session lists the catalogue and ends normally.
  filler.Remove();
  ProgramRun next;
  ASSERT_TRUE(gallery.Start(next));
  const auto listed = fault_test::PlayScript(
      next, Then(kToMenu, {{"t", fault_test::kPromptBar}, {"q", fault_test::kMenuMark}, {"q", ""}}), kStepMs);
  EXPECT_EQ(listed.failure, "");
  ASSERT_TRUE(next.WaitForExit(kStepMs));
  EXPECT_EQ(next.ExitCode(), 0);
}

TEST(FullDisk, EveryWriteThatRunsOutOfSpaceLosesNothing) {
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.name);
    std::string why;
    const SmallDiskRun result = door_test::RunOnSmallDisk(kDiskBytes, [&] { PlayCase(c); }, &why);
    if (result == SmallDiskRun::kUnavailable) GTEST_SKIP() << "no small file system can be made here: " << why;
    EXPECT_EQ(result, SmallDiskRun::kPassed) << c.name;
  }
}

}  // namespace
