// The local ANSI and AVATAR interpreter that draws displays on the local screen.
#include "door/terminal/emulator.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <utility>

#include "door/terminal/emulator_tables.h"

namespace door {

namespace {

using namespace emulator_tables;

// AVATAR/0+ command bytes after ^V.
enum AvatarCode : uint8_t {
  kAvtAttribute = 1,
  kAvtBlink = 2,
  kAvtUp = 3,
  kAvtDown = 4,
  kAvtLeft = 5,
  kAvtRight = 6,
  kAvtClearEol = 7,
  kAvtGoto = 8,
  kAvtInsertOn = 9,
  kAvtScrollUp = 10,
  kAvtScrollDown = 11,
  kAvtClearArea = 12,
  kAvtFillArea = 13,
  kAvtDeleteChar = 14,
  kAvtRepeatPattern = 25,
};


}  // namespace

Emulator::~Emulator() { DrawDeferred(); }

void Emulator::Reset() {
  DrawDeferred();
  state_ = State::kGround;
  insert_ = false;
  saved_row_ = saved_col_ = 1;
  colours_ = 0x07;
  applied_ = 0x07;
  screen_.SetAttribute(applied_);
  attribute_changed_ = false;
}

bool Emulator::BeyondAttribute() {
  Settle();
  return screen_.Attribute() == applied_ && (colours_ & kBeyondAttribute) != 0;
}

bool Emulator::TakeAttributeChange(uint8_t* attr) {
  Settle();
  if (!attribute_changed_) return false;
  attribute_changed_ = false;
  if (attr != nullptr) *attr = screen_.Attribute();
  return true;
}

void Emulator::SetAvatarTerminal(bool on) { ReadAs(on, avatar_file_); }

void Emulator::SetAvatarFile(bool on) { ReadAs(avatar_terminal_, on); }

// Bytes held for a later draw are drawn as they were read when fed.
void Emulator::ReadAs(bool avatar_terminal, bool avatar_file) {
  if (avatar_terminal == avatar_terminal_ && avatar_file == avatar_file_) return;
  DrawDeferred();
  avatar_terminal_ = avatar_terminal;
  avatar_file_ = avatar_file;
  glyphs_ = &GlyphsOf(avatar_terminal || avatar_file);
}

void Emulator::Feed(const char* data, size_t n) {
  const auto* p = reinterpret_cast<const uint8_t*>(data);
  if (defer_) {
    Keep(p, n);
    return;
  }
  screen_.DrawPending();
  Run(p, n);
}

void Emulator::Run(const uint8_t* p, size_t n) {
  size_t i = 0;
  while (i < n) {
    switch (state_) {
      case State::kGround:
        i += FeedGround(p + i, n - i);
        break;
      case State::kEscape:
        Escape(p[i++]);
        break;
      case State::kEscapeIntermediate:
        EscapeIntermediate(p[i++]);
        break;
      case State::kCsi:
        i += FeedCsi(p + i, n - i);
        break;
      case State::kAvatarCommand:
        AvatarCommand(p[i++]);
        break;
      case State::kAvatarArguments:
        AvatarArgument(p[i++]);
        break;
    }
  }
}

// --- Deferred drawing ---

void Emulator::SetDeferredDrawing(bool on) {
  if (!on) {
    DrawDeferred();
    // The room for a display's bytes is not kept between displays.
    std::vector<uint8_t>().swap(unfollowed_.bytes);
  }
  defer_ = on;
}

void Emulator::DrawDeferredOf(void* emulator) { static_cast<Emulator*>(emulator)->DrawDeferred(); }

Emulator::Resume Emulator::TakeResume() const {
  return Resume{screen_.Row(), screen_.Column(), screen_.Attribute(), insert_, saved_row_, saved_col_, colours_, applied_};
}

void Emulator::ApplyResume(const Resume& r) {
  screen_.SetCursor(r.row, r.col);
  screen_.SetAttribute(r.screen_attr);
  insert_ = r.insert;
  saved_row_ = r.saved_row;
  saved_col_ = r.saved_col;
  colours_ = r.colours;
  applied_ = r.applied;
  state_ = State::kGround;
}

// Cells are drawn from the bytes held since the base; the bells they ring and
// the colour change they report were already counted when they were fed.
void Emulator::DrawDeferred() {
  Settle();
  if (!hold_.pending || hold_.drawing) return;
  hold_.pending = false;
  if (screen_.PendingOwner() == this) screen_.SetPendingDraw(nullptr, nullptr);
  hold_.drawing = true;
  const int bells = screen_.bells;
  const bool attribute_changed = attribute_changed_;
  ApplyResume(hold_.base);
  Run(hold_.bytes.data() + hold_.begin, hold_.bytes.size() - hold_.begin);
  screen_.bells = bells;
  attribute_changed_ = attribute_changed;
  hold_.bytes.clear();
  hold_.begin = 0;
  hold_.count = 0;
  hold_.drawing = false;
}

// Restarts are noted between feeds with no sequence in progress; one noted
// after as many scrolls and clears as the one before replaces it, since it
// holds fewer bytes and becomes usable at the same time.
void Emulator::NoteRestart() {
  if (state_ != State::kGround) return;
  const Restart restart{hold_.bytes.size(), TakeResume(), screen_.ScrolledRows(), hold_.clears};
  if (hold_.count > 0) {
    Restart& last = hold_.restarts[(hold_.first + hold_.count - 1) % kRestarts];
    if ((last.scrolled == restart.scrolled && last.clears == restart.clears) || hold_.count == kRestarts) {
      last = restart;
      return;
    }
  }
  hold_.restarts[(hold_.first + hold_.count) % kRestarts] = restart;
  ++hold_.count;
}

// Every row the window held at the restart has been scrolled out of it or
// cleared since, so what the screen showed then no longer matters.
bool Emulator::RestartUsable(const Restart& r) const {
  return hold_.clears > r.clears || screen_.ScrolledRows() - r.scrolled >= static_cast<uint64_t>(screen_.WindowRows());
}

// The newest usable restart becomes the base; older ones are usable too.
void Emulator::MoveToUsableRestart() {
  while (hold_.count > 0 && RestartUsable(hold_.restarts[hold_.first])) {
    const Restart& r = hold_.restarts[hold_.first];
    hold_.base = r.resume;
    hold_.begin = r.offset;
    hold_.first = (hold_.first + 1) % kRestarts;
    --hold_.count;
  }
}

void Emulator::HoldBytes(const uint8_t* p, size_t n) {
  if (hold_.begin >= kDeferredBytes) {
    // The bytes before the base are no longer needed.
    hold_.bytes.erase(hold_.bytes.begin(), hold_.bytes.begin() + static_cast<ptrdiff_t>(hold_.begin));
    for (size_t k = 0; k < hold_.count; ++k) hold_.restarts[(hold_.first + k) % kRestarts].offset -= hold_.begin;
    hold_.begin = 0;
  }
  hold_.bytes.insert(hold_.bytes.end(), p, p + n);
}

void Emulator::FeedDeferred(const uint8_t* p, size_t n) {
  if (n == 0) return;
  if (hold_.pending && hold_.bytes.size() - hold_.begin + n > kDeferredBytes) DrawDeferred();
  if (n > kDeferredBytes || (!hold_.pending && state_ != State::kGround)) {
    screen_.DrawPending();
    Run(p, n);
    return;
  }
  if (hold_.pending) {
    screen_.SetPendingDraw(nullptr, nullptr);
    NoteRestart();
    MoveToUsableRestart();
  } else {
    screen_.DrawPending();
    hold_.base = TakeResume();
    hold_.bytes.clear();
    hold_.begin = 0;
    hold_.count = 0;
    hold_.pending = true;
  }
  screen_.SetCellsOff(true);
  Run(p, n);
  screen_.SetCellsOff(false);
  HoldBytes(p, n);
  screen_.SetPendingDraw(DrawDeferredOf, this);
}

void Emulator::Keep(const uint8_t* p, size_t n) {
  if (n == 0) return;
  if (unfollowed_.bytes.size() + n > kUnfollowedBytes) Settle();
  if (n > kUnfollowedBytes) {
    FeedDeferred(p, n);
    return;
  }
  if (unfollowed_.bytes.empty()) {
    if (screen_.PendingOwner() != this) screen_.DrawPending();
    unfollowed_.owner = this;
    screen_.SetPendingDraw(DrawDeferredOf, this);
    // The whole room at once: grown by doubling, a long display would
    // touch twice as many fresh pages, copying as it grew. Pages are
    // taken only as bytes are kept.
    unfollowed_.bytes.reserve(kUnfollowedBytes);
  }
  unfollowed_.bytes.insert(unfollowed_.bytes.end(), p, p + n);
}

// Skipping needs the window to scroll, and nothing in progress that the
// bytes before a skip point could leave behind (see FindSkipPoint).
bool Emulator::MaySkip() const {
  return !insert_ && screen_.Scrolling() && state_ != State::kAvatarCommand &&
         state_ != State::kAvatarArguments;
}

// Nothing drawn before the point shows any more: what the hold kept is
// dropped undrawn, and the state there is taken. The colours there were set
// by a colour sequence after the last byte skipped.
void Emulator::SkipTo(const SyncPoint& point) {
  hold_.pending = false;
  hold_.bytes.clear();
  hold_.begin = 0;
  hold_.count = 0;
  screen_.bells += point.bells;
  colours_ = point.colours;
  applied_ = AttributeOfColours(colours_);
  screen_.SetAttribute(applied_);
  screen_.SetCursor(point.row, point.col);
  if (point.saved.known) {
    saved_row_ = point.saved.row;
    saved_col_ = point.saved.col;
  }
  state_ = State::kGround;
  attribute_changed_ = true;
}

void Emulator::Settle() {
  std::vector<uint8_t>& bytes = unfollowed_.bytes;
  if (bytes.empty() || unfollowed_.settling) return;
  unfollowed_.settling = true;
  if (screen_.PendingOwner() == this) screen_.SetPendingDraw(nullptr, nullptr);
  // Bytes are followed in pieces, as a display feeds them: the hold's
  // restarts fall between them.
  constexpr size_t kFollowPiece = 256;
  size_t from = 0;
  SyncPoint point;
  if (MaySkip() && FindSkipPoint(bytes.data(), bytes.size(),
                                 SyncFrame{screen_.WindowRows(), screen_.WindowColumns(), AvatarCommands()}, &point)) {
    SkipTo(point);
    from = point.offset;
    unfollowed_.skipped += from;
  }
  for (size_t at = from; at < bytes.size(); at += kFollowPiece) {
    FeedDeferred(bytes.data() + at, std::min(kFollowPiece, bytes.size() - at));
  }
  bytes.clear();
  unfollowed_.settling = false;
}

// Plain text is the bulk of every file: runs of glyphs go straight to the
// screen; a control byte ends the run. In insert mode each glyph first pushes
// the line right, so glyphs go one at a time.
size_t Emulator::FeedGround(const uint8_t* p, size_t n) {
  const GlyphTable& glyph = *glyphs_;
  size_t i = 0;
  while (i < n) {
    const uint8_t c = p[i];
    if (glyph[c]) {
      if (insert_) {
        InsertCell();
        screen_.PutChar(c);
        ++i;
        continue;
      }
      const size_t used = GlyphsAndColours(p + i, n - i);
      // Nothing taken: the glyph stands at the right edge and wraps.
      i += used != 0 ? used : screen_.WriteMarkedRun(p + i, n - i, glyph);
      continue;
    }
    if (c == kEscape) {
      const size_t known = KnownColourSequence(p + i, n - i);
      if (known != 0) {
        i += known;
        continue;
      }
      const size_t used = QuickCsi(p + i, n - i);
      if (used != 0) {
        i += used;
        continue;
      }
    }
    ++i;
    Control(c);
    if (state_ != State::kGround) break;
  }
  return i;
}

// The bytes the terminal acts on (those the glyph table leaves out).
void Emulator::Control(uint8_t c) {
  switch (c) {
    case 0:
      break;  // padding
    case 7:
    case 8:
    case 10:
    case 13:
      screen_.PutChar(c);
      break;
    case 9:
      Tab();
      break;
    case 12:
      insert_ = false;
      if (avatar_terminal_) SetAttribute(kAvatarDefaultAttribute);
      screen_.ClearWindow();
      if (screen_.CellsOff()) ++hold_.clears;
      break;
    case kAvatarCommandByte:
      state_ = State::kAvatarCommand;
      break;
    case kAvatarRepeatByte:
      avatar_command_ = kAvatarRepeat;
      avatar_have_ = 0;
      state_ = State::kAvatarArguments;
      break;
    case kEscape:
      state_ = State::kEscape;
      break;
    default:
      break;
  }
}

void Emulator::Escape(uint8_t c) {
  if (c == '[') {
    params_.fill(0);
    param_count_ = 0;
    sequence_length_ = 0;
    private_marker_ = false;
    intermediate_ = false;
    state_ = State::kCsi;
  } else if (c == '7' || c == '8') {
    if (c == '7') {
      saved_row_ = screen_.Row();
      saved_col_ = screen_.Column();
    } else {
      screen_.SetCursor(saved_row_, saved_col_);
    }
    state_ = State::kGround;
  } else if (c == kEscape) {
    // ESC ESC: the first one is dropped.
  } else if (c >= 0x20 && c <= 0x2F) {
    sequence_length_ = 1;
    state_ = State::kEscapeIntermediate;
  } else if (c >= 0x30 && c <= 0x7E) {
    state_ = State::kGround;  // a two-byte sequence we do not know: swallowed
  } else {
    state_ = State::kGround;
    FeedGround(&c, 1);
  }
}

void Emulator::EscapeIntermediate(uint8_t c) {
  if (c >= 0x20 && c <= 0x2F) {
    if (++sequence_length_ > kMaxSequenceLength) state_ = State::kGround;
  } else if (c >= 0x30 && c <= 0x7E) {
    state_ = State::kGround;
  } else {
    state_ = c == kEscape ? State::kEscape : State::kGround;
    if (c != kEscape) FeedGround(&c, 1);
  }
}

// Art is mostly glyphs a few at a time between colour changes: both are
// taken along the cursor's row in one loop, up to the right edge (whose glyph
// wraps), another control or a sequence not met before. Returns the bytes
// taken.
size_t Emulator::GlyphsAndColours(const uint8_t* p, size_t n) {
  const GlyphTable& glyph = *glyphs_;
  Cell* const row = screen_.WindowRowCells();
  const int width = screen_.WindowColumns();
  int col = screen_.Column();
  if (row == nullptr) return GlyphsAndColoursUndrawn(p, n, width, col);
  uint8_t attr = screen_.Attribute();
  // The colours are kept here while the loop runs and put in force once at
  // its end, as ApplyColourChange would leave them.
  uint16_t colours = colours_;
  bool coloured = false;
  size_t i = 0;
  while (i < n) {
    const uint8_t c = p[i];
    if (glyph[c]) {
      if (col == width) break;
      row[col - 1] = Cell{c, attr};
      ++col;
      ++i;
      continue;
    }
    if (c != kEscape) break;
    size_t length = 0;
    const KnownSgr* known = KnownColourSequenceAt(p + i, n - i, &length);
    if (known == nullptr) break;
    if (known->forward != 0) {
      col = std::min(col + known->forward, width);
    } else {
      if (!coloured) {
        SyncColours();
        colours = colours_;
        coloured = true;
      }
      colours = static_cast<uint16_t>((colours & known->change.keep) | known->change.set);
      attr = AttributeOfColours(colours);
    }
    i += length;
  }
  if (coloured) {
    colours_ = colours;
    applied_ = attr;
    screen_.SetAttribute(attr);
    attribute_changed_ = true;
  }
  if (i > 0) screen_.MoveAlongRow(col);
  return i;
}

// The high bit of each byte of x (eight bytes, little-end first) below the
// blank; bits above the lowest one set may be false, the lowest is exact.
constexpr uint64_t BytesBelowBlank(uint64_t x) {
  return (x - 0x2020202020202020ULL) & ~x & 0x8080808080808080ULL;
}

// The same with the cells off: nothing reads the colours between the
// sequences, so their changes are folded into one and applied at the end.
// Eight bytes are looked at a time: the glyphs before the first control
// byte are counted at once, and a known sequence after them is folded in
// without a branch on what it does (a colour sequence moves no columns, a
// cursor-forward changes no colours). What this cannot take (the right
// edge, a control byte, a sequence not met before, the buffer's last bytes)
// goes through the byte loop.
size_t Emulator::GlyphsAndColoursUndrawn(const uint8_t* p, size_t n, int width, int col) {
  const GlyphTable& glyph = *glyphs_;
  ColourChange folded;
  bool coloured = false;
  size_t i = 0;
  auto take_sequence = [&](const KnownSgr& known, size_t length) {
    folded = Followed(folded, known.change);
    coloured |= known.forward == 0;
    col = std::min(col + known.forward, width);
    i += length;
  };
  for (;;) {
    if constexpr (std::endian::native == std::endian::little) {
      constexpr size_t kLookAhead = 8 + 2 + 8;  // a run's eight, ESC [, a sequence's eight
      while (i + kLookAhead <= n) {
        uint64_t ahead = 0;
        std::memcpy(&ahead, p + i, sizeof ahead);
        const uint64_t stops = BytesBelowBlank(ahead);
        const int run = stops == 0 ? 8 : std::countr_zero(stops) / 8;
        if (col + run > width) break;
        col += run;
        i += static_cast<size_t>(run);
        if (run == 8) continue;
        if (p[i] != kEscape) break;
        size_t length = 0;
        const KnownSgr* known = KnownColourSequenceAt(p + i, n - i, &length);
        if (known == nullptr) break;
        take_sequence(*known, length);
      }
    }
    if (i >= n) break;
    const uint8_t c = p[i];
    if (glyph[c]) {
      if (col == width) break;
      ++col;
      ++i;
      continue;
    }
    if (c != kEscape) break;
    size_t length = 0;
    const KnownSgr* known = KnownColourSequenceAt(p + i, n - i, &length);
    if (known == nullptr) break;
    take_sequence(*known, length);
  }
  if (coloured) ApplyColourChange(folded);
  if (i > 0) screen_.MoveAlongRow(col);
  return i;
}

// The first byte that could be a final one (bit 6 set; digits and
// separators have it clear) ends the key.
inline bool Emulator::SgrKeyAt(const uint8_t* p, size_t n, SgrKey* key, size_t* length) {
  if constexpr (std::endian::native == std::endian::little) {
    if (n < 10 || p[1] != '[') return false;
    uint64_t low = 0;
    std::memcpy(&low, p + 2, sizeof low);
    const uint64_t finals = low & 0x4040404040404040ULL;
    if (finals != 0) {
      const int bytes = std::countr_zero(finals) / 8 + 1;
      *length = static_cast<size_t>(bytes) + 2;
      *key = SgrKey{low & (~0ULL >> (64 - 8 * bytes)), 0};
      return true;
    }
    if (n < 18) return false;
    uint64_t high = 0;
    std::memcpy(&high, p + 10, sizeof high);
    const uint64_t high_finals = high & 0x4040404040404040ULL;
    if (high_finals == 0) return false;
    const int bytes = std::countr_zero(high_finals) / 8 + 1;
    *length = static_cast<size_t>(bytes) + 10;
    *key = SgrKey{low, high & (~0ULL >> (64 - 8 * bytes))};
    return true;
  } else {
    return false;
  }
}

// A colour sequence met before (see QuickCsi) at p, with its length, or null.
inline const Emulator::KnownSgr* Emulator::KnownColourSequenceAt(const uint8_t* p, size_t n, size_t* length) const {
  SgrKey key;
  if (!SgrKeyAt(p, n, &key, length)) return nullptr;
  return FindKnownSgr(key);
}

// A colour sequence met before (see QuickCsi), applied at once: the bytes
// taken, or 0. Real art has one every two or three glyphs.
inline size_t Emulator::KnownColourSequence(const uint8_t* p, size_t n) {
  size_t length = 0;
  const KnownSgr* known = KnownColourSequenceAt(p, n, &length);
  if (known == nullptr) return 0;
  ApplyKnown(*known);
  return length;
}

void Emulator::ApplyKnown(const KnownSgr& known) {
  if (known.forward != 0) {
    MoveCursor(0, known.forward);
  } else {
    ApplyColourChange(known.change);
  }
}

// Colour and cursor sequences are most of an ANSI file's bytes. One that lies
// whole in the buffer and has only digits and separators before its final
// byte is parsed here in one go, as the state machine would parse it: the same
// parameters, the same limits (sequences this short never reach the runaway
// length). Anything else is left to the state machine.
//
// A colour or cursor-forward sequence met before is looked up by its bytes
// instead (see KnownSgr): the first byte of the eight after ESC [ that could
// be a final one (bit 6 set; digits and separators have it clear) ends the
// key. Only sequences parsed here in full are ever stored, so a key that
// matches is that same sequence.
size_t Emulator::QuickCsi(const uint8_t* p, size_t n) {
  constexpr size_t kLongest = 32;
  if (n < 3 || p[1] != '[') return 0;
  SgrKey key;
  size_t key_length = 0;
  if (SgrKeyAt(p, n, &key, &key_length)) {
    const KnownSgr* known = FindKnownSgr(key);
    if (known != nullptr) {
      ApplyKnown(*known);
      return key_length;
    }
  }
  const size_t limit = std::min(n, kLongest);
  int count = 0;  // parameters finished
  unsigned value = 0;
  for (size_t i = 2; i < limit; ++i) {
    const uint8_t c = p[i];
    const unsigned digit = static_cast<unsigned>(c) - '0';
    if (digit <= 9) {
      value = std::min(value * 10 + digit, static_cast<unsigned>(kMaxParameterValue));
      continue;
    }
    if (c == ';') {
      if (count == kMaxParameters - 1) return 0;  // past the parameters kept
      params_[static_cast<size_t>(count++)] = static_cast<uint16_t>(value);
      value = 0;
      continue;
    }
    if (c < 0x40 || c > 0x7E) return 0;
    // Only parameter bytes came before the final one: any at all make a last parameter.
    if (i > 2) params_[static_cast<size_t>(count++)] = static_cast<uint16_t>(value);
    param_count_ = count;
    if (c == 'm') {
      const ColourChange change = SgrChange();
      // A key was taken only when this final byte lies within the bytes read.
      if (!key.Empty()) StoreKnownSgr(key, change, 0);
      ApplyColourChange(change);
    } else {
      if (c == 'C' && !key.Empty()) StoreKnownSgr(key, ColourChange{}, static_cast<uint16_t>(Parameter(0, 1)));
      CsiFinal(c);
    }
    return i + 1;
  }
  return 0;
}

// Reads a CSI sequence's bytes until it ends. Digits and separators, the bulk
// of colour sequences, are taken here without a call each; the rest goes
// through Csi().
size_t Emulator::FeedCsi(const uint8_t* p, size_t n) {
  size_t i = 0;
  while (i < n) {
    uint8_t c = p[i++];
    if (sequence_length_ < kMaxSequenceLength && param_count_ <= kMaxParameters) {
      if (c >= '0' && c <= '9') {
        ++sequence_length_;
        if (param_count_ == 0) param_count_ = 1;
        uint16_t& value = params_[static_cast<size_t>(param_count_ - 1)];
        value = static_cast<uint16_t>(std::min(value * 10 + (c - '0'), kMaxParameterValue));
        continue;
      }
      if (c == ';') {
        ++sequence_length_;
        if (param_count_ == 0) param_count_ = 1;
        if (param_count_ <= kMaxParameters) ++param_count_;
        continue;
      }
    }
    Csi(c);
    if (state_ != State::kCsi) break;
  }
  return i;
}

// Parameters are counted from 1 once any parameter byte is seen; param_count_
// is then the index of the parameter being read plus one.
void Emulator::Csi(uint8_t c) {
  if (++sequence_length_ > kMaxSequenceLength) {
    state_ = State::kGround;  // runaway sequence: everything so far is swallowed
    return;
  }
  if (c >= '0' && c <= '9') {
    if (param_count_ == 0) param_count_ = 1;
    if (param_count_ <= kMaxParameters) {
      uint16_t& value = params_[static_cast<size_t>(param_count_ - 1)];
      value = static_cast<uint16_t>(std::min(value * 10 + (c - '0'), kMaxParameterValue));
    }
  } else if (c == ';' || c == ':') {
    if (param_count_ == 0) param_count_ = 1;
    if (param_count_ <= kMaxParameters) ++param_count_;  // past the limit the rest is ignored
  } else if (c >= 0x3C && c <= 0x3F) {
    private_marker_ = true;
  } else if (c >= 0x20 && c <= 0x2F) {
    intermediate_ = true;
  } else if (c >= 0x40 && c <= 0x7E) {
    state_ = State::kGround;
    if (!private_marker_ && !intermediate_) CsiFinal(c);
  } else if (c == kEscape) {
    state_ = State::kEscape;
  } else {
    // A control byte or a high glyph breaks the sequence off and is handled as usual.
    state_ = State::kGround;
    FeedGround(&c, 1);
  }
}

int Emulator::Parameter(int i, int fallback) const {
  int count = std::min(param_count_, kMaxParameters);
  if (i >= count || params_[static_cast<size_t>(i)] == 0) return fallback;
  return params_[static_cast<size_t>(i)];
}

void Emulator::CsiFinal(uint8_t c) {
  switch (c) {
    case 'A':
      MoveCursor(-Parameter(0, 1), 0);
      break;
    case 'B':
      MoveCursor(Parameter(0, 1), 0);
      break;
    case 'C':
      MoveCursor(0, Parameter(0, 1));
      break;
    case 'D':
      MoveCursor(0, -Parameter(0, 1));
      break;
    case 'H':
    case 'f':
      screen_.SetCursor(Parameter(0, 1), Parameter(1, 1));
      break;
    case 'J':
      EraseDisplay(Parameter(0, 0));
      break;
    case 'K':
      EraseLine(Parameter(0, 0));
      break;
    case 'L':
      ShiftLines(false, Parameter(0, 1));
      break;
    case 'M':
      ShiftLines(true, Parameter(0, 1));
      break;
    case 'm':
      SelectGraphicRendition();
      break;
    case 's':
      saved_row_ = screen_.Row();
      saved_col_ = screen_.Column();
      break;
    case 'u':
      screen_.SetCursor(saved_row_, saved_col_);
      break;
    default:
      break;  // understood as a sequence, not acted on
  }
}

// --- AVATAR ---

int Emulator::AvatarArgumentCount() const {
  switch (avatar_command_) {
    case kAvtAttribute:
      return 1;
    case kAvtGoto:
      return 2;
    case kAvtScrollUp:
    case kAvtScrollDown:
      return 5;
    case kAvtClearArea:
      return 3;
    case kAvtFillArea:
      return 4;
    case kAvtRepeatPattern:
      // Length, that many pattern bytes, then the count.
      return avatar_have_ == 0 ? 1 : avatar_args_[0] + 2;
    case kAvatarRepeat:
      return 2;
    default:
      return 0;
  }
}

int Emulator::OpenAvatarBytes() {
  Settle();
  if (state_ == State::kAvatarCommand) return 1;
  if (state_ == State::kAvatarArguments) return std::max(0, AvatarArgumentCount() - avatar_have_);
  return 0;
}

void Emulator::AvatarCommand(uint8_t c) {
  avatar_command_ = c;
  avatar_have_ = 0;
  if (AvatarArgumentCount() == 0) {
    state_ = State::kGround;
    AvatarExecute();
  } else {
    state_ = State::kAvatarArguments;
  }
}

void Emulator::AvatarArgument(uint8_t c) {
  avatar_args_[static_cast<size_t>(avatar_have_++)] = c;
  if (avatar_have_ >= AvatarArgumentCount()) {
    state_ = State::kGround;
    AvatarExecute();
  }
}

void Emulator::AvatarExecute() {
  const auto& a = avatar_args_;
  // Insert mode lasts until the next command other than a repeat.
  if (avatar_command_ != kAvtInsertOn && avatar_command_ != kAvtRepeatPattern &&
      avatar_command_ != kAvatarRepeat) {
    insert_ = false;
  }
  switch (avatar_command_) {
    case kAvtAttribute:
      SetAttribute(a[0]);
      break;
    case kAvtBlink:
      SyncColours();
      colours_ |= kBlink;
      ApplyColours();
      break;
    case kAvtUp:
      MoveCursor(-1, 0);
      break;
    case kAvtDown:
      MoveCursor(1, 0);
      break;
    case kAvtLeft:
      MoveCursor(0, -1);
      break;
    case kAvtRight:
      MoveCursor(0, 1);
      break;
    case kAvtClearEol:
      screen_.ClearToEndOfLine();
      break;
    case kAvtGoto:
      screen_.SetCursor(a[0], a[1]);
      break;
    case kAvtInsertOn:
      insert_ = true;
      break;
    case kAvtScrollUp:
    case kAvtScrollDown:
      ScrollArea(avatar_command_ == kAvtScrollUp, a[0], a[1], a[2], a[3], a[4]);
      break;
    case kAvtClearArea:
      FillBlock(' ', a[0], a[1], a[2]);
      break;
    case kAvtFillArea:
      FillBlock(a[1], a[0], a[2], a[3]);
      break;
    case kAvtDeleteChar:
      DeleteCell();
      break;
    case kAvtRepeatPattern: {
      int length = a[0];
      int count = a[static_cast<size_t>(length) + 1];
      for (int k = 0; k < count; ++k) {
        for (int j = 1; j <= length; ++j) Repeat(a[static_cast<size_t>(j)], 1);
      }
      break;
    }
    case kAvatarRepeat:
      Repeat(a[0], a[1]);
      break;
    default:
      break;  // unknown command: its byte is swallowed
  }
}

// --- Drawing ---

// Repeated and pattern bytes are drawn as the screen model shows them: no
// sequences are started from inside a repeat.
void Emulator::Repeat(uint8_t c, int count) {
  for (int k = 0; k < count; ++k) {
    if (insert_ && c >= 32) InsertCell();
    screen_.PutChar(c);
  }
}

void Emulator::MoveCursor(int rows, int cols) {
  screen_.SetCursor(screen_.Row() + rows, screen_.Column() + cols);
}

void Emulator::Tab() {
  int next = ((screen_.Column() - 1) / 8 + 1) * 8 + 1;
  screen_.SetCursor(screen_.Row(), std::min(next, screen_.WindowColumns()));
}

void Emulator::BlankCells(int row, int first_col, int last_col, uint8_t ch, uint8_t attr) {
  for (int c = first_col; c <= last_col; ++c) screen_.Set(row, c, Cell{ch, attr});
}

void Emulator::EraseDisplay(int mode) {
  Rect w = screen_.Window();
  int row = screen_.ScreenRow();
  int col = screen_.ScreenColumn();
  uint8_t attr = screen_.Attribute();
  switch (mode) {
    case 0:
      BlankCells(row, col, w.right, ' ', attr);
      for (int r = row + 1; r <= w.bottom; ++r) BlankCells(r, w.left, w.right, ' ', attr);
      break;
    case 1:
      for (int r = w.top; r < row; ++r) BlankCells(r, w.left, w.right, ' ', attr);
      BlankCells(row, w.left, col, ' ', attr);
      break;
    case 2:
      screen_.ClearWindow();  // and home, as BBS terminals do
      if (screen_.CellsOff()) ++hold_.clears;
      break;
    default:
      break;
  }
}

void Emulator::EraseLine(int mode) {
  Rect w = screen_.Window();
  int row = screen_.ScreenRow();
  uint8_t attr = screen_.Attribute();
  switch (mode) {
    case 0:
      screen_.ClearToEndOfLine();
      break;
    case 1:
      BlankCells(row, w.left, screen_.ScreenColumn(), ' ', attr);
      break;
    case 2:
      BlankCells(row, w.left, w.right, ' ', attr);
      break;
    default:
      break;
  }
}

// A block of rows x cols from the cursor, cut at the window's edges; the
// cursor stays.
void Emulator::FillBlock(uint8_t ch, uint8_t attr, int rows, int cols) {
  Rect w = screen_.Window();
  int top = screen_.ScreenRow();
  int left = screen_.ScreenColumn();
  int bottom = std::min(top + rows - 1, w.bottom);
  int right = std::min(left + cols - 1, w.right);
  for (int r = top; r <= bottom; ++r) BlankCells(r, left, right, ch, attr);
}

// Scrolls a window-relative area by lines rows; 0 lines (or as many as the
// area has) clears it.
void Emulator::ScrollArea(bool up, int lines, int top, int left, int bottom, int right) {
  Rect w = screen_.Window();
  top = w.top + std::clamp(top, 1, screen_.WindowRows()) - 1;
  bottom = w.top + std::clamp(bottom, 1, screen_.WindowRows()) - 1;
  left = w.left + std::clamp(left, 1, screen_.WindowColumns()) - 1;
  right = w.left + std::clamp(right, 1, screen_.WindowColumns()) - 1;
  if (top > bottom) std::swap(top, bottom);
  if (left > right) std::swap(left, right);
  int height = bottom - top + 1;
  if (lines == 0 || lines > height) lines = height;
  // Rows copied into other rows: no restart noted before may be used.
  if (screen_.CellsOff()) hold_.count = 0;
  for (int k = 0; k < height - lines; ++k) {
    int to = up ? top + k : bottom - k;
    int from = up ? to + lines : to - lines;
    for (int c = left; c <= right; ++c) screen_.Set(to, c, screen_.At(from, c));
  }
  uint8_t attr = screen_.Attribute();
  for (int k = 0; k < lines; ++k) BlankCells(up ? bottom - k : top + k, left, right, ' ', attr);
}

// Insert lines (down) and delete lines (up): the rows from the cursor's to
// the window's bottom move, blank rows come in, the cursor goes to column 1.
void Emulator::ShiftLines(bool up, int lines) {
  const int row = screen_.Row();
  ScrollArea(up, lines, row, 1, screen_.WindowRows(), screen_.WindowColumns());
  screen_.SetCursor(row, 1);
}

void Emulator::InsertCell() {
  int row = screen_.ScreenRow();
  int col = screen_.ScreenColumn();
  for (int c = screen_.Window().right; c > col; --c) screen_.Set(row, c, screen_.At(row, c - 1));
}

void Emulator::DeleteCell() {
  int row = screen_.ScreenRow();
  int right = screen_.Window().right;
  for (int c = screen_.ScreenColumn(); c < right; ++c) screen_.Set(row, c, screen_.At(row, c + 1));
  screen_.Set(row, right, Cell{' ', screen_.Attribute()});
}

// --- Colours ---

// Someone else (od_set_attrib, a window) may have changed the screen's
// attribute since we last set it: start from what the screen has now.
inline void Emulator::SyncColours() {
  if (screen_.Attribute() != applied_) AdoptAttribute(screen_.Attribute());
}

// Takes a PC attribute as the colour state, without reverse or concealment.
void Emulator::AdoptAttribute(uint8_t a) {
  colours_ = a;
  applied_ = a;
}

inline void Emulator::ApplyColours() {
  applied_ = AttributeOfColours(colours_);
  screen_.SetAttribute(applied_);
  attribute_changed_ = true;
}

void Emulator::SetAttribute(uint8_t attr) {
  AdoptAttribute(attr);
  ApplyColours();
}

ColourChange Emulator::SgrChange() const { return SgrChangeOf(params_.data(), std::min(param_count_, kMaxParameters)); }

inline void Emulator::ApplyColourChange(ColourChange change) {
  SyncColours();
  colours_ = static_cast<uint16_t>((colours_ & change.keep) | change.set);
  ApplyColours();
}

void Emulator::SelectGraphicRendition() { ApplyColourChange(SgrChange()); }

}  // namespace door
