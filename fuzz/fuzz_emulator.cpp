// The local terminal emulator (ANSI and AVATAR/0+): any bytes drawn on the
// screen model, once in one piece and once cut into pieces of the size the
// first byte gives, and once in those pieces with drawing deferred (the
// screen looked at after the pieces the second byte picks). All three
// screens must come out the same. The second byte's top bit picks the
// reading: an AVATAR terminal's or an ANSI terminal's (where Ctrl-V and
// Ctrl-Y are glyphs, and AVATAR's insert mode never starts). Seeds include
// theme screens from tools/make-wild-art (bare line feeds, homes, clears).
#include <cstdlib>
#include <string>

#include "door/drivers/local_screen.h"
#include "door/terminal/emulator.h"
#include "fuzz/fuzz_support.h"

namespace {

void CheckCursor(const door::LocalScreen& s) {
  const door::Rect w = s.Window();
  if (w.left < 1 || w.top < 1 || w.right > door::LocalScreen::kColumns || w.bottom > door::LocalScreen::kRows) {
    std::abort();
  }
  if (s.Row() < 1 || s.Row() > s.WindowRows() || s.Column() < 1 || s.Column() > s.WindowColumns()) std::abort();
}

bool SameScreen(const door::LocalScreen& a, const door::LocalScreen& b) {
  for (int row = 1; row <= door::LocalScreen::kRows; ++row) {
    for (int col = 1; col <= door::LocalScreen::kColumns; ++col) {
      if (!(a.At(row, col) == b.At(row, col))) return false;
    }
  }
  return a.Row() == b.Row() && a.Column() == b.Column() && a.Attribute() == b.Attribute();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::InputReader input(data, size);
  const size_t piece = input.Byte() % 16 + 1;
  const uint8_t second = input.Byte();
  const unsigned look_every = second % 8 + 1;
  const bool avatar = (second & 0x80) != 0;
  const std::string_view text = input.Rest();
  auto start = [avatar](door::Emulator& emulator) {
    emulator.Reset();
    emulator.SetAvatarTerminal(avatar);
  };

  door::LocalScreen whole_screen;
  door::Emulator whole(whole_screen);
  start(whole);
  whole.Feed(text.data(), text.size());
  CheckCursor(whole_screen);

  door::LocalScreen cut_screen;
  door::Emulator cut(cut_screen);
  start(cut);
  for (size_t at = 0; at < text.size(); at += piece) {
    cut.Feed(text.data() + at, std::min(piece, text.size() - at));
    CheckCursor(cut_screen);
  }
  if (!SameScreen(whole_screen, cut_screen)) std::abort();
  if (whole.InsertMode() != cut.InsertMode() || (!avatar && whole.InsertMode())) std::abort();

  door::LocalScreen deferred_screen;
  door::Emulator deferred(deferred_screen);
  start(deferred);
  deferred.SetDeferredDrawing(true);
  door::LocalScreen drawn_screen;
  door::Emulator drawn(drawn_screen);
  start(drawn);
  unsigned pieces = 0;
  for (size_t at = 0; at < text.size(); at += piece) {
    const size_t n = std::min(piece, text.size() - at);
    deferred.Feed(text.data() + at, n);
    drawn.Feed(text.data() + at, n);
    CheckCursor(deferred_screen);
    if (++pieces % look_every == 0 && !SameScreen(drawn_screen, deferred_screen)) std::abort();
  }
  if (!SameScreen(whole_screen, deferred_screen) || deferred_screen.bells != whole_screen.bells) std::abort();
  if (whole.InsertMode() != deferred.InsertMode()) std::abort();

  // The input over and over, a display long enough to be skipped through,
  // looked at only at its end: for one input length in sixteen, as it costs
  // about fifty times a short one. Not with AVATAR's insert mode in it:
  // nothing is skipped then, and every glyph pushing its line right is slow.
  if (text.size() >= 16 && text.size() % 16 == 0 && (!avatar || text.find("\x16\x09") == std::string_view::npos)) {
    std::string long_text;
    while (long_text.size() < 49 * 1024) long_text += text;
    door::LocalScreen long_drawn_screen, long_deferred_screen;
    door::Emulator long_drawn(long_drawn_screen), long_deferred(long_deferred_screen);
    start(long_drawn);
    start(long_deferred);
    long_deferred.SetDeferredDrawing(true);
    long_drawn.Feed(long_text.data(), long_text.size());
    for (size_t at = 0; at < long_text.size(); at += 255) {
      long_deferred.Feed(long_text.data() + at, std::min<size_t>(255, long_text.size() - at));
    }
    if (!SameScreen(long_drawn_screen, long_deferred_screen) || long_deferred_screen.bells != long_drawn_screen.bells ||
        long_drawn.InsertMode() != long_deferred.InsertMode()) {
      std::abort();
    }
    // A cursor restore and a glyph show the saved cursor the display left.
    const std::string_view probe = "\x1b[u*";
    long_drawn.Feed(probe.data(), probe.size());
    long_deferred.Feed(probe.data(), probe.size());
    if (!SameScreen(long_drawn_screen, long_deferred_screen)) std::abort();
  }
  return 0;
}
