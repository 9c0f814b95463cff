// The viewer's emulated modem speed: B steps it, the piece is shown again at
// that pace, the prompt names it, and the speed holds for this viewing only.
#include <string>
#include <vector>

#include "door/terminal/display_pace.h"
#include "support/gallery_fixture.h"

namespace door_test {
namespace {

std::string PlainPrompt(const char* name, int shown, int tagged) {
  char text[128];
  std::snprintf(text, sizeof text, "  File: %s  (%d of %d)     Space - continue          Q - quit ", name, shown,
                tagged);
  return text;
}

std::string SpeedPrompt(const char* name, int shown, int tagged, int bps) {
  char text[128];
  std::snprintf(text, sizeof text, "  File: %s  (%d of %d)   Space - continue   Q - quit   %d bps ", name, shown,
                tagged, bps);
  return text;
}

class ViewSpeedTest : public GalleryTest {
 protected:
  void SetUp() override {
    GalleryTest::SetUp();
    dir.Write("a.ans", "ART-A\r\n");
    dir.Write("b.ans", "ART-B\r\n");
    // The waits of a paced display let time pass; the waits for a key hand
    // over the next key with time standing still.
    clock.on_wait_context = this;
    clock.on_wait = [](void* context, int) {
      auto* self = static_cast<ViewSpeedTest*>(context);
      if (door::PacedDisplayRunning()) return true;
      self->key_times.push_back(self->clock.Millis());
      self->keys.DoorWaits();
      return false;
    };
  }
  void Tag(const std::vector<std::string>& names) {
    std::vector<HandRecord> records;
    for (const std::string& name : names) records.push_back(NamedRecord(name.c_str()));
    WriteCatalogue(records);
    ReadDescriptions();
    for (DescriptionEntry* e = FirstListEntry; e != nullptr; e = NextListEntry(e)) SetEntryTagged(e, true);
    nTagged = static_cast<int16_t>(names.size());
  }
  // The prompt bar of the screen at the nth key, padded as the bar is.
  std::string PromptAt(size_t n) const { return Cells(keys.shots.at(n), 24, 1, 80); }
  static std::string Padded(const std::string& prompt) { return prompt + std::string(80 - prompt.size(), ' '); }

  static void ExpectNoTagsLeft() {
    EXPECT_EQ(nTagged, 0);
    for (DescriptionEntry* e = FirstListEntry; e != nullptr; e = NextListEntry(e)) EXPECT_FALSE(EntryTagged(e));
  }

