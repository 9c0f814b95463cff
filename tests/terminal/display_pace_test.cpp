// Displays at an emulated modem speed: bytes leave no faster than the speed
// allows, the local screen keeps step, and the call is supervised meanwhile.
#include <cstdint>
#include <string>
#include <vector>

#include "door/drivers/keyboard.h"
#include "door/terminal/art_canvas.h"
#include "door/terminal/display.h"
#include "door/terminal/display_pace.h"
#include "door/testing/reset_door.h"
#include "support/art_pieces.h"
#include "support/caller_screen.h"
#include "terminal/terminal_fixture.h"

namespace {

using door::DisplayPace;
using door_test::TempDir;
using door_test::TerminalTest;

// count lines of 78 letters and CR LF.
std::string Letters(int count) {
  std::string out;
  for (int i = 0; i < count; ++i) out += std::string(78, static_cast<char>('a' + i % 26)) + "\r\n";
  return out;
}

// What the door had handed to the line, and had drawn, each time it waited.
struct Sample {
  int64_t ms;         // since the display began
  size_t bytes;       // sent and queued
  size_t drawn = 0;   // letters on the local screen
};

class DisplayPaceTest : public TerminalTest {
 public:
  // What timed events do.
  void Press(uint16_t key) { keyboard.Push(key); }
  void DropCarrier() { line.set_carrier(false); }
  // From now on the line writes a byte a pump: what is queued stays queued.
  void SlowLine() { line.set_write_limit(1); }

 protected:
  void SetUp() override {
    TerminalTest::SetUp();
    door::ResetLocalEmulator();
    clock.on_wait_context = this;
    clock.on_wait = [](void* context, int timeout_ms) { return static_cast<DisplayPaceTest*>(context)->Waits(timeout_ms); };
  }
  void TearDown() override {
    clock.on_wait = nullptr;
    door::ResetLocalEmulator();
    TerminalTest::TearDown();
  }

  // Shows the file at bps; the display's own clock readings start at begin.
  int Show(const std::string& name, uint32_t bps, const char* stop_keys = nullptr) {
    od_set_display_pace(bps, stop_keys);
    begin = clock.Millis();
    const int shown = od_send_file((dir / name).c_str());
    end = clock.Millis();
    od_set_display_pace(0, nullptr);
    return shown;
  }

  size_t Handed() const { return line.sent().size() + line.Pending(); }

  size_t LettersDrawn() const {
    size_t n = 0;
    for (int r = 1; r <= door::LocalScreen::kRows; ++r) {
      for (int c = 1; c <= door::LocalScreen::kColumns; ++c) n += screen.At(r, c).ch >= 'a' && screen.At(r, c).ch <= 'z';
    }
    return n;
  }

  // The test clock's wait: notes a sample, then either moves time on by the
  // wait's own timeout or, with step_ms set, by that step only (a wait that
  // something woke early).
  bool Waits(int timeout_ms) {
    if (door::PacedDisplayRunning()) {
      samples.push_back({clock.Millis() - begin, Handed(), count_drawn ? LettersDrawn() : 0});
      while (!at.empty() && clock.Millis() - begin >= at.front().ms) {
        at.front().action(this);
        at.erase(at.begin());
      }
    }
    if (step_ms > 0 && timeout_ms != 0) {
      clock.Advance(step_ms);
      return false;
    }
    return true;
  }

  struct Event {
    int64_t ms;
    void (*action)(DisplayPaceTest*);
  };

