// The shortest cursor moves and attribute sequences, and the sender that
// uses them for the cells of a block.
#include "door/terminal/text_block_sender.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "door/drivers/drivers.h"
#include "door/session/od_session.h"
#include "door/terminal/od_terminal.h"

namespace door {

namespace {

constexpr char kEscape = 27;
constexpr uint8_t kBright = 0x08;
constexpr uint8_t kFlashing = 0x80;
constexpr int kAnsiColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};  // PC colour number to ANSI colour number

// The longest run of backspaces tried; from four on a cursor-back is as short.
constexpr int kMostBackspaces = 3;

const Sequence& Shortest(std::initializer_list<const Sequence*> candidates) {
  const Sequence* best = *candidates.begin();
  for (const Sequence* s : candidates) {
    if (s->length < best->length) best = s;
  }
  return *best;
}

// ESC [ n letter, with n left out when it is 1.
void AppendCursorStep(Sequence& s, int n, char letter) {
  const char start[] = {kEscape, '['};
  s.Append(start, 2);
  if (n != 1) s.AppendNumber(n);
  s.Append(&letter, 1);
}

Sequence AbsoluteMove(int row, int col, bool avatar) {
  Sequence s;
  if (avatar) {
    const char move[] = {22, 8, static_cast<char>(row), static_cast<char>(col)};
    s.Append(move, sizeof move);
    return s;
  }
  const char start[] = {kEscape, '['};
  s.Append(start, 2);
  if (row != 1 || col != 1) s.AppendNumber(row);
  if (col != 1) {
    s.Append(";", 1);
    s.AppendNumber(col);
  }
  s.Append("H", 1);
  return s;
}

// Along the row from column from to column to, for an ANSI caller.
void AppendAlongRow(Sequence& s, int from, int to) {
  if (to > from) {
    AppendCursorStep(s, to - from, 'C');
  } else if (to < from && from - to <= kMostBackspaces) {
    for (int k = from; k > to; --k) s.Append("\b", 1);
  } else if (to < from) {
    AppendCursorStep(s, from - to, 'D');
  }
}

// A sequence every other one is shorter than.
Sequence Impossible() {
  Sequence s;
  s.length = static_cast<int>(s.bytes.size()) + 1;
  return s;
}

// The shortest relative move from a known position: cursor steps, carriage
// return, and carriage return with line feed to the next row (never a line
// feed alone, which some terminals take as a new line). An AVATAR caller gets
// carriage return, line feed after it, and backspaces only.
Sequence RelativeMove(const CallerState& from, int row, int col, bool avatar) {
  const int rows = row - from.row;
  Sequence best = Impossible();
  const auto consider = [&best](const Sequence& s) {
    if (s.length < best.length) best = s;
  };
  Sequence s;
  if (avatar) {
    if (rows == 0 && col < from.col && from.col - col <= kMostBackspaces) {
      for (int k = from.col; k > col; --k) s.Append("\b", 1);
      consider(s);
    }
    if (rows == 0 && col == 1) consider(Sequence{{'\r'}, 1});
    if (rows == 1 && col == 1) consider(Sequence{{'\r', '\n'}, 2});
    return best;
  }
  Sequence vertical;
  if (rows != 0) AppendCursorStep(vertical, rows < 0 ? -rows : rows, rows < 0 ? 'A' : 'B');
  s = vertical;
  AppendAlongRow(s, from.col, col);
  consider(s);
  s = vertical;
  s.Append("\r", 1);
  AppendAlongRow(s, 1, col);
  consider(s);
  if (rows == 1) {
    s = Sequence{{'\r', '\n'}, 2};
    AppendAlongRow(s, 1, col);
    consider(s);
  }
  return best;
}

void AppendParameter(Sequence& s, int value) {
  if (s.length > 2) s.Append(";", 1);
  s.AppendNumber(value);
}

// The ANSI sequence for attr, starting with a reset or from the attribute in
// force; the parameters only, without the final m.
Sequence AnsiParameters(int from, uint8_t attr, bool reset) {
  Sequence s;
  const char start[] = {kEscape, '['};
  s.Append(start, 2);
  const int current = reset ? 0x07 : from;
  if (reset) AppendParameter(s, 0);
  if ((attr & kFlashing) && !(current & kFlashing)) AppendParameter(s, 5);
  if ((attr & kBright) && !(current & kBright)) AppendParameter(s, 1);
  if ((attr ^ current) & 0x07) AppendParameter(s, 30 + kAnsiColour[attr & 0x07]);
  if ((attr ^ current) & 0x70) AppendParameter(s, 40 + kAnsiColour[(attr >> 4) & 0x07]);
  s.Append("m", 1);
  return s;
}

}  // namespace

