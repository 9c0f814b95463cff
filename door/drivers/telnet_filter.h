// Strips telnet commands from the bytes a caller sends. IAC commands and option
// negotiation (WILL/WONT/DO/DONT x, SB ... IAC SE, two-byte commands) vanish,
// IAC IAC gives one 255, and CR NUL becomes CR. The state carries from one
// chunk to the next, so a command split between two reads is still removed.
#pragma once

#include <cstddef>
#include <cstdint>

namespace door {

class TelnetFilter {
 public:
  static constexpr uint8_t kIac = 255;

  // Filters data in place and returns how many bytes remain.
  size_t Filter(uint8_t* data, size_t n);

  // Wire form of one byte sent to the caller: 255 is doubled. Returns the count.
  static size_t Encode(uint8_t b, uint8_t out[2]);

 private:
  enum class State {
    kData,       // ordinary bytes
    kCommand,    // after IAC
    kOption,     // after IAC WILL/WONT/DO/DONT: the option byte follows
    kSub,        // inside IAC SB ... IAC SE
    kSubCommand  // IAC seen inside a subnegotiation
  };

  // Handles the byte after IAC; returns true when it is a data byte (IAC IAC).
  bool Command(uint8_t b);

  // Longest subnegotiation taken: one that runs on past this without IAC SE
  // is broken, and the bytes after it are the caller's keys again. Options
  // the door could meet (NAWS, TTYPE, NEW-ENVIRON) send far less.
  static constexpr size_t kMaxSubnegotiation = 1024;

  State state_ = State::kData;
  size_t sub_length_ = 0;  // bytes inside the current subnegotiation
  bool after_cr_ = false;  // the last data byte was CR
};

}  // namespace door
