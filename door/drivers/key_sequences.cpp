// The table of key sequences: VT100 and xterm cursor keys and their
// application-mode twins, the VT220 editing and function keys, rxvt's and
// SyncTERM's variants, and the linux console's F1 to F5.
#include "door/drivers/key_sequences.h"

namespace door {
namespace {

constexpr uint16_t kUp = 0x4800;
constexpr uint16_t kDown = 0x5000;
constexpr uint16_t kRight = 0x4D00;
constexpr uint16_t kLeft = 0x4B00;
constexpr uint16_t kHome = 0x4700;
constexpr uint16_t kEnd = 0x4F00;
constexpr uint16_t kPageUp = 0x4900;
constexpr uint16_t kPageDown = 0x5100;
constexpr uint16_t kInsert = 0x5200;
constexpr uint16_t kDelete = 0x5300;
constexpr uint16_t kShiftTab = 0x0F00;
constexpr uint16_t kEnter = 13;

uint16_t FunctionKey(int n) {
  if (n == 11) return 0x8500;
  if (n == 12) return 0x8600;
  return static_cast<uint16_t>((0x3A + n) << 8);
}

// The key of a "CSI number ~" sequence, 0 when unknown.
uint16_t TildeKey(int number) {
  switch (number) {
    case 1:
    case 7:
      return kHome;
    case 2:
      return kInsert;
    case 3:
      return kDelete;
    case 4:
    case 8:
      return kEnd;
    case 5:
      return kPageUp;
    case 6:
      return kPageDown;
    case 23:
      return FunctionKey(11);
    case 24:
      return FunctionKey(12);
    default:
      break;
  }
  if (number >= 11 && number <= 15) return FunctionKey(number - 10);
  if (number >= 17 && number <= 21) return FunctionKey(number - 11);
  return 0;
}

// The key of a final byte that names a key by itself (cursor keys, Home,
// End, F1..F4, SyncTERM's PgUp, PgDn and End), 0 when unknown.
uint16_t LetterKey(uint8_t final_byte) {
  switch (final_byte) {
    case 'A':
      return kUp;
    case 'B':
      return kDown;
    case 'C':
      return kRight;
    case 'D':
      return kLeft;
    case 'H':
      return kHome;
    case 'F':
    case 'K':
      return kEnd;
    case 'V':
      return kPageUp;
    case 'U':
      return kPageDown;
    case 'P':
    case 'Q':
    case 'R':
    case 'S':
      return FunctionKey(final_byte - 'P' + 1);
    default:
      return 0;
  }
}

// The linux console's F1..F5: ESC [ [ A..E.
uint16_t LinuxFunctionKey(std::string_view body) {
  if (body.size() != 3) return 0;
  const char final_byte = body[2];
  return final_byte >= 'A' && final_byte <= 'E' ? FunctionKey(final_byte - 'A' + 1) : 0;
}

}  // namespace

uint16_t KeyOfSequence(std::string_view body) {
  if (body.size() < 2 || (body[0] != '[' && body[0] != 'O')) return 0;
  if (body.size() >= 2 && body[0] == '[' && body[1] == '[') return LinuxFunctionKey(body);
  const char intro = body[0];
  const auto final_byte = static_cast<uint8_t>(body.back());
  if (!IsSequenceFinal(final_byte)) return 0;
  // First parameter: absent (no digits) or a bounded number. Private
  // sequences ('?', '>', '<' ...) are reports, not keys.
  int number = 0;
  size_t digits = 0;
  for (size_t i = 1; i + 1 < body.size() && body[i] != ';'; ++i) {
    const char c = body[i];
    if (c < '0' || c > '9') return 0;
    if (number < 1000) number = number * 10 + (c - '0');
    ++digits;
  }
  if (intro == '[' && final_byte == '~') return TildeKey(number);
  if (intro == '[' && final_byte == 'Z') return kShiftTab;
  if (intro == 'O' && final_byte == 'M') return kEnter;  // keypad Enter in application mode
  // Plain or with a modifier (ESC [ 1 ; 5 A, ESC O 5 P): the modifier is
  // ignored. Other first numbers are reports (ESC [ 12 ; 40 R), not keys.
  if (intro == 'O' || digits == 0 || number == 1) return LetterKey(final_byte);
  return 0;
}

}  // namespace door
