// Whole runs of build/murantix for the ways art enters and leaves the
// gallery: a remote caller uploading a zip over ZMODEM (lrzsz's sz run by the
// test on the caller's side, the shipped pkunzip wrapper and mx-protocol on
// the door's), an archive built to escape or run things, and a sysop
// importing art and deleting entries from the sysop menu.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <ctime>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/file_checks.h"
#include "support/program_runner.h"
#include "support/program_steps.h"
#include "support/catalogue_files.h"
#include "support/door_fixture.h"
#include "support/caller_screen.h"

namespace {

using door_test::Exists;
using door_test::CallerScreen;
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
using program_test::DoorSys;
using program_test::Dump;
using program_test::kDescriptionHint;
using program_test::kSpeedPrompt;
using program_test::Offers;
using program_test::ProgramRun;
using program_test::QuitFromTheMenu;
using program_test::ReachMenu;
using program_test::RunTool;
using program_test::StartOnStdio;
using program_test::Transport;

constexpr int kTransferMs = 60000;

constexpr char kMenuMark[] = "GALLERY MAIN MENU";
constexpr char kSysopMark[] = "SYSOP MENU SCREEN";
constexpr char kEraseMark[] = "ERASE HELP SCREEN";
constexpr char kHeaderMark[] = "DELETION HEADER";
constexpr char kZmodemReceiveStart[] = "**\x18" "B01";  // ZRINIT: rz is ready
constexpr char kUploadOffer[] = "   Add this file?   (Y)es  (N)o  (Q)uit";
constexpr char kImportOffer[] = "   Add this file?   (Y)es  (N)o  (V)iew  (Q)uit  (D)elete   ";
constexpr char kImportEnd[] = "        No ANSI files to import into Murantix!       (hit any key)     ";
constexpr char kDeleteQuestion[] = "    Delete this file?  Y=from database   N=no   B=database AND disk";
constexpr char kPromptBar[] = "    Space to tag files   U=up   D=down   Enter=Continue    Q=quit    ";

std::string ArtText(const std::string& name) { return "PICTURE CALLED " + name; }

// Drawn art: colours, cursor moves, DOS line ends, high bytes, a SAUCE-like
// tail after Ctrl-Z, so a copy that is not byte for byte shows.
std::string DrawnArt(const std::string& name) {
  std::string art = "\x1b[0;1;36m\x1b[5;10H" + ArtText(name) + "\r\n\x1b[33m";
  for (int c = 128; c < 256; ++c) art += static_cast<char>(c);
  art += "\r\n\x1b[0m\x1a" "SAUCE00 tail \x1b[1p after the end";
  return art;
}

// The fields of a 98-byte record.
struct Fields {
  int32_t size = 0;
  std::string name;
  uint32_t added = 0;
  std::string uploader, description;
  int16_t downloads = 0;
  uint16_t minBaud = 0;
};

uint32_t Little(const std::string& bytes, size_t at, int width) {
  uint32_t value = 0;
  for (int i = width - 1; i >= 0; --i) value = value << 8 | static_cast<uint8_t>(bytes[at + static_cast<size_t>(i)]);
  return value;
}

std::string FieldText(const std::string& record, size_t at, size_t width) {
  const std::string field = record.substr(at, width);
  return field.substr(0, field.find('\0'));
}

Fields RecordFields(const std::string& catalogue, size_t i) {
  const std::string r = catalogue.substr(i * 98, 98);
  Fields f;
  f.size = static_cast<int32_t>(Little(r, 0, 4));
  f.name = FieldText(r, 4, 13);
  f.added = Little(r, 17, 4);
  f.uploader = FieldText(r, 21, 33);
  f.description = FieldText(r, 54, 40);
  f.downloads = static_cast<int16_t>(Little(r, 94, 2));
  f.minBaud = static_cast<uint16_t>(Little(r, 96, 2));
  return f;
}

// ftAdded of a moment: hour, minute, year modulo 128, month, day.
uint32_t PackedAdded(std::time_t t) {
  std::tm tm{};
  localtime_r(&t, &tm);
  return static_cast<uint32_t>(tm.tm_hour) | static_cast<uint32_t>(tm.tm_min) << 5 |
         static_cast<uint32_t>((tm.tm_year + 1900) % 128) << 11 | static_cast<uint32_t>(tm.tm_mon + 1) << 18 |
         static_cast<uint32_t>(tm.tm_mday) << 22;
}

void ExpectAddedRecord(const std::string& catalogue, size_t i, const std::string& name, size_t size,
                       uint16_t speed, const std::string& description, std::time_t from, std::time_t to) {
  ASSERT_GE(catalogue.size(), (i + 1) * 98);
  const Fields f = RecordFields(catalogue, i);
  EXPECT_EQ(f.size, static_cast<int32_t>(size)) << name;
  EXPECT_EQ(f.name, name);
  EXPECT_EQ(f.uploader, "Ada Wexler") << name;
  EXPECT_EQ(f.description, description) << name;
  EXPECT_EQ(f.downloads, 0) << name;
  EXPECT_EQ(f.minBaud, speed) << name;
  EXPECT_TRUE(f.added == PackedAdded(from) || f.added == PackedAdded(to)) << name << ": " << std::hex << f.added;
}

// One entry of a zip the test builds: a file, or a symbolic link to target.
struct ZipEntry {
  std::string name;
  std::string content;  // the link's target for a link
  bool link = false;
};

// Builds a zip with python's zipfile, so that names and link entries are
// stored exactly as given (no archiver of ours in between).
bool MakeZip(const TempDir& dir, const std::string& zip, const std::vector<ZipEntry>& entries) {
  static const char kScript[] =
      "import sys, zipfile\n"
      "z = zipfile.ZipFile(sys.argv[1], 'w')\n"
      "a = sys.argv[2:]\n"
      "for i in range(0, len(a), 3):\n"
      "    name, path, link = a[i:i + 3]\n"
      "    info = zipfile.ZipInfo(name, (2024, 3, 1, 12, 0, 0))\n"
      "    info.create_system = 3\n"
      "    info.external_attr = (0o120777 if link == '1' else 0o100644) << 16\n"
      "    info.compress_type = zipfile.ZIP_DEFLATED\n"
      "    z.writestr(info, open(path, 'rb').read())\n"
      "z.close()\n";
  mkdir((dir / "zipping").c_str(), 0755);
  std::vector<std::string> argv = {"python3", "-c", kScript, zip};
  for (size_t i = 0; i < entries.size(); ++i) {
    const std::string part = "zipping/" + std::to_string(i);
    dir.Write(part, entries[i].content);
    argv.insert(argv.end(), {entries[i].name, dir / part, entries[i].link ? "1" : "0"});
  }
  return RunTool(argv, dir.path(), -1, kStepMs) == 0;
}

// A gallery in a temporary directory (its path holds no full stop, so the
// screen-file names without extension find their variants): configuration
// with the shipped tools, screen files with a line each to wait for, an art
// directory and a catalogue.
class Gallery {
 public:
  Gallery(const std::vector<HandRecord>& records, const std::string& security) {
    const std::string tools = program_test::ToolsDirectory(dir_.path());
    mkdir((dir_ / "art").c_str(), 0755);
    dir_.Write("Murantix.cfg",
               "SysopAccessLevel 100\r\n"
               "AnsiFileDirectory art\r\n"
               "MurantixHomeDirectory " + dir_.path() + "\r\n"
               "[ARCHIVES]\r\n"
               "pkzip " + tools + "\r\n"
               "[PROTOCOLS]\r\n"
               "ZMODEM " + tools + "/mx-protocol\r\n");
    dir_.Write("DOOR.SYS", DoorSys("38400", security));
    dir_.Write("Murantix.ANS", std::string("\x1b[2;20H") + kMenuMark);
    dir_.Write("ansiinfo.ANS", "\x1b[3;5HArt information");
    dir_.Write("mxansisy.ANS", std::string("\x1b[2;20H") + kSysopMark + " (A)dd (D)elete (Q)uit");
    dir_.Write("mx_erase.ANS", std::string("\x1b[2;20H") + kEraseMark);
    dir_.Write("mxheader.ANS", std::string("\x1b[2;20H") + kHeaderMark);
    catalogue_ = HandCatalogue(records);
    dir_.Write("Murantix.dat", catalogue_);
    for (const HandRecord& r : records) dir_.Write("art/" + r.fileName, DrawnArt(r.fileName));
  }

