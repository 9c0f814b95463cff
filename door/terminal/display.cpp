// Showing screen and art files: sent to the caller piece by piece, drawn on
// the local screen through the emulator, with hot keys, pause and stop.
#include "door/terminal/display.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <optional>
#include <string_view>

#include "door/drivers/drivers.h"
#include "door/terminal/art_end.h"
#include "door/terminal/display_file.h"
#include "door/terminal/display_pace.h"
#include "door/terminal/display_pieces.h"
#include "door/terminal/key_queue.h"
#include "door/terminal/notice_box.h"
#include "door/terminal/od_terminal.h"
#include "door/terminal/send.h"
#include "door/terminal/supervisor_link.h"
#include "door/terminal/whole_keys.h"

namespace door {

namespace {

std::optional<Emulator>& EmulatorSlot() {
  static std::optional<Emulator> emulator;
  return emulator;
}

// True while current_attribute has not taken the colours of bytes the
// emulator kept for later (see DrawLocal).
bool colours_behind = false;

// A fresh emulator on the screen in force; apart, so that the look
// LocalEmulator makes for every piece of a display stays short.
[[gnu::noinline]] Emulator& NewLocalEmulator() { return EmulatorSlot().emplace(screen()); }

// The hot keys of the od_hotkey_menu call in progress.
struct HotKeys {
  const char* keys = nullptr;
  char pressed = 0;
};
HotKeys hot_keys;

// Takes the hot keys out of force however the display ends.
class HotKeyScope {
 public:
  explicit HotKeyScope(const char* keys) { hot_keys = HotKeys{keys, 0}; }
  ~HotKeyScope() { hot_keys = HotKeys{}; }
  HotKeyScope(const HotKeyScope&) = delete;
  HotKeyScope& operator=(const HotKeyScope&) = delete;
};

// Lets current_attribute follow the colours the bytes the emulator followed
// left on the caller's terminal: unknown (-1) while those hold reverse,
// underline or concealment, so the next od_set_attrib starts with a reset.
void FollowLocalColours(Emulator& emulator) {
  uint8_t attr = 0;
  const bool changed = emulator.TakeAttributeChange(&attr);
  if (emulator.BeyondAttribute()) {
    od_control.current_attribute = -1;
  } else if (changed) {
    od_control.current_attribute = attr;
  }
}

// Draws the bytes. Bytes a deferred display keeps for later leave
// current_attribute alone until they are followed (SettleLocalDisplay).
void DrawLocal(const char* data, size_t n) {
  Emulator& emulator = LocalEmulator();
  emulator.SetAvatarTerminal(od_control.caller_avatar != 0);
  emulator.Feed(data, n);
  // Kept bytes may be followed by anything that looks at the screen, which
  // cannot set current_attribute: SettleLocalDisplay does, whenever it runs.
  colours_behind = !emulator.Settled();
  if (!colours_behind) FollowLocalColours(emulator);
}

using Piece = std::string_view;

void DrawLocal(Piece piece) { DrawLocal(piece.data(), piece.size()); }

// The piece loop runs the supervisor once for every piece itself.
void SendOnly(Piece piece) { SendToCaller(piece.data(), piece.size(), CallerBytes::kFile); }

// With nobody watching the local screen (no console), the emulator draws only
// what decides the screen the display leaves; it is drawn in full when the
// display ends, or before anything else uses the screen meanwhile.
// An AVATAR file's Ctrl-V and Ctrl-Y are commands whoever the caller is, for
// as long as it is shown; the door's own output is read as the caller's
// terminal reads it.
class AvatarFileScope {
 public:
  explicit AvatarFileScope(bool avatar) { LocalEmulator().SetAvatarFile(avatar); }
  ~AvatarFileScope() { LocalEmulator().SetAvatarFile(false); }
  AvatarFileScope(const AvatarFileScope&) = delete;
  AvatarFileScope& operator=(const AvatarFileScope&) = delete;
};

class DeferredDrawingScope {
 public:
  DeferredDrawingScope() { LocalEmulator().SetDeferredDrawing(drivers().mirror == nullptr); }
  ~DeferredDrawingScope() {
    SettleLocalDisplay();
    LocalEmulator().SetDeferredDrawing(false);
  }
  DeferredDrawingScope(const DeferredDrawingScope&) = delete;
  DeferredDrawingScope& operator=(const DeferredDrawingScope&) = delete;
};

// The caller's terminal gets none of what was queued: whatever sequence or
// command it cut off, the translator for a caller on UTF-8 starts afresh.
void DiscardQueuedOutput() {
  if (drivers().line != nullptr) line().DiscardOutput();
  caller_utf8_output().Reset();
}

int Lower(int key) { return std::tolower(key & 0xFF); }

// Takes every waiting key; true when one of them is a hot key.
bool HotKeyPressed() {
  for (Key key; PollKey(&key);) {
    if (key.Extended()) continue;
    for (const char* k = hot_keys.keys; *k != '\0'; ++k) {
      if (Lower(static_cast<unsigned char>(*k)) == Lower(key.character)) {
        hot_keys.pressed = *k;
        DiscardQueuedOutput();
        return true;
      }
    }
  }
  return false;
}

// A pass takes one sysop key, and the display runs one pass a piece: keys
// typed on the local keyboard together with a P are taken in now, so that
// they go with the key buffer the pause empties (at most a line's worth).
void TakeKeysTypedAhead() {
  constexpr int kMostKeys = 80;
  Keyboard* keyboard = drivers().keyboard;
  for (int k = 0; k < kMostKeys && keyboard != nullptr && keyboard->KeyWaiting(); ++k) door::Supervise();
}

// Acts on pause and stop requests; true when the display is to end.
bool StopRequested() {
  FlowRequests& flow = flow_requests();
  if (flow.pause) {
    TakeKeysTypedAhead();
    od_clear_keybuffer();
    GetKey();
    flow.pause = false;  // a P that resumed does not pause again
  }
  if (flow.stop) {
    flow.stop = false;
    DiscardQueuedOutput();
    return true;
  }
  return false;
}

void ShowPieces(DisplayFiles& files) {
  AvatarFileScope avatar_file(files.avatar);
  DeferredDrawingScope deferred;
  PieceReader main(files.main.get(), ArtEndOfFile(fileno(files.main.get())),
                   files.rip ? PieceReader::Cut::kAtLineEnd : PieceReader::Cut::kBySize);
  PieceReader text_file(files.companion.get(), files.companion ? ArtEndOfFile(fileno(files.companion.get())) : 0,
                        PieceReader::Cut::kAtLineEnd);
  Piece piece;
  Piece text;
  bool companion = files.companion != nullptr;
  DisplayPace pace(files.rip);
  for (;;) {
    door::Supervise();
    if (hot_keys.keys != nullptr && HotKeyPressed()) return;
    if (StopRequested()) return;
    if (pace.Hold()) continue;
    if (!pace.Next(main, &piece)) {
      while (companion && text_file.Next(&text)) DrawLocal(text);
      return;
    }
    if (files.rip) {
      SendOnly(piece);
      // The text companion keeps pace with the RIP file, a piece each; once it
      // has ended the rest of the RIP file is only sent.
      if (companion) {
        if (text_file.Next(&text)) {
          DrawLocal(text);
        } else {
          companion = false;
        }
      }
    } else {
      DrawLocal(piece);
      SendOnly(piece);
    }
  }
}

// A file may end inside an AVATAR command (art often ends in a stray Ctrl-V
// before its line end): the caller's AVATAR terminal would take the door's
// next bytes for the missing ones. NULs finish it: NUL is no command, and a
// zero count, size or area draws nothing; a zero position or colour stands
// only until the door's next move or colour, and the local screen takes the
// same bytes.
void FinishOpenAvatarCommand() {
  if (od_control.caller_avatar == 0) return;
  std::array<char, 260> nuls{};
  // A pattern repeat asks for its pattern and count once its length is in.
  for (int pass = 0; pass < 3; ++pass) {
    const auto wanted = std::min(static_cast<size_t>(LocalEmulator().OpenAvatarBytes()), nuls.size());
    if (wanted == 0) return;
    DrawLocal(nuls.data(), wanted);
    SendOnly(Piece(nuls.data(), wanted));
  }
}

// Waits until the last byte has left for the caller, supervising meanwhile.
void DrainTransmitQueue() {
  if (od_control.caller_bps == 0 || drivers().line == nullptr) return;
  Line& l = line();
  l.Pump();
  while (l.Pending() > 0 && l.Carrier()) {
    door::WaitForInput();
    door::Supervise();
    l.Pump();
  }
}

int SendFile(const char* name) {
  if (name == nullptr) {
    od_control.last_error = kErrParameter;
    return 0;
  }
  DisplayFiles files;
  if (!OpenDisplayFiles(name, &files)) {
    od_control.last_error = kErrFileOpen;
    return 0;
  }
  LocalEmulator().Reset();
  flow_requests() = FlowRequests{};
  NoticeBox box;
  if (files.rip_only && !box.Show(screen(), NoticeBox::TextFor(name, !files.explicit_name))) return 0;
  ShowPieces(files);
  if (!files.rip) FinishOpenAvatarCommand();
  files = DisplayFiles{};
  if (box.Shown()) {
    DrainTransmitQueue();
    box.Remove();
  }
  return 1;
}

}  // namespace

Emulator& LocalEmulator() {
  std::optional<Emulator>& emulator = EmulatorSlot();
  if (!emulator || &emulator->screen() != &screen()) return NewLocalEmulator();
  return *emulator;
}

void EmulateLocal(const char* data, size_t n) {
  if (data == nullptr) return;
  DrawLocal(data, n);
}

void ResetLocalEmulator() {
  EmulatorSlot().reset();
  colours_behind = false;
}

void SettleLocalDisplay() {
  std::optional<Emulator>& emulator = EmulatorSlot();
  if (!colours_behind || !emulator.has_value()) return;
  colours_behind = false;
  emulator->Settle();
  FollowLocalColours(*emulator);
}

}  // namespace door

int od_send_file(const char* filename) {
  door::EnsureStarted();
  return door::SendFile(filename);
}

char od_hotkey_menu(const char* filename, const char* hotkeys, bool wait) {
  door::EnsureStarted();
  if (hotkeys == nullptr) {
    od_control.last_error = kErrParameter;
    return 0;
  }
  int shown = 0;
  char pressed = 0;
  {
    door::HotKeyScope scope(hotkeys);
    shown = door::SendFile(filename);
    pressed = door::hot_keys.pressed;
  }
  if (shown == 0) return 0;
  if (pressed != 0) return pressed;
  if (!wait) return 0;
  char key = od_get_answer(hotkeys);
  door::DiscardQueuedOutput();
  return key;
}
