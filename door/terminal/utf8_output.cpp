// The UTF-8 translator of the caller's output: a table lookup for each glyph,
// a small state machine for escape sequences and AVATAR commands.
#include "door/terminal/utf8_output.h"

#include <cstring>
#include <initializer_list>
#include <string_view>

#include "door/drivers/cp437.h"
#include "door/terminal/terminal_glyphs.h"

namespace door {

namespace {

constexpr uint8_t kEscape = 27;
constexpr uint8_t kAvatarCommand = kAvatarCommandByte;  // ^V
constexpr uint8_t kAvatarRepeat = kAvatarRepeatByte;    // ^Y, and ^V ^Y the pattern repeat

// A byte's form on the wire; length 0 marks a byte that starts a sequence or
// a command and goes to the state machine.
struct Wire {
  std::array<uint8_t, 3> bytes;
  uint8_t length;
};
static_assert(sizeof(Wire) == 4, "a glyph run copies whole entries");
using WireTable = std::array<Wire, 256>;

Wire Unchanged(uint8_t c) { return Wire{{c, 0, 0}, 1}; }

Wire Glyph(uint8_t c) {
  const std::string_view utf8 = Cp437ToUtf8(c);
  Wire w{{0, 0, 0}, static_cast<uint8_t>(utf8.size())};
  std::memcpy(w.bytes.data(), utf8.data(), utf8.size());
  return w;
}

// In a displayed file every byte a BBS terminal draws is a picture; the
// controls it acts on pass as they are.
Wire WireOf(uint8_t c, CallerBytes kind, bool avatar) {
  if (kind == CallerBytes::kCells) return Glyph(c);
  if (c == kEscape || (avatar && (c == kAvatarCommand || c == kAvatarRepeat))) return Wire{{c, 0, 0}, 0};
  if (c >= 0x80) return Glyph(c);
  if (kind == CallerBytes::kText) return Unchanged(c);
  if (c == 0x7F || (c < 32 && GlyphsOf(avatar)[c])) return Glyph(c);
  return Unchanged(c);
}

// One table for each kind of bytes, with and without AVATAR commands.
struct WireTables {
  std::array<WireTable, 6> tables;
  WireTables() {
    for (int kind = 0; kind < 3; ++kind) {
      for (int avatar = 0; avatar < 2; ++avatar) {
        for (int c = 0; c < 256; ++c) {
          tables[static_cast<size_t>(kind * 2 + avatar)][static_cast<size_t>(c)] =
              WireOf(static_cast<uint8_t>(c), static_cast<CallerBytes>(kind), avatar != 0);
        }
      }
    }
  }
};

const WireTable& TableFor(CallerBytes kind, bool avatar) {
  static const WireTables wire;
  return wire.tables[static_cast<size_t>(kind) * 2 + (avatar ? 1 : 0)];
}

// The number of argument bytes of an AVATAR ^V command other than the
// pattern repeat, as the local emulator reads them.
uint8_t AvatarArguments(uint8_t command) {
  switch (command) {
    case 1:  // attribute
      return 1;
    case 8:  // cursor position
      return 2;
    case 10:  // scroll an area up
    case 11:  // or down
      return 5;
    case 12:  // clear an area
      return 3;
    case 13:  // fill an area with a character
      return 4;
    default:
      return 0;
  }
}

// A repeated character: as its kind has it, but an escape, which cannot start
// a sequence from inside a repeat, as its glyph.
const Wire& RepeatedWire(CallerBytes kind, uint8_t c) {
  const Wire& w = TableFor(kind, false)[c];
  return w.length != 0 ? w : TableFor(CallerBytes::kCells, false)[c];
}

bool IsIntermediate(uint8_t c) { return c >= 0x20 && c <= 0x2F; }
bool IsEscapeFinal(uint8_t c) { return c >= 0x30 && c <= 0x7E; }
bool IsCsiParameter(uint8_t c) { return c >= 0x20 && c <= 0x3F; }  // parameter or intermediate
bool IsCsiFinal(uint8_t c) { return c >= 0x40 && c <= 0x7E; }

// The length of the whole control sequence "ESC [ parameters final" at the
// start of p, or 0 when p holds none whole.
size_t WholeCsi(const uint8_t* p, size_t n) {
  if (n < 3 || p[1] != '[') return 0;
  size_t i = 2;
  while (i < n && IsCsiParameter(p[i])) ++i;
  return i < n && IsCsiFinal(p[i]) ? i + 1 : 0;
}

}  // namespace

// The output buffer of one Translate call.
class Utf8Output::Output {
 public:
  Output(uint8_t* out, size_t room) : out_(out), room_(room) {}
  bool Fits(size_t n) const { return room_ - made_ >= n; }
  // Writes the bytes when they all fit; false (nothing written) otherwise.
  bool Put(std::initializer_list<uint8_t> bytes) {
    if (!Fits(bytes.size())) return false;
    for (uint8_t b : bytes) out_[made_++] = b;
    return true;
  }
  bool Put(const Wire& w) {
    if (!Fits(w.length)) return false;
    for (uint8_t k = 0; k < w.length; ++k) out_[made_++] = w.bytes[k];
    return true;
  }
  // Writes glyphs up to the first byte that starts a sequence or a command,
  // or until the room runs short; returns how many input bytes it took. Each
  // entry is copied whole, its length byte landing where the next glyph
  // goes, hence the one byte of room to spare.
  size_t GlyphRun(const uint8_t* in, size_t n, const WireTable& table) {
    // As many bytes as surely fit, however long their glyphs.
    const size_t fit = (room_ - made_) / sizeof(Wire);
    if (n > fit) n = fit;
    size_t i = 0;
    size_t made = made_;
    for (; i < n; ++i) {
      const Wire& w = table[in[i]];
      if (w.length == 0) break;
      std::memcpy(out_ + made, &w, sizeof(Wire));
      made += w.length;
    }
    made_ = made;
    return i;
  }
  void PutUnchecked(const uint8_t* bytes, size_t n) {
    std::memcpy(out_ + made_, bytes, n);
    made_ += n;
  }
  size_t made() const { return made_; }