  const TempDir& dir() const { return dir_; }
  const std::string& catalogue() const { return catalogue_; }
  std::string Catalogue() const { return dir_.Read("Murantix.dat"); }
  std::string Log() const { return dir_.Read("murantix.log"); }
  std::string art() const { return dir_ / "art"; }

  bool Start(ProgramRun& run) {
    return StartOnStdio(run, Transport::kSocketPair, dir_.path(), {"--stdio", dir_ / "DOOR.SYS"});
  }

 private:
  TempDir dir_;
  std::string catalogue_;
};

void DeclineOffer(ProgramRun& run, Caller& caller, const std::string& name, const std::string& question) {
  ASSERT_TRUE(caller.WaitScreen([&](const CallerScreen& s) { return Offers(s, name, question); }, kStepMs))
      << name << "\n" << Dump(caller.Screen()) << run.output(ProgramRun::kStderr);
  ASSERT_TRUE(run.Send("n"));
}

size_t Count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// ---------------------------------------------------------------------------
// Upload over ZMODEM.

// From the main menu to the end of the transfer: U, the archive's name,
// protocol 1; once rz is ready, sz sends the zip from the caller's side;
// then archiver 1. Leaves the offset where the screening's output begins.
void UploadArchive(ProgramRun& run, const std::string& send_dir, const std::string& zip, size_t* screening) {
  ASSERT_TRUE(run.Send("u"));
  size_t mark = run.output().size();
  ASSERT_TRUE(After(run, 0, "Enter name of file to upload: ", "NEWART.ZIP\r"));
  ASSERT_TRUE(After(run, mark, "1 ZMODEM", "1"));
  ASSERT_TRUE(run.WaitForBytesFrom(mark, kZmodemReceiveStart, kStepMs))
      << Printable(run.output().substr(mark)) << "\nerrors: " << run.output(ProgramRun::kStderr);
  mark = run.output().size();
  // The line belongs to sz until it is done.
  ASSERT_EQ(run.RunOnCallerSide({"sz", "-b", "-q", zip}, send_dir, kTransferMs), 0)
      << "errors: " << run.output(ProgramRun::kStderr);
  ASSERT_TRUE(After(run, mark, "1 pkzip", "1"));
  *screening = run.output().size();
}

TEST(UploadSysop, CallerUploadsAZipOverZmodem) {
  Gallery gallery({NamedRecord("OLD.ANS")}, "50");
  TempDir caller_dir;
  const std::string cat = DrawnArt("CAT.ANS");
  const std::string bomb = "\x1b[2J\x1b[0;1;31mBOOM\x1b[65;81p\r\n";
  ASSERT_TRUE(MakeZip(caller_dir, caller_dir / "upload.zip",
                      {{"CAT.ANS", cat}, {"DOG.RIP", DrawnArt("DOG.RIP")}, {"README.TXT", "read me\r\n"},
                       {"NOTES", "notes\r\n"}, {"BOMB.ANS", bomb}}));

  ProgramRun run;
  Caller caller(run);
  ASSERT_TRUE(gallery.Start(run));
  ASSERT_NO_FATAL_FAILURE(ReachMenu(run));
  const std::time_t started = std::time(nullptr);
  size_t screening = 0;
  ASSERT_NO_FATAL_FAILURE(UploadArchive(run, caller_dir.path(), "upload.zip", &screening));
  ASSERT_NO_FATAL_FAILURE(AcceptOffer(run, caller, "CAT.ANS", kUploadOffer, "9600", "A cat asleep on the mat"));
  ASSERT_NO_FATAL_FAILURE(DeclineOffer(run, caller, "DOG.RIP", kUploadOffer));
  QuitFromTheMenu(run, run.output().size());
  if (::testing::Test::HasFatalFailure()) return;
  const std::time_t ended = std::time(nullptr);

  // Two offers, CAT.ANS and DOG.RIP; the bomb and the text never shown.
  const std::string shown = caller.TextSince(screening);
  EXPECT_EQ(Count(shown, kUploadOffer), 2u);
  EXPECT_EQ(shown.find("BOMB.ANS"), std::string::npos);
  EXPECT_EQ(shown.find("README.TXT"), std::string::npos);

  const std::string catalogue = gallery.Catalogue();
  ASSERT_EQ(catalogue.size(), 2u * 98);
  EXPECT_EQ(catalogue.substr(0, 98), gallery.catalogue());
  ExpectAddedRecord(catalogue, 1, "CAT.ANS", cat.size(), 9600, "A cat asleep on the mat", started, ended);

  // The file without an extension goes with the transfer directory.
  EXPECT_EQ(DirectoryEntries(gallery.art()), (std::vector<std::string>{"CAT.ANS", "OLD.ANS"}));
  EXPECT_EQ(gallery.dir().Read("art/CAT.ANS"), cat);

  const std::string log = gallery.Log();
  const std::string expected =
      "Files Uploaded :  NEWART.ZIP"
      "\r\nBOMB.ANS"
      "\r\nFile BOMB.ANS had an ansi key redefinition.  BOMB.ANS deleted!"
      "\r\nCAT.ANS"
      "\r\n               :  CAT.ANS"
      "\r\nDOG.RIP";
  const size_t at = log.find("Files Uploaded");
  ASSERT_NE(at, std::string::npos) << Printable(log);
  EXPECT_EQ(log.substr(at), expected) << Printable(log);
  EXPECT_EQ(log.find("Error"), std::string::npos) << Printable(log);
}

// An archive built to escape: a link named like art, a name that climbs out
// of the directory, names a shell would take for commands. Nothing reaches
// the art directory, nothing runs, nothing is made outside the transfer
// directory; the climbing name comes out flattened and is offered as a
// plain file, and turned down.
TEST(UploadSysop, HostileArchiveNeitherEscapesNorRunsAnything) {
  Gallery gallery({NamedRecord("OLD.ANS")}, "50");
  TempDir caller_dir;
  const std::string marker = "PWNED";
  ASSERT_TRUE(MakeZip(caller_dir, caller_dir / "upload.zip",
                      {{"LINK.ANS", "/etc/passwd", true},
                       {"../EVIL.ANS", DrawnArt("EVIL.ANS")},
                       {"a;b.ANS", DrawnArt("a;b.ANS")},
                       {"$(touch " + marker + ").ANS", "x"},
                       {"`touch " + marker + "`.RIP", "x"},
                       {"x;touch " + marker, "x"}}));
  const std::string passwd_before = ReadFile("/etc/passwd");
  const std::vector<std::string> home_before = DirectoryEntries(gallery.dir().path());

  ProgramRun run;
  Caller caller(run);
  ASSERT_TRUE(gallery.Start(run));
  ASSERT_NO_FATAL_FAILURE(ReachMenu(run));
  size_t screening = 0;
  ASSERT_NO_FATAL_FAILURE(UploadArchive(run, caller_dir.path(), "upload.zip", &screening));
  ASSERT_NO_FATAL_FAILURE(DeclineOffer(run, caller, "EVIL.ANS", kUploadOffer));
  QuitFromTheMenu(run, run.output().size());
  if (::testing::Test::HasFatalFailure()) return;

  const std::string shown = caller.TextSince(screening);
  EXPECT_EQ(Count(shown, kUploadOffer), 1u) << "only the flattened EVIL.ANS is offered";
  EXPECT_EQ(shown.find("LINK.ANS"), std::string::npos);
  EXPECT_EQ(gallery.Catalogue(), gallery.catalogue());
  // The name without a full stop goes with the transfer directory.
  EXPECT_EQ(DirectoryEntries(gallery.art()), std::vector<std::string>{"OLD.ANS"});
  std::vector<std::string> home_after = DirectoryEntries(gallery.dir().path());
  std::erase(home_after, "murantix.log");
  std::erase(home_after, "Murantix.lck");  // the catalogue's lock file
  EXPECT_EQ(home_after, home_before);
  for (const std::string& dir : {gallery.dir().path(), gallery.art(), gallery.art() + "/TMP1.$$$",
                                 caller_dir.path(), std::string("/tmp"), std::string("/")}) {
    EXPECT_FALSE(Exists(dir + "/" + marker)) << "a name was run as a command in " << dir;
    EXPECT_FALSE(Exists(dir + "/EVIL.ANS")) << dir;
  }
  EXPECT_EQ(ReadFile("/etc/passwd"), passwd_before);
  const std::string log = gallery.Log();
  EXPECT_NE(log.find("Files Uploaded :  NEWART.ZIP\r\nEVIL.ANS"), std::string::npos) << Printable(log);
  EXPECT_EQ(log.find("LINK.ANS"), std::string::npos) << Printable(log);
}

// ---------------------------------------------------------------------------
// The sysop's import and deletion.

// From the main menu into the sysop menu.
void EnterSysopMenu(ProgramRun& run, size_t offset) {
  ASSERT_TRUE(After(run, offset, kMenuMark, "s"));
  ASSERT_TRUE(run.WaitForBytesFrom(offset, kSysopMark, kStepMs)) << Printable(run.output().substr(offset));
}

TEST(UploadSysop, SysopImportsFromAnotherDirectoryThenFromTheArtDirectory) {
  Gallery gallery({NamedRecord("OLD.ANS")}, "100");
  TempDir import;
  const std::vector<std::string> names = {"A.ANS", "B.ANS", "C.RIP"};
  for (const std::string& name : names) import.Write(name, DrawnArt(name));
  import.Write("README.TXT", "read me");
  gallery.dir().Write("art/NEW.ANS", DrawnArt("NEW.ANS"));  // in the art directory, not catalogued

  ProgramRun run;
  Caller caller(run);
  ASSERT_TRUE(gallery.Start(run));
  ASSERT_NO_FATAL_FAILURE(ReachMenu(run));
  const std::time_t started = std::time(nullptr);
  ASSERT_NO_FATAL_FAILURE(EnterSysopMenu(run, 0));

  // Choice 1: the three files in name order, each described.
  size_t mark = run.output().size();
  ASSERT_TRUE(run.Send("a"));
  ASSERT_TRUE(After(run, mark, " 1  Import from another directory ", "1"));
  ASSERT_TRUE(After(run, mark, "Enter path to import from: ", import.path() + "\r"));
  for (size_t i = 0; i < names.size(); ++i) {
    ASSERT_NO_FATAL_FAILURE(AcceptOffer(run, caller, names[i], kImportOffer, i == 1 ? "" : "2400",
                                        "Imported " + names[i]));
  }
  ASSERT_TRUE(After(run, mark, kImportEnd, " "));
  EXPECT_EQ(Count(caller.TextSince(mark), kImportOffer), 3u);

  // Choice 2: only the uncatalogued file of the art directory is offered.
  ASSERT_TRUE(run.WaitForBytesFrom(mark, kSysopMark, kStepMs));
  mark = run.output().size();
  ASSERT_TRUE(run.Send("a"));
  ASSERT_TRUE(After(run, mark, " 2  Search base ANSI directory    ", "2"));
  ASSERT_NO_FATAL_FAILURE(AcceptOffer(run, caller, "NEW.ANS", kImportOffer, "14400", "Found in the gallery"));
  ASSERT_TRUE(After(run, mark, kImportEnd, " "));
  EXPECT_EQ(Count(caller.TextSince(mark), kImportOffer), 1u);
  const std::time_t ended = std::time(nullptr);

  // The art directory is current again: a file only it holds is shown.
  ASSERT_TRUE(After(run, mark, kSysopMark, "q"));
  mark = run.output().size();
  ASSERT_TRUE(After(run, mark, kMenuMark, "t"));
  ASSERT_TRUE(After(run, mark, kPromptBar, " \r"));  // tag OLD.ANS, leave
  mark = run.output().size();
  ASSERT_TRUE(After(run, mark, kMenuMark, "v"));
  ASSERT_TRUE(After(run, mark, "  File: OLD.ANS  (1 of 1)", " "));
  EXPECT_NE(caller.TextSince(mark).find(ArtText("OLD.ANS")), std::string::npos);
  QuitFromTheMenu(run, run.output().size());
  if (::testing::Test::HasFatalFailure()) return;

  const std::string catalogue = gallery.Catalogue();
  EXPECT_EQ(CatalogueNames(catalogue), (std::vector<std::string>{"OLD.ANS", "A.ANS", "B.ANS", "C.RIP", "NEW.ANS"}));
  EXPECT_EQ(catalogue.substr(0, 98), gallery.catalogue());
  for (size_t i = 0; i < names.size(); ++i) {
    ExpectAddedRecord(catalogue, i + 1, names[i], DrawnArt(names[i]).size(), i == 1 ? 0 : 2400,
                      "Imported " + names[i], started, ended);
    EXPECT_EQ(gallery.dir().Read("art/" + names[i]), DrawnArt(names[i])) << names[i];
    EXPECT_EQ(import.Read(names[i]), DrawnArt(names[i])) << "copied, not moved";
  }
  ExpectAddedRecord(catalogue, 4, "NEW.ANS", DrawnArt("NEW.ANS").size(), 14400, "Found in the gallery", started,
                    ended);
  EXPECT_EQ(DirectoryEntries(gallery.art()),
            (std::vector<std::string>{"A.ANS", "B.ANS", "C.RIP", "NEW.ANS", "OLD.ANS"}));
  EXPECT_EQ(DirectoryEntries(import.path()), (std::vector<std::string>{"A.ANS", "B.ANS", "C.RIP", "README.TXT"}));
}

// The import's view shows a piece up to the Ctrl-Z before its SAUCE record;
// the copy taken into the gallery keeps the record.
TEST(UploadSysop, ImportViewStopsBeforeTheSauceRecord) {
  Gallery gallery({NamedRecord("OLD.ANS")}, "100");
  TempDir import;
  std::string record = "SAUCE00Imported piece";
  record.resize(128, ' ');
  const std::string art = "\x1b[0;1;36m\x1b[5;10H" + ArtText("S.ANS") + "\r\n";
  import.Write("S.ANS", art + "\x1a" + record);

  ProgramRun run;
  Caller caller(run);
  ASSERT_TRUE(gallery.Start(run));
  ASSERT_NO_FATAL_FAILURE(ReachMenu(run));
  ASSERT_NO_FATAL_FAILURE(EnterSysopMenu(run, 0));
  size_t mark = run.output().size();
  ASSERT_TRUE(run.Send("a"));
  ASSERT_TRUE(After(run, mark, " 1  Import from another directory ", "1"));
  ASSERT_TRUE(After(run, mark, "Enter path to import from: ", import.path() + "\r"));
  ASSERT_TRUE(caller.WaitScreen([](const CallerScreen& s) { return Offers(s, "S.ANS", kImportOffer); }, kStepMs))
      << Dump(caller.Screen());
  mark = run.output().size();
  ASSERT_TRUE(run.Send("v"));
  ASSERT_TRUE(run.WaitForBytesFrom(mark, "Add this File?", kStepMs)) << Printable(run.output().substr(mark));
  const std::string sent = run.output().substr(mark);
  const size_t start = sent.find(art);
  ASSERT_NE(start, std::string::npos) << Printable(sent);
  EXPECT_EQ(sent.substr(start + art.size(), 2), "\x1b[") << "the question follows the art";
  EXPECT_EQ(sent.find("SAUCE00"), std::string::npos);
  EXPECT_EQ(sent.find('\x1a'), std::string::npos);

  ASSERT_TRUE(run.Send("y"));
  ASSERT_TRUE(caller.WaitTextSince(mark, kSpeedPrompt, kStepMs)) << Dump(caller.Screen());
  ASSERT_TRUE(run.Send("\r"));
  ASSERT_TRUE(caller.WaitTextSince(mark, kDescriptionHint, kStepMs)) << Dump(caller.Screen());
  ASSERT_TRUE(run.Send("With a record\r"));
  ASSERT_TRUE(After(run, mark, kImportEnd, " "));
  ASSERT_TRUE(After(run, mark, kSysopMark, "q"));
  QuitFromTheMenu(run, mark);
  if (::testing::Test::HasFatalFailure()) return;
  EXPECT_EQ(gallery.dir().Read("art/S.ANS"), art + "\x1a" + record) << "copied whole";
}

TEST(UploadSysop, SysopDeletesTaggedEntriesFromTheCatalogueAndTheDisk) {
  std::vector<HandRecord> records;
  for (const char* name : {"ART01.ANS", "ART02.ANS", "ART03.ANS", "ART04.ANS"}) records.push_back(NamedRecord(name));
  Gallery gallery(records, "100");
  const std::string before = gallery.catalogue();

  ProgramRun run;
  Caller caller(run);
  ASSERT_TRUE(gallery.Start(run));
  ASSERT_NO_FATAL_FAILURE(ReachMenu(run));
  ASSERT_NO_FATAL_FAILURE(EnterSysopMenu(run, 0));
  size_t mark = run.output().size();
  ASSERT_TRUE(run.Send("d"));
  ASSERT_TRUE(After(run, mark, kEraseMark, " "));

  // Tag ART01 and ART02 (each space moves the arrow on), down to ART04, tag it.
  auto row_shows = [&](int row, bool tagged, bool arrow) {
    return caller.WaitScreen([&](const CallerScreen& s) {
      return s.Text(24, 1, sizeof kPromptBar - 1) == kPromptBar && (s.Text(row, 5, 1) == "*") == tagged &&
             (s.Text(row, 2, 2) == "->") == arrow;
    }, kStepMs);
  };
  ASSERT_TRUE(row_shows(9, false, true)) << Dump(caller.Screen());
  ASSERT_TRUE(run.Send(" "));
  ASSERT_TRUE(row_shows(10, false, true)) << Dump(caller.Screen());
  ASSERT_TRUE(run.Send(" "));
  ASSERT_TRUE(row_shows(11, false, true)) << Dump(caller.Screen());
  ASSERT_TRUE(run.Send("d"));
  ASSERT_TRUE(row_shows(12, false, true)) << Dump(caller.Screen());
  ASSERT_TRUE(run.Send(" "));
  ASSERT_TRUE(row_shows(12, true, true)) << Dump(caller.Screen());
  ASSERT_TRUE(run.Send("\r"));

  // Each tagged entry on row 8 with the question: Y, N, B.
  const struct {
    const char* name;
    const char* answer;
  } answers[] = {{"ART01.ANS", "y"}, {"ART02.ANS", "n"}, {"ART04.ANS", "b"}};
  for (const auto& a : answers) {
    const std::string row8 = std::string("        ") + a.name + ": About " + a.name;
    ASSERT_TRUE(caller.WaitScreen([&](const CallerScreen& s) {
      return s.Text(8, 1, static_cast<int>(row8.size())) == row8 &&
             s.Text(24, 1, sizeof kDeleteQuestion - 1) == kDeleteQuestion;
    }, kStepMs)) << a.name << "\n" << Dump(caller.Screen());
    ASSERT_TRUE(run.Send(a.answer));
  }
  ASSERT_TRUE(run.WaitForBytesFrom(mark, kSysopMark, kStepMs));
  EXPECT_EQ(gallery.Catalogue(), before.substr(98, 98) + before.substr(196, 98));
  EXPECT_EQ(gallery.dir().Read("mxansdat.bak"), before);
  EXPECT_EQ(DirectoryEntries(gallery.art()), (std::vector<std::string>{"ART01.ANS", "ART02.ANS", "ART03.ANS"}));

  // The entry answered N is still tagged: the listing marks it, viewing
  // counts it alone.
  mark = run.output().size();
  ASSERT_TRUE(run.Send("q"));
  ASSERT_TRUE(After(run, mark, kMenuMark, "t"));
  ASSERT_TRUE(caller.WaitScreen([](const CallerScreen& s) {
    return s.Text(24, 1, sizeof kPromptBar - 1) == kPromptBar && s.Text(9, 7, 9) == "ART02.ANS" &&
           s.Text(10, 7, 9) == "ART03.ANS";
  }, kStepMs)) << Dump(caller.Screen());
  EXPECT_EQ(caller.Screen().Text(9, 5, 1), "*");
  EXPECT_EQ(caller.Screen().Text(10, 5, 1), " ");
  EXPECT_TRUE(caller.Screen().RowBlank(11));
  mark = run.output().size();
  ASSERT_TRUE(run.Send("\r"));
  ASSERT_TRUE(After(run, mark, kMenuMark, "v"));
  ASSERT_TRUE(After(run, mark, "  File: ART02.ANS  (1 of 1)", " "));
  QuitFromTheMenu(run, run.output().size());
}

}  // namespace
