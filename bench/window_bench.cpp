// Bytes sent to restore a protocol window (columns 30 to 47, rows 5 to 12)
// over a full screen of ANSI art, against a plain full redraw of the covered
// cells: each row positioned, each cell's character sent, and a complete
// colour sequence whenever the attribute changes. Counts, not times: the
// iteration time is meaningless here.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "bench/bench_corpus.h"
#include "door/drivers/drivers.h"
#include "door/record/od_control.h"
#include "door/session/kernel.h"
#include "door/session/od_session.h"
#include "door/terminal/od_terminal.h"
#include "door/testing/door_doubles.h"
#include "door/testing/loopback_line.h"
#include "door/testing/test_clock.h"

namespace {

constexpr int kLeft = 30, kTop = 5, kRight = 47, kBottom = 12;

door::LoopbackLine gLine;
door::LocalScreen gScreen;
door::NoKeyboard gKeyboard;
door::TestClock gClock;
door::SystemProcess gProcess;

void StartSession() {
  door::InstallSessionDrivers({&gLine, &gScreen, &gKeyboard, &gClock, &gProcess});
  door::StartSessionOnDrivers(38400);
}

std::string Sent() {
  for (int i = 0; i < 1000 && gLine.Pending() > 0; ++i) gLine.Pump();
  return gLine.TakeSent();
}

// The art on the whole screen, as a display draws it: sent to the caller and
// interpreted on the local screen, so the covered cells hold the art's glyphs
// and colours.
void ShowArt() {
  const std::string art = bench::DrawnPart("demo/art/SUNSET.ANS");
  od_clr_scr();
  od_emulate(art.data(), static_cast<int>(art.size()));
  Sent();
}

// A full SGR for attr: reset, then bold, blink, foreground and background.
std::string ColourSequence(uint8_t attr) {
  static const int kAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "\x1b[0;%s%s3%d;4%dm", (attr & 0x08) ? "1;" : "", (attr & 0x80) ? "5;" : "",
                kAnsi[attr & 7], kAnsi[(attr >> 4) & 7]);
  return buffer;
}

size_t FullRedrawBytes() {
  std::string out;
  int current = -1;
  for (int row = kTop; row <= kBottom; ++row) {
    char at[16];
    std::snprintf(at, sizeof at, "\x1b[%d;%dH", row, kLeft);
    out += at;
    for (int col = kLeft; col <= kRight; ++col) {
      const door::Cell cell = gScreen.At(row, col);
      if (cell.attr != current) {
        out += ColourSequence(cell.attr);
        current = cell.attr;
      }
      out += static_cast<char>(cell.ch);
    }
  }
  return out.size();
}

void BM_WindowRestore(benchmark::State& state) {
  StartSession();
  size_t door_bytes = 0, redraw_bytes = 0;
  for (auto _ : state) {
    ShowArt();
    redraw_bytes = FullRedrawBytes();
    void* window = od_window_create(kLeft, kTop, kRight, kBottom, "ZMODEM", 0x1F, 0x1F, 0x1B, 0);
    if (window == nullptr) std::abort();
    Sent();
    od_window_remove(window);
    door_bytes = Sent().size();
  }
  state.counters["door_bytes"] = static_cast<double>(door_bytes);
  state.counters["redraw_bytes"] = static_cast<double>(redraw_bytes);
  door::RemoveSessionDrivers();
}
BENCHMARK(BM_WindowRestore)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
