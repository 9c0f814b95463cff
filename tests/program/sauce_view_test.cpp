// Real art with SAUCE records (Debian's ansilove examples) viewed and
// downloaded by a scripted caller of build/murantix: the caller receives the
// art up to the Ctrl-Z before the record and nothing of the record, a file
// without one byte for byte, and the download the whole files; I in the
// viewer shows the record in a window whose removal sends only what it
// covered.
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "cattool/ansilove_examples.h"
#include "support/program_runner.h"
#include "support/catalogue_files.h"
#include "support/door_fixture.h"
#include "support/caller_screen.h"

namespace {

using door_test::CallerScreen;
using door_test::Printable;
using door_test::TempDir;
using program_test::Caller;
using program_test::ChildSetup;
using program_test::Dump;
using program_test::ProgramRun;
using program_test::RunTool;

constexpr char kMenuMark[] = "GALLERY MAIN MENU";
constexpr char kZmodemStart[] = "**\x18" "B00";
constexpr int kTransferMs = 60000;

::testing::AssertionResult AfterBytes(ProgramRun& run, size_t offset, const std::string& bytes,
                                      const std::string& keys) {
  return program_test::AfterBytes(run, offset, bytes, keys, kStepMs);
}

// The art as the gallery holds it and the bytes of it that are art.
struct Piece {
  std::string name;
  std::string file;
  size_t art_bytes;
};

// A comment block of the lines put before the record of file, the record's
// comment count set to match.
std::string WithComments(std::string file, const std::vector<std::string>& lines) {
  std::string block = "COMNT";
  for (std::string line : lines) {
    line.resize(64, ' ');
    block += line;
  }
  std::string record = file.substr(file.size() - 128);
  record[104] = static_cast<char>(lines.size());
  file.resize(file.size() - 128);
  return file + block + record;
}

// The configuration, screen files (the menu with a SAUCE record), catalogue
// and three pieces: one with a SAUCE record (iCE colours, 80 x 23), one with
// a record and a comment block (80 x 34), one without a record that ends in
// a Ctrl-Z.
class SauceGallery {
 public:
  explicit SauceGallery(const std::string& examples) {
    const std::string tools = program_test::ToolsDirectory(dir_.path());
    dir_.Write("Murantix.cfg", "MaximumDownloadSize 50000\r\nAnsiFileDirectory art\r\nMurantixHomeDirectory " +
                                   dir_.path() + "\r\n[ARCHIVES]\r\npkzip " + tools + "\r\n[PROTOCOLS]\r\nZMODEM " +
                                   tools + "/mx-protocol\r\n");
    dir_.Write("DOOR.SYS", program_test::DoorSys("38400", "50"));
    dir_.Write("ansiinfo.ANS", "\x1b[1;1HArt information");
    mkdir((dir_ / "art").c_str(), 0755);
    const std::string ice = ReadWhole(examples + "/burps/bs-ansilove.ans");
    // The menu is a screen file with a record of its own.
    dir_.Write("Murantix.ANS", std::string("\x1b[1;1H") + kMenuMark + " (T)ag (V)iew (D)ownload (Q)uit\x1a" +
                                   ice.substr(ice.size() - 128));
    const std::string noted = WithComments(ReadWhole(examples + "/nail/n-silove.ans"),
                                           {"A comment line of the piece", "and a second one"});
    // The first piece cut after its Ctrl-Z: the Ctrl-Z is no longer followed by a record.
    const std::string plain = ice.substr(0, 4601);
    pieces_ = {{"ICE.ANS", ice, 4600}, {"NOTED.ANS", noted, 6427}, {"PLAIN.ANS", plain, plain.size()}};
    std::vector<door_test::HandFile> files;
    for (const Piece& piece : pieces_) {
      dir_.Write("art/" + piece.name, piece.file);
      files.push_back({piece.name, piece.file});
    }
    dir_.Write("Murantix.dat", door_test::CatalogueOfFiles(files));
  }

  static std::string ReadWhole(const std::string& path) {
    std::string bytes;
    if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
      char block[4096];
      for (size_t got; (got = std::fread(block, 1, sizeof block, f)) > 0;) bytes.append(block, got);
      std::fclose(f);
    }
    return bytes;
  }

  const TempDir& dir() const { return dir_; }
  const std::vector<Piece>& pieces() const { return pieces_; }

  bool Start(ProgramRun& run) const {
    int sv[2], err[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, sv) != 0 || pipe(err) != 0) return false;
    run.SetStream(ProgramRun::kCaller, sv[0]);
    run.SetKeysFd(sv[0]);
    run.SetStream(ProgramRun::kStderr, err[0]);
    run.Start(ChildSetup{dir_.path(), {dir_ / "DOOR.SYS", "--stdio"}, {{0, sv[1]}, {1, sv[1]}, {2, err[1]}}, -1});
    close(sv[1]);
    close(err[1]);
    return run.started();
  }

 private:
  TempDir dir_;
  std::vector<Piece> pieces_;
};

