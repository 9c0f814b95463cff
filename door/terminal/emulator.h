// The local terminal emulator: interprets ANSI X3.64 and AVATAR/0+ sequences
// in displayed files and draws the result on the sysop's screen model as the
// caller's terminal draws it: the control bytes such a terminal does not act
// on are glyphs (see terminal_glyphs.h), and Ctrl-V and Ctrl-Y are AVATAR
// commands only for an AVATAR terminal or in an AVATAR file. It sends
// nothing and touches no session state; the caller reads the colour changes
// it made with TakeAttributeChange().
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "door/drivers/local_screen.h"
#include "door/terminal/emulator_tables.h"
#include "door/terminal/sync_point.h"
#include "door/terminal/terminal_glyphs.h"

namespace door {

class Emulator {
 public:
  // Starts in the screen's present colours, touching nothing.
  explicit Emulator(LocalScreen& screen) : screen_(screen) { AdoptAttribute(screen.Attribute()); }
  // Draws what it left for later first.
  ~Emulator();
  // A copy starts in the same state but holds nothing for a deferred draw:
  // the original first follows every byte it kept (see Settle).
  Emulator(const Emulator&) = default;
  Emulator& operator=(const Emulator&) = delete;

  // Starts a display: attribute 7 on the screen, no sequence in progress,
  // insert mode off, saved cursor at home.
  void Reset();

  // Interprets and draws the bytes. Sequences may be split across calls.
  void Feed(const char* data, size_t n);

  // True when a colour command was applied since the last call; *attr is then
  // the screen's attribute now.
  bool TakeAttributeChange(uint8_t* attr);
  // True while the colours in force hold what a PC attribute cannot (reverse,
  // underline, concealment, or the colour underline left unknown): the
  // caller's terminal then shows something other than the screen's attribute.
  bool BeyondAttribute();

  // The bytes go to a terminal that speaks AVATAR: Ctrl-V and Ctrl-Y are
  // its commands, and its clear screen (Ctrl-L) also sets attribute 3; any
  // other terminal draws them as glyphs and keeps its colours on a clear.
  void SetAvatarTerminal(bool on);
  // The bytes are an AVATAR file (.AVT): Ctrl-V and Ctrl-Y are commands
  // whatever the terminal.
  void SetAvatarFile(bool on);
  bool AvatarCommands() const { return glyphs_ == &kAvatarGlyphs; }

  bool InsertMode() {
    Settle();
    return insert_;
  }
  // The bytes an AVATAR command the bytes so far left open still wants (a
  // Ctrl-V without its command byte, or a command or Ctrl-Y short of its
  // arguments), 0 when none is open. A pattern repeat wants more once its
  // length has come.
  int OpenAvatarBytes();
  LocalScreen& screen() { return screen_; }

  // Deferred drawing, for a screen nobody is watching: Feed then keeps the
  // cursor, the colours and the scroll count exact but leaves the cells, and
  // holds on to the bytes that decide the cells the screen shows now: those
  // since the last point after which the whole window was scrolled out or
  // cleared (or, at most kDeferredBytes of them, after which it draws). They
  // are drawn as soon as anyone reads or changes the screen, when deferring
  // is switched off, and by DrawDeferred; the cells then come out exactly as
  // drawing every byte would have made them.
  static constexpr size_t kDeferredBytes = 64 * 1024;
  void SetDeferredDrawing(bool on);
  bool DeferredDrawing() const { return defer_; }
  void DrawDeferred();
  // Bytes held for a deferred draw.
  size_t HeldBytes() const { return hold_.pending ? hold_.bytes.size() - hold_.begin : 0; }

  // While deferring, Feed only keeps the bytes (at most kUnfollowedBytes)
  // and follows them when anyone asks for the emulator's state or the
  // screen's, when it has kept that many, and when the display ends. Of a
  // long stretch only the end is followed: from the first point near it
  // where the bytes decide the cursor and the colours whatever came before,
  // and after which the window scrolls out (see sync_point.h); where there is
  // none, every byte. TakeAttributeChange, BeyondAttribute and InsertMode
  // settle first; Settled() tells whether a call would.
  static constexpr size_t kUnfollowedBytes = 1024 * 1024;
  void Settle();
  bool Settled() const { return unfollowed_.bytes.empty(); }
  // Bytes left unfollowed at skip points so far.
  uint64_t BytesSkipped() const { return unfollowed_.skipped; }

