/*
 * Plays the caller's terminal in memory, turning a stream of bytes into a grid of character and
 * attribute cells that tests can read back. Apply takes the bytes one at a time and keeps its
 * place between calls, so a sequence may be split over two of them. In the ground state a byte
 * draws, acts as a control or opens an escape or AVATAR command; the other states gather that
 * command's bytes and then run it. The colour fields and attr_ are shared by both command sets, so
 * whatever changes one must keep the other in step. Rows and columns count from 1.
 */
#include "support/bbs_screen.h"

#include <algorithm>
#include <array>
#include <cstdio>

namespace door_test {

namespace {

// PC colour number of each ANSI colour number (red is 1 in ANSI, 4 on the PC).
constexpr uint8_t kPcOfAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
// Holding a parameter to this after each digit keeps the next step small: 9999 * 10 + 9 is far
// from overflowing an int.
constexpr int kParamLimit = 9999;
constexpr size_t kMostParams = 16;
constexpr uint8_t kAvatarClearAttr = 3;

constexpr uint8_t kNul = 0, kBel = 7, kBs = 8, kHt = 9, kLf = 10, kFf = 12, kCr = 13, kEsc = 27;
constexpr uint8_t kAvatarCommand = 22, kAvatarRepeat = 25;

// The Unicode character of each code page 437 glyph 1-31, 127 and 128-255.
constexpr std::array<uint16_t, 32> kLowGlyphs = {
    0x0000, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8, 0x25CB, 0x25D9,
    0x2642, 0x2640, 0x266A, 0x266B, 0x263C, 0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7,
    0x25AC, 0x21A8, 0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC};
constexpr uint16_t kHouse = 0x2302;
constexpr std::array<uint16_t, 128> kHighGlyphs = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE,
    0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6,
    0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA,
    0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502,
    0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514,
    0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550,
    0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C,
    0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320,
    0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0};

// Goes from a Unicode character back to its code page 437 byte: 0x2588 stands at index 0x5B of
// kHighGlyphs, which gives 0xDB. What the code page lacks becomes '?'.
uint8_t GlyphOfUnicode(uint32_t code) {
  if (code >= 0x20 && code < 0x7F) return static_cast<uint8_t>(code);
  if (code == kHouse) return 0x7F;
  // Starts at 1 because entry 0 is only a filler; code 0 is to end as '?', not as glyph 0.
  for (size_t k = 1; k < kLowGlyphs.size(); ++k) {
    if (kLowGlyphs[k] == code) return static_cast<uint8_t>(k);
  }
  for (size_t k = 0; k < kHighGlyphs.size(); ++k) {
    if (kHighGlyphs[k] == code) return static_cast<uint8_t>(0x80 + k);
  }
  return '?';
}

// 0xFF is the code page's no-break space, the last entry of kHighGlyphs, and shows as nothing just
// like 0 and ' '.
bool IsBlank(uint8_t ch) { return ch == ' ' || ch == 0 || ch == 0xFF; }

// How many argument bytes an AVATAR ^V command takes before its pattern.
size_t AvatarArguments(uint8_t command) {
  switch (command) {
    case 1: return 1;
    case 8: return 2;
    case 10:
    case 11: return 5;
    case 12: return 3;
    case 13: return 4;
    case 25: return 1;  // the pattern's length; the pattern and count follow
    default: return 0;
  }
}

}  // namespace

// The foreground of a blank cannot be seen, so two blanks need to agree only in the high half of
// the attribute: 0x07 and 0x0F look alike, 0x07 and 0x17 do not.
bool LookAlike(BbsCell a, BbsCell b) {
  if (IsBlank(a.ch) && IsBlank(b.ch)) return (a.attr & 0xF0) == (b.attr & 0xF0);
  return a == b;
}

BbsScreen::BbsScreen(Options options) : options_(options) {
  // At least one row and one column, so the grid is never empty and the clamps on the cursor have
  // a valid range.
  options_.columns = std::max(1, options_.columns);
  options_.rows = std::max(1, options_.rows);
  cells_.assign(static_cast<size_t>(options_.columns) * static_cast<size_t>(options_.rows), BbsCell{});
  bottom_ = options_.rows;
}