// A row of the window: the label at column 9, its value at column 25.
std::string Field(const std::string& label, const std::string& value) {
  std::string row = label;
  row.resize(16, ' ');
  return row + value;
}

std::string ViewPrompt(const std::string& name, int shown) {
  return "  File: " + name + "  (" + std::to_string(shown) + " of 3)";
}

// Rows 1 to 24 look the same to the caller.
bool SameArt(const CallerScreen& a, const CallerScreen& b) {
  for (int r = 1; r <= 24; ++r) {
    for (int c = 1; c <= 80; ++c) {
      door::Cell x = a.At(r, c), y = b.At(r, c);
      if (x.ch == ' ') x.attr &= 0x70;
      if (y.ch == ' ') y.attr &= 0x70;
      if (!(x == y)) return false;
    }
  }
  return true;
}

// The cells that differ, for failure messages.
std::string Differences(const CallerScreen& a, const CallerScreen& b) {
  std::string out;
  for (int r = 1; r <= 24; ++r) {
    for (int c = 1; c <= 80; ++c) {
      const door::Cell x = a.At(r, c), y = b.At(r, c);
      if (x == y) continue;
      char line[80];
      std::snprintf(line, sizeof line, "row %d column %d: %02X %02X / %02X %02X\n", r, c, x.ch, x.attr, y.ch, y.attr);
      out += line;
      if (out.size() > 1500) return out + "...\n";
    }
  }
  return out;
}

// What the caller received of a piece shown since mark: the art bytes exactly,
// then the prompt (no Ctrl-Z, no comment block, no record).
void ExpectArtOnly(const ProgramRun& run, size_t mark, const Piece& piece) {
  const std::string sent = run.output().substr(mark);
  const size_t start = sent.find(piece.file.substr(0, 64));
  ASSERT_NE(start, std::string::npos) << piece.name << " was not sent";
  EXPECT_EQ(sent.substr(start, piece.art_bytes), piece.file.substr(0, piece.art_bytes)) << piece.name;
  const std::string after = sent.substr(start + piece.art_bytes);
  EXPECT_EQ(after.substr(0, 2), "\x1b[") << piece.name << ": the prompt follows the art: "
                                        << Printable(after.substr(0, 40));
  EXPECT_EQ(after.find('\x1a'), std::string::npos) << piece.name;
  EXPECT_EQ(sent.find("SAUCE00"), std::string::npos) << piece.name;
  EXPECT_EQ(sent.find("COMNT"), std::string::npos) << piece.name;
}

// I on the piece on screen: the window's rows as the caller sees them, then
// any key and the art back, in fewer bytes than the piece took.
void ExpectInfoWindow(ProgramRun& run, Caller& caller, const Piece& piece,
                      const std::vector<std::pair<int, std::string>>& rows) {
  const CallerScreen before = caller.Screen();
  ASSERT_TRUE(run.Send("i"));
  ASSERT_TRUE(caller.WaitScreen([&](const CallerScreen& s) {
    for (const auto& [row, text] : rows) {
      if (s.Row(row).find(text) == std::string::npos) return false;
    }
    return true;
  })) << piece.name << "\n" << Dump(caller.Screen());
  const size_t mark = run.output().size();
  ASSERT_TRUE(run.Send("x"));
  ASSERT_TRUE(caller.WaitScreen([&](const CallerScreen& s) { return SameArt(s, before); }, 3000))
      << piece.name << "\n" << Differences(caller.Screen(), before);
  const size_t restore = run.output().size() - mark;
  EXPECT_LT(restore, piece.art_bytes) << piece.name << ": the restore sent the art again";
  EXPECT_EQ(run.output().find(piece.file.substr(0, 64), mark), std::string::npos) << piece.name << " sent again";
}