 private:
  enum class State : uint8_t {
    kGround,
    kEscape,              // after ESC
    kEscapeIntermediate,  // ESC followed by intermediate bytes
    kCsi,                 // ESC [
    kAvatarCommand,       // after ^V, waiting for the command byte
    kAvatarArguments,     // collecting the command's argument bytes
  };

  static constexpr int kMaxParameters = 16;
  static constexpr int kMaxParameterValue = 9999;
  static constexpr int kMaxSequenceLength = 64;
  // AVATAR pseudo-command for ^Y c n, handled with the ^V commands' arguments.
  static constexpr uint8_t kAvatarRepeat = 0xFF;

  size_t FeedGround(const uint8_t* p, size_t n);
  // A whole CSI sequence of digits and separators at p (an ESC), applied at
  // once; the bytes taken, or 0 when the sequence is not complete in the
  // buffer or has anything else in it (the state machine then reads it).
  size_t QuickCsi(const uint8_t* p, size_t n);
  size_t KnownColourSequence(const uint8_t* p, size_t n);
  size_t GlyphsAndColours(const uint8_t* p, size_t n);
  size_t GlyphsAndColoursUndrawn(const uint8_t* p, size_t n, int width, int col);
  void Control(uint8_t c);
  void Escape(uint8_t c);
  void EscapeIntermediate(uint8_t c);
  size_t FeedCsi(const uint8_t* p, size_t n);
  void Csi(uint8_t c);
  void CsiFinal(uint8_t c);
  void AvatarCommand(uint8_t c);
  void AvatarArgument(uint8_t c);
  void AvatarExecute();
  int AvatarArgumentCount() const;

  // Drawing.
  void Repeat(uint8_t c, int count);
  void MoveCursor(int rows, int cols);
  void Tab();
  void EraseDisplay(int mode);
  void EraseLine(int mode);
  void BlankCells(int row, int first_col, int last_col, uint8_t ch, uint8_t attr);
  void FillBlock(uint8_t ch, uint8_t attr, int rows, int cols);
  void ScrollArea(bool up, int lines, int top, int left, int bottom, int right);
  void ShiftLines(bool up, int lines);
  void InsertCell();
  void DeleteCell();

  // Colours.
  void SyncColours();
  void AdoptAttribute(uint8_t attr);
  void ApplyColours();
  void SetAttribute(uint8_t attr);
  void SelectGraphicRendition();

  ColourChange SgrChange() const;
  void ApplyColourChange(ColourChange change);

  // Colour sequences met before, by their bytes after ESC [ up to and
  // including the final 'm' (at most 16 of them, packed little-end first in
  // two words; 0 for an empty slot). Art repeats a few dozen such sequences
  // all over, some as long as ESC [ 0 ; 1 ; 5 ; 3 3 ; 4 4 m. Cursor-forward
  // sequences (art's runs of blanks) are kept the same way, with the columns
  // they move.
  struct SgrKey {
    uint64_t low = 0, high = 0;
    bool operator==(const SgrKey&) const = default;
    bool Empty() const { return low == 0; }
  };
  struct KnownSgr {
    SgrKey key;
    ColourChange change;
    uint16_t forward = 0;  // columns a cursor-forward moves; 0: a colour sequence
  };
  // Two slots a bucket, the one used last first: art's hundred or so
  // sequences then seldom push each other out.
  static constexpr size_t kKnownSgrSlots = 1024;
  static size_t KnownSgrBucket(SgrKey key) {
    return static_cast<size_t>(((key.low ^ (key.high * 0xC2B2AE3D27D4EB4FULL)) * 0x9E3779B97F4A7C15ULL) >> 55) * 2;
  }
  const KnownSgr* FindKnownSgr(SgrKey key) const {
    const size_t b = KnownSgrBucket(key);
    if (known_sgr_[b].key == key) return &known_sgr_[b];
    if (known_sgr_[b + 1].key == key) return &known_sgr_[b + 1];
    return nullptr;
  }
  // The key of the sequence whose bytes after ESC [ begin at p, with its
  // length from the ESC; false when its final byte is not within the
  // sixteen (or, with fewer than sixteen bytes left, the eight) bytes read.
  static bool SgrKeyAt(const uint8_t* p, size_t n, SgrKey* key, size_t* length);
  const KnownSgr* KnownColourSequenceAt(const uint8_t* p, size_t n, size_t* length) const;
  void StoreKnownSgr(SgrKey key, ColourChange change, uint16_t forward) {
    const size_t b = KnownSgrBucket(key);
    if (!(known_sgr_[b].key == key)) known_sgr_[b + 1] = known_sgr_[b];
    known_sgr_[b] = KnownSgr{key, change, forward};
  }
  void ApplyKnown(const KnownSgr& known);