  TempDir dir;
  std::vector<Sample> samples;
  std::vector<Event> at;  // in time order
  int64_t step_ms = 0;
  bool count_drawn = false;
  int64_t begin = 0, end = 0;
};

// Bytes handed to the line after t ms at bps, as a modem would have sent them.
double Allowed(int64_t ms, uint32_t bps) { return static_cast<double>(ms) * bps / 10000.0; }

TEST_F(DisplayPaceTest, BytesLeaveAtTheSpeedAndTheScreenKeepsStep) {
  struct Case {
    uint32_t bps;
    int64_t step_ms;  // 0: every wait lasts as long as it asks
  };
  const Case cases[] = {{2400, 0}, {2400, 7}, {9600, 0}, {19200, 13}, {38400, 0}, {57600, 0}, {57600, 3}};
  const std::string art = Letters(40);  // 3,200 bytes
  dir.Write("art.asc", art);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.bps << " bps, steps of " << c.step_ms << " ms");
    Start(38400, true);
    screen.Reset();
    samples.clear();
    step_ms = c.step_ms;
    count_drawn = true;
    ASSERT_EQ(Show("art.asc", c.bps), 1);
    EXPECT_EQ(Sent(), art);
    const size_t cut = DisplayPace::CutBytes(c.bps);
    ASSERT_FALSE(samples.empty());
    for (const Sample& s : samples) {
      SCOPED_TRACE(testing::Message() << "at " << s.ms << " ms, " << s.bytes << " bytes");
      EXPECT_LE(static_cast<double>(s.bytes), Allowed(s.ms, c.bps) + static_cast<double>(cut));
      EXPECT_GE(static_cast<double>(s.bytes) + static_cast<double>(cut), Allowed(s.ms, c.bps)) << "fell behind";
      // Every letter handed to the line is on the screen, and no other
      // (until the screen scrolls).
      const size_t lines = s.bytes / 80;
      const size_t in_line = s.bytes % 80;
      if (lines < 20) {
        EXPECT_EQ(s.drawn, lines * 78 + (in_line > 78 ? 78 : in_line));
      }
    }
    const double expected_ms = art.size() * 10000.0 / c.bps;
    EXPECT_GE(static_cast<double>(end - begin), expected_ms - DisplayPace::kSliceMillis);
    EXPECT_LE(static_cast<double>(end - begin), expected_ms + DisplayPace::kSliceMillis + c.step_ms);
    if (c.step_ms == 0) {
      // One wait a cut (a line is one piece), and one more at each status
      // line refresh: the door sleeps between cuts.
      const size_t cuts = 40 * ((80 + cut - 1) / cut);
      EXPECT_LE(samples.size(), cuts + 2 + static_cast<size_t>((end - begin) / 3000));
    }
  }
}

TEST_F(DisplayPaceTest, At2400BpsAboutTwelveBytesGoEveryFiftyMilliseconds) {
  EXPECT_EQ(DisplayPace::CutBytes(2400), 12u);
  EXPECT_EQ(DisplayPace::CutBytes(9600), 48u);
  EXPECT_EQ(DisplayPace::CutBytes(57600), 255u) << "a whole piece";
  EXPECT_EQ(DisplayPace::CutBytes(1), 1u);
  dir.Write("art.asc", Letters(3));
  Start(38400, true);
  Show("art.asc", 2400);
  ASSERT_GE(samples.size(), 3u);
  EXPECT_EQ(samples[0].ms, 0);
  EXPECT_EQ(samples[0].bytes, 12u);
  EXPECT_EQ(samples[1].ms, 50);
  EXPECT_EQ(samples[1].bytes, 24u);
}

TEST_F(DisplayPaceTest, WithoutASpeedTheDisplayNeverWaits) {
  dir.Write("art.asc", Letters(40));
  Start(38400, true);
  const int waits = clock.waits;
  Show("art.asc", 0, " q");
  EXPECT_EQ(clock.waits, waits);
  EXPECT_EQ(end, begin);
  EXPECT_EQ(Sent(), Letters(40));
}

TEST_F(DisplayPaceTest, LocalSessionDrawsAtTheSpeed) {
  dir.Write("art.asc", Letters(10));  // 800 bytes: 3.33 s at 2400 bps
  Start(0, true);
  screen.Reset();
  count_drawn = true;
  Show("art.asc", 2400);
  EXPECT_EQ(line.sent(), "");
  EXPECT_GE(end - begin, 3333 - DisplayPace::kSliceMillis);
  EXPECT_LE(end - begin, 3333 + DisplayPace::kSliceMillis);
  ASSERT_GT(samples.size(), 2u);
  const Sample& half = samples[samples.size() / 2];
  // Within a cut, and the line end a cut may hold.
  EXPECT_NEAR(static_cast<double>(half.drawn), Allowed(half.ms, 2400) * 78 / 80,
              static_cast<double>(DisplayPace::CutBytes(2400) + 2));
  EXPECT_EQ(LettersDrawn(), 780u);
}

// RIP commands go out in whole pieces, the text companion a piece each.
TEST_F(DisplayPaceTest, RipFileIsPacedPieceByPiece) {
  std::string rip;
  for (int i = 0; i < 8; ++i) rip += "!|" + std::string(98, static_cast<char>('A' + i)) + "\r\n";
  dir.Write("MENU.RIP", rip);
  dir.Write("MENU.ANS", Letters(8));
  Start(38400, true, false, true);
  screen.Reset();
  Show("MENU", 2400);
  EXPECT_EQ(Sent(), rip);
  for (const Sample& s : samples) EXPECT_EQ(s.bytes % 102, 0u) << "at " << s.ms << " ms";
  EXPECT_GE(end - begin, static_cast<int64_t>(rip.size()) * 10000 / 2400 - 102 * 10000 / 2400);
}