// A place off the screen reads as a default cell, which lets Text and Dump be asked for ranges
// that run past the edge.
BbsCell BbsScreen::At(int row, int col) const {
  if (row < 1 || row > options_.rows || col < 1 || col > options_.columns) return BbsCell{};
  return cells_[Index(row, col)];
}

std::string BbsScreen::Row(int row) const {
  std::string text;
  for (int c = 1; c <= options_.columns; ++c) text += static_cast<char>(At(row, c).ch);
  return text;
}

std::string BbsScreen::Text(int row, int col, int count) const {
  std::string text;
  for (int c = col; c < col + count; ++c) text += static_cast<char>(At(row, c).ch);
  return text;
}

std::string BbsScreen::Dump(int first, int last) const {
  std::string out;
  for (int r = first; r <= last; ++r) {
    char number[12];
    std::snprintf(number, sizeof number, "%4d|", r);
    out += number;
    for (int c = 1; c <= std::min(options_.columns, 80); ++c) {
      const uint8_t ch = At(r, c).ch;
      // Control codes show in caret form, 1 as ^A, so a row holding them comes out wider than its
      // cells.
      out += ch < 32 ? '^' : static_cast<char>(ch);
      if (ch < 32) out += static_cast<char>('@' + ch);
    }
    out += "|\n";
  }
  return out;
}

// Counts a row as inked when a cell does not look like a default one, so a blank on another
// background counts too; 0 means the whole screen is untouched to the eye.
int BbsScreen::LastInkedRow() const {
  for (int r = options_.rows; r >= 1; --r) {
    for (int c = 1; c <= options_.columns; ++c) {
      if (!LookAlike(At(r, c), BbsCell{})) return r;
    }
  }
  return 0;
}

void BbsScreen::Apply(std::string_view bytes) {
  for (char c : bytes) {
    const auto byte = static_cast<uint8_t>(c);
    // UTF-8 is decoded only in the ground state, since arguments of a command are raw bytes. An
    // ASCII byte also goes to Utf8Byte while a character is unfinished, so that the break is
    // noticed.
    if (options_.utf8 && (utf8_left_ > 0 || byte >= 0x80) && state_ == State::kGround) {
      Utf8Byte(byte);
    } else {
      Byte(byte);
    }
    Touch();
  }
}

void BbsScreen::Utf8Byte(uint8_t byte) {
  // Each continuation byte adds six bits. E2 96 88 starts with 2, becomes 0x96, then 0x2588, and
  // is drawn once utf8_left_ reaches 0.
  if (utf8_left_ > 0 && (byte & 0xC0) == 0x80) {
    utf8_code_ = utf8_code_ << 6 | (byte & 0x3Fu);
    if (--utf8_left_ == 0) Glyph(GlyphOfUnicode(utf8_code_));
    return;
  }
  if (utf8_left_ > 0) {
    // A character cut short: what there was of it shows as unknown.
    utf8_left_ = 0;
    Glyph('?');
    // An ASCII byte that cut the character short still does its own work, an ESC for instance
    // opening a sequence; a higher byte goes on below as a possible new start.
    if (byte < 0x80) {
      Byte(byte);
      return;
    }
  }
  if (byte >= 0xF0 && byte < 0xF8) {
    utf8_code_ = byte & 0x07u;
    utf8_left_ = 3;
  } else if (byte >= 0xE0) {
    utf8_code_ = byte & 0x0Fu;
    // C0 and C1 could only begin overlong forms, so they end as '?', as does a continuation byte
    // with nothing before it.
    utf8_left_ = 2;
  } else if (byte >= 0xC2 && byte < 0xE0) {
    utf8_code_ = byte & 0x1Fu;
    utf8_left_ = 1;
  } else {
    Glyph('?');
  }
}