TEST(SauceView, CallerGetsTheArtBeforeTheRecordAndItsInformationInAWindow) {
  std::string why;
  const std::string examples = cattool_test::AnsiloveExamples(&why);
  if (examples.empty()) GTEST_SKIP() << "no ansilove example art: " << why;
  SauceGallery gallery(examples);
  const std::vector<Piece>& pieces = gallery.pieces();
  ProgramRun run;
  Caller caller(run);
  ASSERT_TRUE(gallery.Start(run));
  ASSERT_TRUE(program_test::ReachMainMenu(run));
  ASSERT_TRUE(AfterBytes(run, 0, kMenuMark, "t"));
  size_t mark = run.output().size();
  ASSERT_TRUE(AfterBytes(run, mark, "Space to tag files", "   \r"));
  ASSERT_TRUE(AfterBytes(run, mark, kMenuMark, "v"));

  // iCE colours, no comment block.
  ASSERT_TRUE(run.WaitForBytesFrom(mark, ViewPrompt("ICE.ANS", 1), kStepMs)) << Printable(run.output().substr(mark));
  ExpectArtOnly(run, mark, pieces[0]);
  ExpectInfoWindow(run, caller, pieces[0],
                   {{6, Field("Title", "ansilove")},
                    {7, Field("Author", "burps")},
                    {8, Field("Group", "fuel")},
                    {9, Field("Date", "2017-07-20")},
                    {10, Field("Size", "4600 bytes")},
                    {11, Field("Width x height", "80 x 23")},
                    {12, Field("iCE colours", "yes")},
                    {13, Field("Font", "IBM VGA")}});

  // A comment block: its first lines under the fields.
  mark = run.output().size();
  ASSERT_TRUE(run.Send(" "));
  ASSERT_TRUE(run.WaitForBytesFrom(mark, ViewPrompt("NOTED.ANS", 2), kStepMs))
      << Printable(run.output().substr(mark));
  ExpectArtOnly(run, mark, pieces[1]);
  ExpectInfoWindow(run, caller, pieces[1],
                   {{7, Field("Author", "nail")},
                    {8, Field("Group", "blocktronics")},
                    {11, Field("Width x height", "80 x 34")},
                    {12, Field("iCE colours", "no")},
                    {15, "A comment line of the piece"},
                    {16, "and a second one"}});

  // No record: the file as it is, Ctrl-Z and all.
  mark = run.output().size();
  ASSERT_TRUE(run.Send(" "));
  ASSERT_TRUE(run.WaitForBytesFrom(mark, ViewPrompt("PLAIN.ANS", 3), kStepMs))
      << Printable(run.output().substr(mark));
  const std::string sent = run.output().substr(mark);
  const size_t start = sent.find(pieces[2].file.substr(0, 64));
  ASSERT_NE(start, std::string::npos);
  EXPECT_EQ(sent.substr(start, pieces[2].file.size()), pieces[2].file);
  EXPECT_EQ(pieces[2].file.back(), '\x1a');
  ExpectInfoWindow(run, caller, pieces[2], {{12, "No SAUCE record"}});

  ASSERT_TRUE(run.Send(" "));
  ASSERT_TRUE(AfterBytes(run, mark, kMenuMark, "q"));
  ASSERT_TRUE(run.WaitForExit(kStepMs));
  EXPECT_EQ(run.ExitCode(), 0) << run.output(ProgramRun::kStderr);
  EXPECT_EQ(run.output().find("SAUCE00"), std::string::npos) << "the menu's record was sent";
}

std::string Unzipped(const TempDir& dir, const std::string& archive, const std::string& name) {
  const std::string out = dir / "unzipped";
  mkdir(out.c_str(), 0755);
  if (RunTool({"unzip", "-o", "-q", archive, "-d", out}, dir.path(), -1, kStepMs) != 0) return "(unzip failed)";
  return dir.Read("unzipped/" + name);
}

TEST(SauceView, DownloadCarriesTheWholeFilesRecordsAndAll) {
  std::string why;
  const std::string examples = cattool_test::AnsiloveExamples(&why);
  if (examples.empty()) GTEST_SKIP() << "no ansilove example art: " << why;
  SauceGallery gallery(examples);
  ProgramRun run;
  ASSERT_TRUE(gallery.Start(run));
  ASSERT_TRUE(program_test::ReachMainMenu(run));
  ASSERT_TRUE(AfterBytes(run, 0, kMenuMark, "t"));
  const size_t mark = run.output().size();
  ASSERT_TRUE(AfterBytes(run, mark, "Space to tag files", "  q"));
  ASSERT_TRUE(AfterBytes(run, mark, kMenuMark, "d"));
  ASSERT_TRUE(AfterBytes(run, mark, "1 pkzip", "1"));
  ASSERT_TRUE(AfterBytes(run, mark, "Download archived ansi files (y/n)", "y"));
  ASSERT_TRUE(AfterBytes(run, mark, "1 ZMODEM", "1"));
  ASSERT_TRUE(run.WaitForBytesFrom(mark, kZmodemStart, kStepMs)) << Printable(run.output().substr(mark));
  TempDir receive;
  EXPECT_EQ(run.RunOnCallerSide({"rz", "-b", "-q"}, receive.path(), kTransferMs), 0);
  run.Kill();
  for (size_t i : {0, 1}) {
    const Piece& piece = gallery.pieces()[i];
    EXPECT_EQ(Unzipped(receive, receive / "ansi_dl.zip", piece.name), piece.file) << piece.name;
  }
}

}  // namespace
