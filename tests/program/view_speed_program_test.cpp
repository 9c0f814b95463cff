// The viewer's emulated modem speed in build/murantix, on the real clock: a
// caller steps it to 57600 bps with B and the piece takes as long as a modem
// of that speed would have taken.
#include <sys/stat.h>

#include <chrono>
#include <string>

#include "support/program_runner.h"
#include "support/art_pieces.h"
#include "support/catalogue_files.h"
#include "support/door_fixture.h"

namespace {

using door_test::HandCatalogue;
using door_test::NamedRecord;
using door_test::Printable;
using door_test::TempDir;
using program_test::AfterBytes;
using program_test::ProgramRun;

constexpr char kListingBar[] = "Space to tag files";

// 36 lines of 80 bytes: 2,880 bytes, half a second at 57600 bps.
std::string Piece() {
  std::string piece = "\x1b[0;36m";
  for (int i = 10; piece.size() < 2880 - 80; ++i) piece += "PACED " + std::to_string(i) + std::string(70, '.') + "\r\n";
  piece += std::string(2880 - piece.size() - 2, '=') + "\r\n";
  return piece;
}

TEST(ViewSpeedProgram, BStepsTo57600AndThePieceTakesItsTime) {
  TempDir dir;
  mkdir((dir / "art").c_str(), 0755);
  dir.Write("Murantix.cfg", "AnsiFileDirectory " + (dir / "art") + "\r\nMurantixHomeDirectory " + dir.path() + "\r\n");
  dir.Write("Murantix.ANS", std::string("\x1b[2;20H") + program_test::kMainMenuMark);
  dir.Write("ansiinfo.ANS", "\x1b[3;5HART LISTING");
  dir.Write("mxend.ANS", "\x1b[12;30HTHANKS");
  const std::string piece = Piece();
  ASSERT_EQ(piece.size(), 2880u);
  dir.Write("art/PACED.ANS", piece);
  dir.Write("Murantix.dat", HandCatalogue({NamedRecord("PACED.ANS")}));
  dir.Write("DOOR.SYS", program_test::DoorSys("38400", "50"));

  ProgramRun run;
  ASSERT_TRUE(program_test::StartOnStdio(run, program_test::Transport::kSocketPair, dir.path(),
                                         {dir / "DOOR.SYS", "--stdio"}));
  ASSERT_TRUE(program_test::ReachMainMenu(run));
  // Tag the piece in the listing, back to the menu, view it.
  ASSERT_TRUE(AfterBytes(run, 0, program_test::kMainMenuMark, "T", kStepMs));
  ASSERT_TRUE(AfterBytes(run, 0, kListingBar, " \r", kStepMs));
  size_t offset = run.output().find(kListingBar);
  ASSERT_TRUE(AfterBytes(run, offset, program_test::kMainMenuMark, "V", kStepMs));
  offset = run.output().size();
  ASSERT_TRUE(run.WaitForBytesFrom(offset, "  File: PACED.ANS  (1 of 1)     Space - continue", kStepMs))
      << Printable(run.output().substr(offset));

  // Five B at once: each speed's showing is ended by the B after it, the last
  // one runs whole.
  offset = run.output().size();
  const auto sent = std::chrono::steady_clock::now();
  ASSERT_TRUE(run.Send("BBBBB"));
  ASSERT_TRUE(run.WaitForBytesFrom(offset, "Q - quit   57600 bps ", kStepMs)) << Printable(run.output().substr(offset));
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - sent);
  // The last cut goes once the bytes before it had their time.
  EXPECT_GE(took.count(), (2880 - 80) * 10 * 1000 / 57600) << "faster than 57600 bps";
  EXPECT_LT(took.count(), 10000);

  const std::string shown = run.output().substr(offset);
  size_t at = 0;
  for (const char* speed : {"2400 bps", "9600 bps", "19200 bps", "38400 bps", "57600 bps"}) {
    at = shown.find(speed, at);
    EXPECT_NE(at, std::string::npos) << speed << " in order";
  }
  const size_t last_clear = shown.rfind('\f');
  ASSERT_NE(last_clear, std::string::npos);
  EXPECT_NE(shown.find(piece, last_clear), std::string::npos) << "the piece whole, from its top";

  // Q still ends the viewing.
  offset = run.output().size();
  ASSERT_TRUE(run.Send("Q"));
  ASSERT_TRUE(program_test::QuitFromMainMenu(run, offset));
}

// A piece wider than the screen is drawn from its canvas, and that drawing
// goes at the speed as a piece sent as it is does.
TEST(ViewSpeedProgram, AWidePiecesCanvasTakesItsTimeToo) {
  TempDir dir;
  mkdir((dir / "art").c_str(), 0755);
  dir.Write("Murantix.cfg", "AnsiFileDirectory " + (dir / "art") + "\r\nMurantixHomeDirectory " + dir.path() + "\r\n");
  dir.Write("Murantix.ANS", std::string("\x1b[2;20H") + program_test::kMainMenuMark);
  dir.Write("ansiinfo.ANS", "\x1b[3;5HART LISTING");
  dir.Write("mxend.ANS", "\x1b[12;30HTHANKS");
  door_test::SauceFields fields;
  fields.width = 160;
  fields.height = 40;
  const std::string art = door_test::WideArt(160, 40);
  fields.art_size = static_cast<uint32_t>(art.size());
  dir.Write("art/WIDE.ANS", art + door_test::SauceTail(fields));
  dir.Write("Murantix.dat", HandCatalogue({NamedRecord("WIDE.ANS")}));
  dir.Write("DOOR.SYS", program_test::DoorSys("38400", "50"));

  ProgramRun run;
  ASSERT_TRUE(program_test::StartOnStdio(run, program_test::Transport::kSocketPair, dir.path(),
                                         {dir / "DOOR.SYS", "--stdio"}));
  ASSERT_TRUE(program_test::ReachMainMenu(run));
  ASSERT_TRUE(AfterBytes(run, 0, program_test::kMainMenuMark, "T", kStepMs));
  ASSERT_TRUE(AfterBytes(run, 0, kListingBar, " \r", kStepMs));
  size_t offset = run.output().find(kListingBar);
  ASSERT_TRUE(AfterBytes(run, offset, program_test::kMainMenuMark, "V", kStepMs));
  offset = run.output().size();
  ASSERT_TRUE(run.WaitForBytesFrom(offset, "  File: WIDE.ANS  (1 of 1)     Space - continue", kStepMs))
      << Printable(run.output().substr(offset));

  offset = run.output().size();
  const auto sent = std::chrono::steady_clock::now();
  ASSERT_TRUE(run.Send("BBBBB"));
  ASSERT_TRUE(run.WaitForBytesFrom(offset, "Q - quit   57600 bps ", kStepMs)) << Printable(run.output().substr(offset));
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - sent);
  const std::string shown = run.output().substr(offset);
  const size_t last_clear = shown.rfind('\f');
  ASSERT_NE(last_clear, std::string::npos);
  const size_t canvas_bytes = shown.find("\x1b[24;1H", last_clear) - last_clear;
  ASSERT_GT(canvas_bytes, 23u * 80u) << Printable(shown.substr(last_clear, 300));
  // The last cut goes once the bytes before it had their time.
  EXPECT_GE(took.count(), static_cast<long long>((canvas_bytes - 255) * 10 * 1000 / 57600)) << "faster than 57600 bps";
  EXPECT_LT(took.count(), 10000);

  offset = run.output().size();
  ASSERT_TRUE(run.Send("Q"));
  ASSERT_TRUE(program_test::QuitFromMainMenu(run, offset));
}

}  // namespace