void BbsScreen::Byte(uint8_t byte) {
  switch (state_) {
    case State::kGround: Ground(byte); break;
    case State::kEscape: Escape(byte); break;
    case State::kCsi: Csi(byte); break;
    case State::kAvatar: AvatarCommand(byte); break;
    case State::kAvatarArgs: AvatarArgument(byte); break;
    case State::kRepeat: RepeatArgument(byte); break;
  }
}

void BbsScreen::Ground(uint8_t byte) {
  const bool avatar = options_.kind == Kind::kAvatar;
  if (avatar && byte == kAvatarCommand) {
    state_ = State::kAvatar;
    return;
  }
  if (avatar && byte == kAvatarRepeat) {
    avatar_args_.clear();
    state_ = State::kRepeat;
    return;
  }
  switch (byte) {
    case kNul: return;
    case kBel: ++bells_; return;
    case kBs: col_ = std::max(1, col_ - 1); return;
    // Tab stops lie at columns 9, 17, 25 and so on: columns 1 to 8 go to 9, column 9 to 17. The
    // cells passed over keep their contents.
    case kHt: col_ = std::min(options_.columns, (col_ - 1) / 8 * 8 + 9); return;
    case kLf: LineFeed(); return;
    case kFf:
      // The separate colour fields are set along with attr_, because the next Sgr builds attr_
      // anew from them. This comes before Clear, which fills with attr_.
      if (avatar) {
        fg_ = kAvatarClearAttr;
        bg_ = 0;
        bright_ = blink_ = reverse_ = false;
        attr_ = kAvatarClearAttr;
      }
      Clear(attr_);
      return;
    case kCr: col_ = 1; return;
    case kEsc: state_ = State::kEscape; return;
    default: break;
  }
  if (options_.utf8 && (byte < 32 || byte == 127)) return;  // a UTF-8 terminal draws no C0 byte
  Glyph(byte);
}

void BbsScreen::Escape(uint8_t byte) {
  if (byte == '[') {
    state_ = State::kCsi;
    private_ = false;
    // One parameter is there from the start, so params_.back() and params_[0] are valid even for a
    // bare ESC [ K. The -1 marks a number not given.
    params_.assign(1, -1);
  } else if (byte != kEsc) {
    state_ = State::kGround;  // any other escape is read and ignored
  }
}

void BbsScreen::Csi(uint8_t byte) {
  if (byte >= '0' && byte <= '9') {
    int& p = params_.back();
    p = std::min(kParamLimit, (p < 0 ? 0 : p) * 10 + (byte - '0'));
  } else if (byte == ';') {
    if (params_.size() < kMostParams) params_.push_back(-1);
  } else if (byte == '?' || byte == '=' || byte == '<' || byte == '>') {
    private_ = true;
  } else if (byte >= 0x40 && byte <= 0x7E) {
    state_ = State::kGround;
    if (private_) {
      PrivateMode(static_cast<char>(byte));
    } else {
      Sequence(static_cast<char>(byte));
    }
  } else if (byte < 0x20) {
    // The state is reset before Ground runs, since the control may be an ESC that sets a new state
    // which must stand.
    state_ = State::kGround;  // a control breaks the sequence off and acts
    Ground(byte);
  }
}

// A missing number and a 0 both take the fallback, so ESC [ 0 ; 5 H goes to row 1, column 5. Erase
// modes, where 0 has its own meaning, read params_[0] directly.
int BbsScreen::Param(size_t i, int fallback) const {
  if (i >= params_.size() || params_[i] <= 0) return fallback;
  return params_[i];
}

void BbsScreen::PrivateMode(char final_byte) {
  if (final_byte != 'h' && final_byte != 'l') return;
  const bool on = final_byte == 'h';
  for (int p : params_) {
    if (p == 7) autowrap_ = on;
    if (p == 33) ice_ = on;
    if (p == 25) cursor_visible_ = on;
  }
}