// A key while paced: the stop keys of the display and of the pace end it,
// drop what is queued and stay in the key buffer; others do not.
// A canvas drawn while a pace is set (B on a wide piece, a move over a tall
// one) goes out as a file of its bytes would: no faster than the speed, and
// in the end all of it, so the caller's screen shows the view. A stop key
// ends the pacing, the rest going at once, and stays for the prompt.
TEST_F(DisplayPaceTest, CanvasDrawingGoesAtTheSpeed) {
  door::ArtCanvas canvas;
  canvas.Draw(door_test::WideArt(160, 40), 160);
  struct Case {
    uint32_t bps;
    int64_t stop_at_ms;  // 0: no stop key
    bool avatar;
  };
  const Case cases[] = {{2400, 0, false}, {2400, 0, true}, {19200, 0, false}, {2400, 3000, false}, {2400, 3000, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.bps << " bps, stop at " << c.stop_at_ms << (c.avatar ? ", AVATAR" : ", ANSI"));
    Start(38400, true, c.avatar);
    screen.Reset();
    od_clr_scr();
    door_test::CallerScreen caller;
    caller.Apply(Sent(), c.avatar);
    door::key_queue().Clear();
    samples.clear();
    at.clear();
    if (c.stop_at_ms != 0) at = {{c.stop_at_ms, [](DisplayPaceTest* t) { t->Press(' '); }}};
    od_set_display_pace(c.bps, " qQbB");
    begin = clock.Millis();
    door::ShowCanvasView(canvas, door::CanvasView{1, 1}, door::CanvasView{1, 1}, 23);
    end = clock.Millis();
    od_set_display_pace(0, nullptr);
    const std::string sent = Sent();
    ASSERT_GT(sent.size(), 23u * 80u);
    const double costs_ms = static_cast<double>(sent.size()) * 10000.0 / c.bps;
    if (c.stop_at_ms == 0) {
      EXPECT_GE(static_cast<double>(end - begin), costs_ms - DisplayPace::kSliceMillis);
      EXPECT_LE(static_cast<double>(end - begin), costs_ms + DisplayPace::kSliceMillis);
      EXPECT_EQ(door::key_queue().Count(), 0);
    } else {
      EXPECT_LT(end - begin, c.stop_at_ms + 2 * DisplayPace::kSliceMillis) << "the rest at once";
      EXPECT_EQ(door::key_queue().Count(), 1) << "the key stays for the prompt";
    }
    const size_t cut = DisplayPace::CutBytes(c.bps);
    ASSERT_GT(samples.size(), 2u);
    for (const Sample& s : samples) {
      EXPECT_LE(static_cast<double>(s.bytes), Allowed(s.ms, c.bps) + static_cast<double>(cut)) << "at " << s.ms << " ms";
    }
    caller.Apply(sent, c.avatar);
    for (int r = 1; r <= 23; ++r) {
      for (int col = 1; col <= 80; ++col) {
        ASSERT_EQ(caller.At(r, col), canvas.At(r, col)) << r << "," << col;
      }
    }
    EXPECT_FALSE(door::PacedDisplayRunning());
  }
}

TEST_F(DisplayPaceTest, StopKeysEndAPacedDisplay) {
  struct Case {
    const char* name;
    char key;
    bool stops;
  };
  const Case cases[] = {
      {"space, a stop key of the pace", ' ', true}, {"q", 'q', true},      {"Q: not given", 'Q', false},
      {"x", 'x', false},                            {"Ctrl-C", 3, true},   {"Ctrl-K", 11, true},
      {"Ctrl-X", 24, true},                         {"S", 'S', true},      {"s", 's', true},
  };
  const std::string art = Letters(20);  // 6.7 s at 2400 bps
  dir.Write("art.asc", art);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Start(38400, true);
    door::key_queue().Clear();
    line.set_write_limit(0);
    samples.clear();
    static char typed;
    typed = c.key;
    at = {{2000, [](DisplayPaceTest* t) {
             t->Press(static_cast<uint8_t>(typed));
             t->SlowLine();
           }}};
    EXPECT_EQ(Show("art.asc", 2400, " q"), 1);
    if (c.stops) {
      EXPECT_LT(end - begin, 2000 + 2 * DisplayPace::kSliceMillis) << "ended at the key";
      EXPECT_EQ(line.Pending(), 0u) << "what was queued was dropped";
      const std::string sent = line.TakeSent();
      EXPECT_LE(static_cast<double>(sent.size()), Allowed(2000, 2400) + 2 * 12);
      EXPECT_EQ(sent, art.substr(0, sent.size()));
      EXPECT_FALSE(door::flow_requests().stop);
    } else {
      const std::string sent = Sent();
      EXPECT_GE(end - begin, 6600);
      EXPECT_EQ(sent, art);
    }
    EXPECT_EQ(door::key_queue().Count(), 1) << "the key stays for the next input";
  }
}

