// Output for a caller whose terminal takes UTF-8: every code page 437 glyph
// goes out as its Unicode character, while control sequences pass as they
// are. The translator follows the stream from call to call, so a sequence or
// an AVATAR command split between two pieces of output still passes whole.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace door {

// What a run of bytes on its way to the caller holds.
enum class CallerBytes : uint8_t {
  // The door's own texts: bytes below 32 are controls, 127 too.
  kText,
  // A displayed file: bytes below 32 are pictures, except NUL (padding),
  // bell, backspace, tab, line feed, form feed, carriage return and escape,
  // and, for an AVATAR caller, the AVATAR commands ^V and ^Y; 127 is a
  // picture too (see terminal_glyphs.h).
  kFile,
  // Characters of screen cells: every byte is a glyph, NUL a blank.
  kCells,
};

class Utf8Output {
 public:
  // Room Translate needs in its output to be sure of making progress: an
  // AVATAR pattern repeat passed whole (^V ^Y, length, 255 bytes, count).
  static constexpr size_t kMinRoom = 259;

  struct Step {
    size_t used;  // input bytes taken
    size_t made;  // output bytes written
  };

  // Translates input into out, as far as both go; never writes a glyph or a
  // command in part. avatar: the caller's terminal takes AVATAR commands,
  // whose command and argument bytes pass unchanged. A repeat of a character
  // that needs more than its own byte (^Y, the ^V ^Y pattern) cannot carry
  // it and is written out as the copies instead, possibly over several
  // calls: call again, with no more input if need be, while Expanding().
  Step Translate(const uint8_t* in, size_t n, CallerBytes kind, bool avatar, uint8_t* out, size_t room);
  bool Expanding() const { return state_ == State::kExpanding; }
  // Back to plain text, as at the start of a session.
  void Reset() { *this = Utf8Output{}; }

 private:
  enum class State : uint8_t {
    kGround,
    kEscape,           // after ESC
    kEscapeFinal,      // after ESC and intermediate bytes
    kCsi,              // inside ESC [ ... up to the final byte
    kAvatarCommand,    // after ^V (held back until the command is known)
    kAvatarArguments,  // argument bytes of a ^V command, passed as they are
    kRepeatChar,       // after ^Y (held back)
    kRepeatCount,      // after ^Y and its character
    kPatternLength,    // after ^V ^Y
    kPattern,          // the pattern bytes
    kPatternCount,     // the pattern's repeat count
    kExpanding,        // writing out the copies of a repeat
  };

  class Output;

  // A byte that starts or continues a sequence or a command. False when its
  // output does not fit (nothing taken then).
  bool Special(uint8_t byte, CallerBytes kind, bool avatar, Output& out);
  bool Ground(uint8_t byte, CallerBytes kind, bool avatar, Output& out);
  bool InEscape(uint8_t byte, CallerBytes kind, bool avatar, Output& out);
  bool InAvatar(uint8_t byte, CallerBytes kind, Output& out);
  // A sequence broken off by a byte that cannot belong to it: the byte
  // counts as met in the ground state.
  bool BreakOff(uint8_t byte, CallerBytes kind, bool avatar, Output& out);
  // The repeat just read: passed as it came when its characters are plain,
  // otherwise written out.
  bool EndRepeat(uint8_t count, CallerBytes kind, Output& out);
  void Expand(Output& out);

  State state_ = State::kGround;
  CallerBytes pattern_kind_ = CallerBytes::kText;
  bool pattern_command_ = false;  // ^V ^Y (else a plain ^Y)
  uint8_t arguments_left_ = 0;
  uint8_t pattern_length_ = 0;
  uint8_t pattern_have_ = 0;
  uint8_t copies_left_ = 0;
  uint8_t next_in_pattern_ = 0;
  std::array<uint8_t, 255> pattern_{};
};

// The translator of the session's line.
Utf8Output& caller_utf8_output();

}  // namespace door