void BbsScreen::Sequence(char final_byte) {
  const int n = Param(0, 1);
  switch (final_byte) {
    case 'H':
    case 'f': MoveTo(Param(0, 1), Param(1, 1)); break;
    case 'A': MoveTo(std::max(1, row_ - n), col_); break;
    case 'B': MoveTo(std::min(options_.rows, row_ + n), col_); break;
    case 'C': MoveTo(row_, std::min(options_.columns, col_ + n)); break;
    case 'D': MoveTo(row_, std::max(1, col_ - n)); break;
    case 'G': MoveTo(row_, n); break;
    case 'd': MoveTo(n, col_); break;
    case 'J': {
      const int mode = std::max(0, params_[0]);
      // Mode 2 also homes the cursor, through Clear; erasing from or up to the cursor leaves it
      // where it is.
      if (mode == 2) {
        Clear(attr_);
      } else {
        const int from = mode == 0 ? row_ + 1 : 1;
        const int to = mode == 0 ? options_.rows : row_ - 1;
        for (int r = from; r <= to; ++r) EraseCells(r, 1, options_.columns);
        if (mode == 0) EraseCells(row_, col_, options_.columns);
        if (mode == 1) EraseCells(row_, 1, col_);
      }
      break;
    }
    case 'K': {
      const int mode = std::max(0, params_[0]);
      EraseCells(row_, mode == 0 ? col_ : 1, mode == 1 ? col_ : options_.columns);
      break;
    }
    case 'X': EraseCells(row_, col_, std::min(options_.columns, col_ + n - 1)); break;
    case 'L':
    case 'M':
      // Inserting and deleting lines is a scroll of the part from the cursor's row to the bottom
      // of the region, so outside the region no line may move. The cursor goes to column 1 either
      // way.
      if (row_ >= top_ && row_ <= bottom_) {
        if (final_byte == 'L') ScrollDown(row_, bottom_, n, 1, options_.columns);
        if (final_byte == 'M') ScrollUp(row_, bottom_, n, 1, options_.columns);
      }
      col_ = 1;
      break;
    case 's':
      saved_row_ = row_;
      saved_col_ = col_;
      break;
    case 'u': MoveTo(saved_row_, saved_col_); break;
    case 'r': {
      const int top = Param(0, 1), bottom = Param(1, options_.rows);
      // A region needs at least two rows and must fit the screen; anything else restores the full
      // screen. The cursor goes home in both cases.
      if (top < bottom && bottom <= options_.rows) {
        top_ = top;
        bottom_ = bottom;
      } else {
        top_ = 1;
        bottom_ = options_.rows;
      }
      MoveTo(1, 1);
      break;
    }
    case 'm': Sgr(); break;
    default: break;
  }
}

// Works through the parameters in order and builds attr_ once at the end. After a reset, ESC [ 1 ;
// 31 m sets bright and red, PC colour 4, giving 0x0C; an empty ESC [ m counts as 0 and resets.
void BbsScreen::Sgr() {
  for (int p : params_) {
    p = std::max(0, p);
    if (p == 0) {
      fg_ = 7;
      bg_ = 0;
      bright_ = blink_ = reverse_ = false;
    } else if (p == 1) {
      bright_ = true;
    } else if (p == 2 || p == 22) {
      bright_ = false;
    } else if (p == 5) {
      blink_ = true;
    } else if (p == 25) {
      blink_ = false;
    } else if (p == 7) {
      reverse_ = true;
    } else if (p == 27) {
      reverse_ = false;
    } else if (p >= 30 && p <= 37) {
      fg_ = kPcOfAnsi[p - 30];
    } else if (p == 39) {
      fg_ = 7;
    } else if (p >= 40 && p <= 47) {
      bg_ = kPcOfAnsi[p - 40];
    } else if (p == 49) {
      bg_ = 0;
    } else if (p >= 90 && p <= 97) {
      fg_ = kPcOfAnsi[p - 90];
      bright_ = true;
    } else if (p >= 100 && p <= 107) {
      bg_ = kPcOfAnsi[p - 100];
      // An attribute has only three background bits, so a bright background is kept in the blink
      // bit: 104 after a reset gives 0x97.
      blink_ = true;
    }
  }
  attr_ = Attribute();
}