  std::vector<int64_t> key_times;  // the clock when each key was handed over
};

// The bar, as the viewer draws it after a piece that left grey on black.
std::string Bar(const std::string& prompt) {
  return "\x1b[24;1H\x1b[44m\x1b[K" + prompt + "\x1b[40m";
}

// A screen cleared, the colours sent in full, and the piece: a piece shown
// from its top.
std::string FromTheTop(const std::string& piece) { return "\f\x1b[2J\x1b[H\x1b[0;37;40m" + piece; }

TEST_F(ViewSpeedTest, BStepsThroughTheSpeedsAndShowsThePieceAgain) {
  Start(38400);
  Tag({"a.ans"});
  keys.Type("BBBBBBB ");
  ViewAnsi();
  EXPECT_EQ(keys.left(), 0u);
  const std::vector<int> speeds = {0, 2400, 9600, 19200, 38400, 57600, 0, 2400};
  ASSERT_EQ(keys.shots.size(), speeds.size());
  const std::string& out = AllSent();
  size_t at = out.find(PlainPrompt("a.ans", 1, 1));
  ASSERT_NE(at, std::string::npos) << Printable(out);
  for (size_t i = 0; i < speeds.size(); ++i) {
    SCOPED_TRACE(testing::Message() << "after " << i << " B, " << speeds[i] << " bps");
    const std::string prompt = speeds[i] == 0 ? PlainPrompt("a.ans", 1, 1) : SpeedPrompt("a.ans", 1, 1, speeds[i]);
    EXPECT_EQ(PromptAt(i), Padded(prompt));
    EXPECT_EQ(Cells(keys.shots[i], 1, 1, 5), "ART-A");
    EXPECT_EQ(keys.shots[i].At(24, 80).attr, 0x17);
    if (i == 0) continue;
    // Cleared, the piece again, the bar with the new speed.
    const std::string redraw = FromTheTop("ART-A\r\n") + Bar(prompt);
    const size_t next = out.find(redraw, at);
    EXPECT_NE(next, std::string::npos) << Printable(out);
    if (next != std::string::npos) at = next + redraw.size();
  }
}

TEST_F(ViewSpeedTest, ThePieceTakesAsLongAsTheSpeedSays) {
  std::string big;
  for (int i = 1; i <= 30; ++i) big += "LINE" + std::to_string(100 + i) + std::string(71, '.') + "\r\n";
  ASSERT_EQ(big.size(), 2400u);  // 10 s at 2400 bps, 0.42 s at 57600
  dir.Write("big.ans", big);
  Start(38400);
  Tag({"big.ans"});
  keys.Type("BBBBB ");
  ViewAnsi();
  ASSERT_EQ(key_times.size(), 6u);
  const int speeds[] = {2400, 9600, 19200, 38400, 57600};
  for (size_t i = 0; i < 5; ++i) {
    SCOPED_TRACE(speeds[i]);
    const int64_t expected = 2400 * 10000 / speeds[i];
    EXPECT_GE(key_times[i + 1] - key_times[i], expected - door::DisplayPace::kSliceMillis);
    EXPECT_LE(key_times[i + 1] - key_times[i], expected + door::DisplayPace::kSliceMillis);
  }
  EXPECT_EQ(Count(AllSent(), big), 6) << "the piece whole each time";
}

// The speed holds for the following pieces of the viewing; the next viewing
// starts at full speed.
TEST_F(ViewSpeedTest, SpeedHoldsForThisViewingOnly) {
  Start(38400);
  Tag({"a.ans", "b.ans"});
  keys.Type("B  ");
  ViewAnsi();
  ASSERT_EQ(keys.shots.size(), 3u);
  const std::string second = SpeedPrompt("b.ans", 2, 2, 2400);
  EXPECT_EQ(PromptAt(2), Padded(second));
  EXPECT_NE(AllSent().find(Bar(SpeedPrompt("a.ans", 1, 2, 2400)) + FromTheTop("ART-B\r\n") + Bar(second)),
            std::string::npos)
      << Printable(AllSent());
  EXPECT_GT(key_times[2], key_times[1]) << "ART-B was paced";

  SetEntryTagged(FirstListEntry, true);
  nTagged = 1;
  keys.shots.clear();
  keys.Type(" ");
  ViewAnsi();
  ASSERT_EQ(keys.shots.size(), 1u);
  const std::string plain = PlainPrompt("a.ans", 1, 1);
  EXPECT_EQ(PromptAt(0), Padded(plain));
}

// A key in the middle of a paced piece: the rest is not sent, the prompt is
// drawn, and the key does at the prompt what it always does.
TEST_F(ViewSpeedTest, KeysDuringAPacedPiece) {
  struct Case {
    const char* name;
    const char* key;
    std::vector<std::string> prompts;  // at each key wait after the key
    int pieces_started;                // ART-B or the big piece shown from the top
  };
  std::string big;
  for (int i = 1; i <= 30; ++i) big += "LINE" + std::to_string(100 + i) + std::string(71, '.') + "\r\n";
  dir.Write("big.ans", big);
  const std::vector<Case> cases = {
      {"space: next piece", " ", {SpeedPrompt("b.ans", 2, 2, 2400)}, 1},
      {"Q: the viewing ends", "Q", {}, 0},
      {"q", "q", {}, 0},
      {"S: stops, then goes on as any key", "S", {SpeedPrompt("b.ans", 2, 2, 2400)}, 1},
      {"B: the next speed, from the top", "B", {SpeedPrompt("big.ans", 1, 2, 9600)}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Start(38400);
    Tag({"big.ans", "b.ans"});
    keys.Type("B");
    keys.TypeAfter("LINE105", 2, c.key);  // during the paced showing, once five lines have gone
    for (size_t i = 0; i < c.prompts.size(); ++i) keys.Type("Q");
    ViewAnsi();
    EXPECT_EQ(keys.left(), 0u);
    const std::string& out = AllSent();
    const std::string cut_prompt = Bar(SpeedPrompt("big.ans", 1, 2, 2400));
    const size_t bar = out.find(cut_prompt);
    ASSERT_NE(bar, std::string::npos) << "the prompt is drawn after the stopped piece\n" << Printable(out);
    const size_t paced = out.rfind(FromTheTop("LINE101"), bar);
    ASSERT_NE(paced, std::string::npos);
    const std::string shown = out.substr(paced, bar - paced);
    EXPECT_LT(shown.size(), 700u) << "the rest of the piece was not sent";
    EXPECT_NE(shown.find("LINE105"), std::string::npos);
    EXPECT_EQ(Count(out, "ART-B"), c.pieces_started);
    ASSERT_EQ(keys.shots.size(), 1 + c.prompts.size());
    for (size_t i = 0; i < c.prompts.size(); ++i) {
      EXPECT_EQ(PromptAt(i + 1), Padded(c.prompts[i]));
    }
    ExpectNoTagsLeft();
    Restart();
  }
}

}  // namespace
}  // namespace door_test