void Sequence::Append(const char* text, int count) {
  const int room = static_cast<int>(bytes.size()) - length;
  if (count > room) count = room;
  if (count <= 0) return;
  std::memcpy(bytes.data() + length, text, static_cast<size_t>(count));
  length += count;
}

void Sequence::AppendNumber(int value) {
  char digits[16];
  const int n = std::snprintf(digits, sizeof digits, "%d", value);
  if (n > 0 && n < static_cast<int>(sizeof digits)) Append(digits, n);
}

Sequence CursorMove(const CallerState& from, int row, int col, bool avatar) {
  if (from.row == row && from.col == col) return Sequence{};
  const Sequence absolute = AbsoluteMove(row, col, avatar);
  if (from.row == 0) return absolute;
  const Sequence relative = RelativeMove(from, row, col, avatar);
  return Shortest({&absolute, &relative});
}

Sequence AttributeChange(int from, uint8_t attr, bool avatar) {
  if (from == attr) return Sequence{};
  if (avatar) {
    Sequence s;
    const char set[] = {22, 1, static_cast<char>(attr)};
    s.Append(set, sizeof set);
    return s;
  }
  const Sequence reset = AnsiParameters(from, attr, true);
  // Without a reset, bright and flashing can only be switched on.
  const bool keeps = from >= 0 && !((from & kFlashing) && !(attr & kFlashing)) && !((from & kBright) && !(attr & kBright));
  if (!keeps) return reset;
  const Sequence change = AnsiParameters(from, attr, false);
  return Shortest({&change, &reset});
}

uint8_t AttributeToSend(int from, uint8_t ch, uint8_t attr, bool avatar) {
  if (ch != ' ' || from < 0) return attr;
  const auto keepForeground = static_cast<uint8_t>((attr & 0xF0) | (from & 0x0F));
  if (AttributeChange(from, keepForeground, avatar).length < AttributeChange(from, attr, avatar).length) {
    return keepForeground;
  }
  return attr;
}

CellSender::CellSender() : avatar_(od_control.caller_avatar != 0) { state_.attribute = od_control.current_attribute; }

void CellSender::MoveTo(int row, int col) {
  const Sequence move = CursorMove(state_, row, col, avatar_);
  Put(move.bytes.data(), move.length);
  state_.row = row;
  state_.col = col;
}

void CellSender::SetAttribute(uint8_t attr) {
  const Sequence change = AttributeChange(state_.attribute, attr, avatar_);
  Put(change.bytes.data(), change.length);
  state_.attribute = attr;
  od_control.current_attribute = attr;
}

void CellSender::Send(uint8_t ch, uint8_t attr) {
  SetAttribute(AttributeToSend(state_.attribute, ch, attr, avatar_));
  const char glyph = static_cast<char>(ch);
  Put(&glyph, 1);
  Advance(ch);
}

// A cell's character moves the cursor one column on: the local screen stores
// every character it shows as one glyph, and is the model of the caller's
// screen. A NUL shows nothing on a terminal and may not move the cursor at
// all; at the last column terminals differ (some wrap at once, some at the
// next glyph). The position is then not known.
void CellSender::Advance(uint8_t ch) {
  if (state_.row == 0) return;
  if (ch == 0 || state_.col >= LocalScreen::kColumns) {
    state_.row = 0;
    return;
  }
  ++state_.col;
}

void CellSender::Put(const char* bytes, int count) {
  if (count <= 0) return;
  if (used_ + static_cast<size_t>(count) > out_.size()) Flush();
  std::memcpy(out_.data() + used_, bytes, static_cast<size_t>(count));
  used_ += static_cast<size_t>(count);
}

void CellSender::Flush() {
  if (used_ == 0) return;
  const LocalScreen& local = screen();
  const int row = local.Row(), col = local.Column();
  od_disp(out_.data(), static_cast<int>(used_), false);
  used_ = 0;
  // The supervision that runs around the send may have drawn something of
  // its own (a sysop break-in, a status change): start again from what is
  // known then.
  if (od_control.current_attribute != state_.attribute || local.Row() != row || local.Column() != col) {
    state_.attribute = od_control.current_attribute;
    state_.row = 0;
  }
}

}  // namespace door
