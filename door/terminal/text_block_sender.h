// Sending cells to the caller with as few bytes as possible: the sender keeps
// track of where the caller's cursor is and which attribute is in force,
// moves the cursor with the shortest sequence that gets there and sets only
// what changes in the attribute.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace door {

// A control sequence or a short run of control characters.
struct Sequence {
  std::array<char, 32> bytes{};
  int length = 0;
  void Append(const char* text, int count);
  void AppendNumber(int value);
};

// What the caller's terminal is known to show: the cursor (row 0 when not
// known) and the attribute (-1 when not known).
struct CallerState {
  int row = 0, col = 0;
  int attribute = -1;
};

// The shortest way from the cursor to (row, col): nothing when it is there,
// otherwise an absolute move or, from a known position, relative moves,
// carriage return and line feed.
Sequence CursorMove(const CallerState& from, int row, int col, bool avatar);
// The shortest attribute sequence from the one in force to attr: nothing when
// it is in force, otherwise only the parameters that change or a reset (to
// grey on black) followed by what differs from that.
Sequence AttributeChange(int from, uint8_t attr, bool avatar);
// The attribute a cell is best sent in from the one in force: its own, or for
// a space the cheapest one with its background and blinking (the foreground
// of a space cannot be seen).
uint8_t AttributeToSend(int from, uint8_t ch, uint8_t attr, bool avatar);

class CellSender {
 public:
  // Starts from the attribute the door last sent; the cursor is not known.
  CellSender();
  ~CellSender() { Flush(); }
  CellSender(const CellSender&) = delete;
  CellSender& operator=(const CellSender&) = delete;

  const CallerState& State() const { return state_; }
  bool Avatar() const { return avatar_; }
  void MoveTo(int row, int col);
  void SetAttribute(uint8_t attr);
  // Sends one cell at the cursor, in the attribute AttributeToSend picks.
  void Send(uint8_t ch, uint8_t attr);
  // Hands the bytes collected so far to the caller.
  void Flush();

 private:
  void Put(const char* bytes, int count);
  void Advance(uint8_t ch);

  bool avatar_;
  CallerState state_;
  std::array<char, 256> out_{};
  size_t used_ = 0;
};

}  // namespace door