// Reverse swaps the two colours but leaves the bright and blink bits in place, so bright grey on
// black, 0x0F, becomes 0x78.
uint8_t BbsScreen::Attribute() const {
  const uint8_t fg = reverse_ ? bg_ : fg_;
  const uint8_t bg = reverse_ ? fg_ : bg_;
  return static_cast<uint8_t>((blink_ ? 0x80 : 0) | (bg & 7) << 4 | (bright_ ? 0x08 : 0) | (fg & 7));
}

void BbsScreen::AvatarCommand(uint8_t command) {
  avatar_command_ = command;
  avatar_args_.clear();
  avatar_wanted_ = AvatarArguments(command);
  if (command != 9) insert_ = false;  // every command but insert mode ends it
  if (avatar_wanted_ > 0) {
    state_ = State::kAvatarArgs;
    return;
  }
  state_ = State::kGround;
  AvatarRun();
}

void BbsScreen::AvatarArgument(uint8_t byte) {
  avatar_args_.push_back(byte);
  // A pattern repeat takes its length first, then that many bytes and a count.
  if (avatar_command_ == 25 && avatar_args_.size() == 1) avatar_wanted_ = 2 + static_cast<size_t>(byte);
  if (avatar_args_.size() < avatar_wanted_) return;
  state_ = State::kGround;
  AvatarRun();
}

void BbsScreen::AvatarRun() {
  const std::vector<uint8_t>& a = avatar_args_;
  switch (avatar_command_) {
    case 1:
      // The attribute byte is also taken apart into the colour fields, so that a later Sgr changes
      // only what it names.
      attr_ = a[0];
      fg_ = attr_ & 7;
      bg_ = (attr_ >> 4) & 7;
      bright_ = (attr_ & 0x08) != 0;
      blink_ = (attr_ & 0x80) != 0;
      reverse_ = false;
      break;
    case 2:
      blink_ = true;
      attr_ |= 0x80;
      break;
    case 3: MoveTo(std::max(1, row_ - 1), col_); break;
    case 4: MoveTo(std::min(options_.rows, row_ + 1), col_); break;
    case 5: MoveTo(row_, std::max(1, col_ - 1)); break;
    case 6: MoveTo(row_, std::min(options_.columns, col_ + 1)); break;
    case 7: EraseCells(row_, col_, options_.columns); break;
    case 8: MoveTo(a[0], a[1]); break;
    case 9: insert_ = true; break;
    case 10:
    case 11: {
      const int lines = a[0], top = a[1], left = a[2], bottom = a[3], right = a[4];
      // ScrollUp and ScrollDown do not check their area, so one that is off the screen or inside
      // out is dropped here.
      if (top < 1 || left < 1 || top > bottom || left > right || bottom > options_.rows || right > options_.columns) {
        break;
      }
      if (avatar_command_ == 10) ScrollUp(top, bottom, lines, left, right);
      if (avatar_command_ == 11) ScrollDown(top, bottom, lines, left, right);
      break;
    }
    case 12: FillArea(a[1], a[2], BbsCell{' ', a[0]}); break;
    case 13: FillArea(a[2], a[3], BbsCell{a[1], a[0]}); break;
    case 14: {
      // Deletes the character at the cursor: the rest of the row moves left, copied from left to
      // right so that no cell is overwritten before it is read.
      for (int c = col_; c < options_.columns; ++c) Cell(row_, c) = Cell(row_, c + 1);
      Cell(row_, options_.columns) = BbsCell{' ', attr_};
      break;
    }
    case 25: {
      const size_t length = a[0];
      // The count follows the pattern: with arguments 2, 'a', 'b', 3 it is a[3], and "ababab" is
      // put out.
      const int count = a[length + 1];
      for (int k = 0; k < count; ++k) {
        for (size_t i = 0; i < length; ++i) Repeated(a[1 + i]);
      }
      break;
    }
    default: break;
  }
}

void BbsScreen::RepeatArgument(uint8_t byte) {
  avatar_args_.push_back(byte);
  if (avatar_args_.size() < 2) return;
  state_ = State::kGround;
  const uint8_t ch = avatar_args_[0];
  for (int k = 0; k < avatar_args_[1]; ++k) Repeated(ch);
}