  int Parameter(int i, int fallback) const;

  // The parse and drawing loop over bytes.
  void Run(const uint8_t* p, size_t n);
  // Takes up another reading of the bytes, after drawing what was held for
  // later as the old one reads it.
  void ReadAs(bool avatar_terminal, bool avatar_file);
  void FeedDeferred(const uint8_t* p, size_t n);
  void Keep(const uint8_t* p, size_t n);
  bool MaySkip() const;
  void SkipTo(const SyncPoint& point);

  // What a deferred draw starts from: the state at a point between two
  // feeds with no sequence in progress.
  struct Resume {
    int row = 1, col = 1;
    uint8_t screen_attr = 0x07;
    bool insert = false;
    int saved_row = 1, saved_col = 1;
    uint16_t colours = 0x07;
    uint8_t applied = 0x07;
  };
  // A point the held bytes may start from once every row of the window at
  // that point has been scrolled out or cleared.
  struct Restart {
    size_t offset = 0;  // into held_
    Resume resume;
    uint64_t scrolled = 0;  // the screen's scroll count then
    uint64_t clears = 0;    // clears_ then
  };
  static constexpr size_t kRestarts = 64;
  Resume TakeResume() const;
  void ApplyResume(const Resume& r);
  void NoteRestart();
  bool RestartUsable(const Restart& r) const;
  void MoveToUsableRestart();
  void HoldBytes(const uint8_t* p, size_t n);
  static void DrawDeferredOf(void* emulator);

  LocalScreen& screen_;

  // Bytes kept and not followed yet (see Settle). Declared first among the
  // state: copying an emulator copies this first, which settles the original
  // before the rest of its state is copied.
  struct Unfollowed {
    std::vector<uint8_t> bytes;
    Emulator* owner = nullptr;  // the emulator that kept them
    bool settling = false;
    uint64_t skipped = 0;

    Unfollowed() = default;
    Unfollowed(const Unfollowed& other) {
      if (other.owner != nullptr) other.owner->Settle();
    }
    Unfollowed& operator=(const Unfollowed&) = delete;
  };
  Unfollowed unfollowed_;

  State state_ = State::kGround;
  bool insert_ = false;
  bool avatar_terminal_ = false;
  bool avatar_file_ = false;
  // The bytes drawn as glyphs: the ANSI or the AVATAR terminal's table.
  const GlyphTable* glyphs_ = &kAnsiGlyphs;

  // ANSI sequence being read.
  std::array<uint16_t, kMaxParameters> params_{};
  int param_count_ = 0;  // 0 before any parameter byte, else index of the one being read + 1
  int sequence_length_ = 0;
  bool private_marker_ = false;
  bool intermediate_ = false;

  // AVATAR command being read.
  uint8_t avatar_command_ = 0;
  int avatar_have_ = 0;
  std::array<uint8_t, 260> avatar_args_{};

  int saved_row_ = 1, saved_col_ = 1;

  // Colour state in ANSI terms, packed as a PC attribute (foreground, bright,
  // background, blink) with the reverse, conceal and underline flags above
  // it; applied_ is the attribute last put on the screen.
  uint16_t colours_ = 0x07;
  uint8_t applied_ = 0x07;
  bool attribute_changed_ = false;

  std::array<KnownSgr, kKnownSgrSlots> known_sgr_{};

  // Deferred drawing (see SetDeferredDrawing).
  bool defer_ = false;
  // What is held for a deferred draw. A copy of the emulator holds nothing:
  // what the original held, the original draws.
  struct Hold {
    bool pending = false;  // bytes from begin on are not drawn yet
    bool drawing = false;  // DrawDeferred is running
    uint64_t clears = 0;   // window clears while cells were off
    Resume base;           // the state the held bytes start from
    std::vector<uint8_t> bytes;
    size_t begin = 0;
    std::array<Restart, kRestarts> restarts{};
    size_t first = 0, count = 0;  // the restarts noted, oldest first

    Hold() = default;
    Hold(const Hold&) {}
    Hold& operator=(const Hold&) = delete;
  };
  Hold hold_;
};

}  // namespace door