 private:
  uint8_t* out_;
  size_t room_;
  size_t made_ = 0;
};

Utf8Output::Step Utf8Output::Translate(const uint8_t* in, size_t n, CallerBytes kind, bool avatar, uint8_t* out,
                                       size_t room) {
  Output output(out, room);
  if (state_ == State::kExpanding) {
    Expand(output);
    if (Expanding()) return Step{0, output.made()};
  }
  const WireTable& table = TableFor(kind, avatar);
  size_t i = 0;
  while (i < n) {
    if (state_ == State::kGround || kind == CallerBytes::kCells) {
      i += output.GlyphRun(in + i, n - i, table);
      if (i == n) break;
      const Wire& w = table[in[i]];
      if (w.length != 0) {
        // The run stopped short of room: the glyph may still fit exactly.
        if (!output.Put(w)) break;
        ++i;
        continue;
      }
      if (kind != CallerBytes::kCells && in[i] == kEscape) {
        const size_t whole = WholeCsi(in + i, n - i);
        if (whole != 0) {
          // The common case, a whole sequence in one piece, in one copy.
          if (!output.Fits(whole)) break;
          output.PutUnchecked(in + i, whole);
          i += whole;
          continue;
        }
      }
    }
    if (!Special(in[i], kind, avatar, output)) break;
    ++i;
    if (state_ == State::kExpanding) {
      Expand(output);
      if (Expanding()) break;
    }
  }
  return Step{i, output.made()};
}

bool Utf8Output::Special(uint8_t c, CallerBytes kind, bool avatar, Output& out) {
  switch (state_) {
    case State::kGround:
      return Ground(c, kind, avatar, out);
    case State::kEscape:
    case State::kEscapeFinal:
    case State::kCsi:
      return InEscape(c, kind, avatar, out);
    default:
      return InAvatar(c, kind, out);
  }
}

bool Utf8Output::Ground(uint8_t c, CallerBytes kind, bool avatar, Output& out) {
  if (c == kEscape) {
    if (!out.Put({c})) return false;
    state_ = State::kEscape;
  } else if (avatar && c == kAvatarCommand) {
    state_ = State::kAvatarCommand;
  } else if (avatar && c == kAvatarRepeat) {
    state_ = State::kRepeatChar;
  } else {
    return out.Put(TableFor(kind, avatar)[c]);
  }
  return true;
}

bool Utf8Output::BreakOff(uint8_t c, CallerBytes kind, bool avatar, Output& out) {
  const State was = state_;
  state_ = State::kGround;
  if (Ground(c, kind, avatar, out)) return true;
  state_ = was;
  return false;
}

bool Utf8Output::InEscape(uint8_t c, CallerBytes kind, bool avatar, Output& out) {
  State next = State::kGround;
  switch (state_) {
    case State::kEscape:
      if (c == '[') {
        next = State::kCsi;
      } else if (IsIntermediate(c)) {
        next = State::kEscapeFinal;
      } else if (!IsEscapeFinal(c)) {
        return BreakOff(c, kind, avatar, out);
      }
      break;
    case State::kEscapeFinal:
      if (IsIntermediate(c)) {
        next = State::kEscapeFinal;
      } else if (!IsEscapeFinal(c)) {
        return BreakOff(c, kind, avatar, out);
      }
      break;
    default:  // kCsi
      if (IsCsiParameter(c)) {
        next = State::kCsi;
      } else if (!IsCsiFinal(c)) {
        return BreakOff(c, kind, avatar, out);
      }
      break;
  }
  if (!out.Put({c})) return false;
  state_ = next;
  return true;
}

bool Utf8Output::InAvatar(uint8_t c, CallerBytes kind, Output& out) {
  switch (state_) {
    case State::kAvatarCommand:
      if (c == kAvatarRepeat) {
        state_ = State::kPatternLength;
        return true;
      }
      if (!out.Put({kAvatarCommand, c})) return false;
      arguments_left_ = AvatarArguments(c);
      state_ = arguments_left_ > 0 ? State::kAvatarArguments : State::kGround;
      return true;
    case State::kAvatarArguments:
      if (!out.Put({c})) return false;
      if (--arguments_left_ == 0) state_ = State::kGround;
      return true;
    case State::kRepeatChar:
      pattern_command_ = false;
      pattern_[0] = c;
      pattern_length_ = 1;
      state_ = State::kRepeatCount;
      return true;
    case State::kPatternLength:
      pattern_command_ = true;
      pattern_length_ = c;
      pattern_have_ = 0;
      state_ = c == 0 ? State::kPatternCount : State::kPattern;
      return true;
    case State::kPattern:
      pattern_[pattern_have_++] = c;
      if (pattern_have_ == pattern_length_) state_ = State::kPatternCount;
      return true;
    default:  // kRepeatCount, kPatternCount
      return EndRepeat(c, kind, out);
  }
}

bool Utf8Output::EndRepeat(uint8_t count, CallerBytes kind, Output& out) {
  bool plain = true;
  for (size_t k = 0; k < pattern_length_ && plain; ++k) {
    const Wire& w = RepeatedWire(kind, pattern_[k]);
    plain = w.length == 1 && w.bytes[0] == pattern_[k];
  }
  if (plain) {
    // The command as it came.
    const size_t size = pattern_command_ ? 3u + pattern_length_ + 1u : 3u;
    if (!out.Fits(size)) return false;
    if (pattern_command_) {
      const uint8_t head[] = {kAvatarCommand, kAvatarRepeat, pattern_length_};
      out.PutUnchecked(head, sizeof head);
      out.PutUnchecked(pattern_.data(), pattern_length_);
    } else {
      const uint8_t head[] = {kAvatarRepeat, pattern_[0]};
      out.PutUnchecked(head, sizeof head);
    }
    out.PutUnchecked(&count, 1);
    state_ = State::kGround;
    return true;
  }
  pattern_kind_ = kind;
  copies_left_ = count;
  next_in_pattern_ = 0;
  state_ = count == 0 ? State::kGround : State::kExpanding;
  return true;
}

void Utf8Output::Expand(Output& out) {
  while (copies_left_ > 0) {
    if (!out.Put(RepeatedWire(pattern_kind_, pattern_[next_in_pattern_]))) return;
    if (++next_in_pattern_ == pattern_length_) {
      next_in_pattern_ = 0;
      --copies_left_;
    }
  }
  state_ = State::kGround;
}

Utf8Output& caller_utf8_output() {
  static Utf8Output output;
  return output;
}

}  // namespace door