// Keys typed ahead of the display end it before it sends anything, so a
// caller pressing a key twice does not wait for the whole piece.
TEST_F(DisplayPaceTest, StopKeyTypedAheadEndsItAtOnce) {
  dir.Write("art.asc", Letters(20));
  Start(38400, true);
  QueueKeys("x ");
  EXPECT_EQ(Show("art.asc", 2400, " q"), 1);
  EXPECT_EQ(Sent(), "");
  EXPECT_EQ(door::key_queue().Count(), 2);
}

// What was queued before the display (a cleared screen, the last prompt)
// still reaches the caller when a key typed ahead stops it at once.
TEST_F(DisplayPaceTest, OutputQueuedBeforeIsNotDroppedByTheStop) {
  dir.Write("art.asc", Letters(20));
  Start(38400, true);
  line.set_write_limit(3);
  od_disp_str("the prompt before");
  QueueKeys(" ");
  EXPECT_EQ(Show("art.asc", 2400, " q"), 1);
  EXPECT_EQ(line.Pending(), 0u);
  EXPECT_EQ(line.TakeSent(), "the prompt before");
  EXPECT_EQ(door::key_queue().Count(), 1);
}

// The supervisor sees the call's end while the display waits for the clock.
TEST_F(DisplayPaceTest, CallEndsDuringAPacedDisplay) {
  struct Case {
    const char* name;
    void (*action)(DisplayPaceTest*);
    int exit_code;
    int64_t ends_by_ms;
  };
  const Case cases[] = {
      {"sysop hangs up", [](DisplayPaceTest* t) { t->Press(door::kKeyAltH); }, door::kExitHangup, 1000},
      {"time used up", nullptr, door::kExitTimeUp, 61000},
      // A chat breaks into the replay: the caller no longer watches, and an
      // idle chat ends the call as anywhere else (its time stands still).
      {"idle in a chat", [](DisplayPaceTest* t) { t->Press(door::kKeyAltC); }, door::kExitInactivity, 202000},
      // Last: the line stays lost.
      {"carrier lost", [](DisplayPaceTest* t) { t->DropCarrier(); }, door::kExitCarrierLost, 1000},
  };
  const std::string art = Letters(250);  // 83 s at 2400 bps
  dir.Write("art.asc", art);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    door::ResetDoorForTest();
    line.TakeSent();
    Start(38400, true);
    od_control.time_left = 1;
    samples.clear();
    at.clear();
    if (c.action != nullptr) at = {{900, c.action}};
    od_set_display_pace(2400, " q");
    begin = clock.Millis();
    EXPECT_EQ(ExitCode([&] { od_send_file((dir / "art.asc").c_str()); }), c.exit_code);
    EXPECT_LE(clock.Millis() - begin, c.ends_by_ms + 16000) << "the hang-up's own waits included";
    // Sending stopped at the end of the call; the supervisor's texts came after.
    EXPECT_LE(static_cast<double>(line.sent().size()), Allowed(c.ends_by_ms, 2400) + 12 + 300);
    EXPECT_FALSE(door::PacedDisplayRunning());
    od_set_display_pace(0, nullptr);
  }
}

// Watching a replay is activity: one longer than the inactivity limit runs to
// its end with no key pressed, no supervisor text is written into it, and a
// time warning that fell due meanwhile follows it, with the minutes left then.
TEST_F(DisplayPaceTest, AReplayIsActivityAndKeepsTheSupervisorsTextsOut) {
  const std::string art = Letters(770);  // 61,600 bytes: 257 s at 2400 bps
  dir.Write("art.asc", art);
  Start(38400, true);
  ASSERT_EQ(od_control.inactivity_timeout, 200);
  od_control.time_left = 5;  // the replay's minute ticks bring it to 1
  EXPECT_EQ(ExitCode([&] { Show("art.asc", 2400, " q"); }), -1);
  EXPECT_GE(end - begin, 256000);
  EXPECT_EQ(od_control.time_left, 1);
  EXPECT_EQ(door_test::Printable(Sent()), door_test::Printable(art)) << "nothing written into the art";
  for (int row = 1; row <= door::LocalScreen::kRows; ++row) {
    EXPECT_EQ(ScreenRow(row).find("WARNING"), std::string::npos) << "row " << row;
  }

  od_kernel();  // the next pass, as the viewer's prompt runs one
  EXPECT_EQ(door_test::Printable(Sent()),
            door_test::Printable("\n\rWARNING: You only have 1 minute(s) remaining for this session.\n\r\n\r"));
  // The inactivity limit counts from the end of the replay.
  od_control.time_left = 60;
  clock.Advance(190 * 1000);
  od_kernel();
  EXPECT_EQ(Sent(), "");
  clock.Advance(11 * 1000);
  EXPECT_EQ(ExitCode([] { od_kernel(); }), door::kExitInactivity);
}

}  // namespace