// A repeated character is put out as text: the line controls act, an
// escape or an AVATAR command byte is drawn as its picture.
void BbsScreen::Repeated(uint8_t ch) {
  // Kept away from Ground so that a repeat cannot open a new command, which could also clear
  // avatar_args_ while the calling loop still reads it.
  if (ch == kEsc || ch == kAvatarCommand || ch == kAvatarRepeat) {
    if (!options_.utf8) Glyph(ch);
    return;
  }
  Ground(ch);
}

void BbsScreen::Glyph(uint8_t ch) {
  if (insert_) {
    // Runs from the right edge back to the cursor so that each cell is copied before it is
    // replaced; the row's last character is lost.
    for (int c = options_.columns; c > col_; --c) Cell(row_, c) = Cell(row_, c - 1);
  }
  Cell(row_, col_) = BbsCell{ch, attr_};
  if (col_ < options_.columns) {
    // With autowrap off the cursor stays in the last column, and each further glyph replaces the
    // one there.
    ++col_;
  } else if (autowrap_) {
    // The BBS wrap: at once, not at the next glyph.
    col_ = 1;
    // A full 80-column row already leaves the cursor on the next row, so a CR LF sent after it
    // leaves a blank row.
    LineFeed();
  }
}

void BbsScreen::LineFeed() {
  // Only the region's bottom row scrolls. Below the region the cursor just moves down until the
  // last row, and the column is kept in every case.
  if (row_ == bottom_) {
    if (options_.scrolls) ScrollUp(top_, bottom_, 1, 1, options_.columns);
  } else if (row_ < options_.rows) {
    ++row_;
  }
}

void BbsScreen::MoveTo(int row, int col) {
  row_ = std::clamp(row, 1, options_.rows);
  col_ = std::clamp(col, 1, options_.columns);
}

void BbsScreen::Clear(uint8_t fill) {
  std::fill(cells_.begin(), cells_.end(), BbsCell{' ', fill});
  row_ = col_ = 1;
}

void BbsScreen::EraseCells(int row, int first, int last) {
  if (row < 1 || row > options_.rows) return;
  for (int c = std::max(1, first); c <= std::min(options_.columns, last); ++c) Cell(row, c) = BbsCell{' ', attr_};
}

void BbsScreen::ScrollUp(int top, int bottom, int lines, int left, int right) {
  const int height = bottom - top + 1;
  if (lines <= 0 || lines > height) lines = height;  // AVATAR: 0 or too many clears the area
  // Goes from the top down so that rows are read before they are overwritten. Rows 1 to 5 moved by
  // 2: row 1 takes row 3, row 3 takes row 5, and rows 4 and 5 become blank in the current
  // attribute.
  for (int r = top; r <= bottom; ++r) {
    for (int c = left; c <= right; ++c) {
      Cell(r, c) = r + lines <= bottom ? Cell(r + lines, c) : BbsCell{' ', attr_};
    }
  }
}

void BbsScreen::ScrollDown(int top, int bottom, int lines, int left, int right) {
  const int height = bottom - top + 1;
  if (lines <= 0 || lines > height) lines = height;
  // The reverse order of ScrollUp, for the same reason: with rows 1 to 5 and 2 lines, row 5 takes
  // row 3 before row 3 takes row 1.
  for (int r = bottom; r >= top; --r) {
    for (int c = left; c <= right; ++c) {
      Cell(r, c) = r - lines >= top ? Cell(r - lines, c) : BbsCell{' ', attr_};
    }
  }
}

// Fills from the cursor to the right and down, cut off at the screen's edges, and does not move
// the cursor.
void BbsScreen::FillArea(int lines, int cols, BbsCell fill) {
  for (int r = row_; r < row_ + lines && r <= options_.rows; ++r) {
    for (int c = col_; c < col_ + cols && c <= options_.columns; ++c) Cell(r, c) = fill;
  }
}

}  // namespace door_test
