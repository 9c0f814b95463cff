// The line rules shared by the text drop files: reading lines of any line-end
// style, mixed, without overflowing; leading numbers, name-casing, ports.
#include <algorithm>
#include <cstring>
#include <limits>

#include "door/session/dropfile_internal.h"

namespace door::dropfile {

namespace {

// Only ASCII letters change, whatever the locale; bytes above 127 in names pass through untouched.
char ToLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
char ToUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

constexpr int kEof = std::char_traits<char>::eof();

// The line end that starts with a CR just read: CR LF, CR CR LF or a CR alone.
std::string_view EndAfterCr(std::streambuf& buf) {
  // sgetc only peeks, so a character that turns out not to belong to this line end stays in the
  // stream for the next line.
  const int next = buf.sgetc();
  if (next == '\n') {
    buf.sbumpc();
    return "\r\n";
  }
  if (next != '\r') return "\r";
  buf.sbumpc();
  if (buf.sgetc() == '\n') {
    buf.sbumpc();
    return "\r\r\n";
  }
  // Two CRs ending two lines: the second one begins the next line's end. A
  // stream that cannot take it back keeps both here, still byte for byte.
  return buf.sungetc() == kEof ? std::string_view("\r\r") : std::string_view("\r");
}

}  // namespace

// Works on the stream buffer directly, byte by byte, so that each line end can be recorded
// exactly. "A\nB" gives "A" ended by "\n", then "B" with an empty ending, then false.
bool ReadTextLine(std::istream& in, TextLine& line) {
  line.text.clear();
  line.ending = {};
  line.overlong = false;
  std::streambuf* buf = in.rdbuf();
  if (buf == nullptr) return false;
  bool any = false;
  for (;;) {
    const int c = buf->sbumpc();
    if (c == kEof) {
      in.setstate(std::ios::eofbit);
      // True when the last line has characters but no line end; a file that ends in a line end
      // yields no extra empty line.
      return any;
    }
    any = true;
    if (c == '\n') {
      line.ending = "\n";
      return true;
    }
    if (c == '\r') {
      line.ending = EndAfterCr(*buf);
      return true;
    }
    if (line.text.size() < kLineMax) {
      line.text += static_cast<char>(c);
    } else {
      line.overlong = true;
    }
  }
}

bool LineSource::ReadOne() {
  // At the limit, one peek tells a file of exactly kMaxKeptLines lines, which is still complete,
  // from a longer one.
  if (file_.lines.size() >= kMaxKeptLines) {
    std::streambuf* buf = in_.rdbuf();
    if (buf != nullptr && buf->sgetc() != kEof) file_.complete = false;
    return false;
  }
  TextLine line;
  if (!ReadTextLine(in_, line)) return false;
  if (line.overlong) file_.complete = false;
  file_.lines.push_back(std::move(line));
  return true;
}

// Lines already read can be asked for again, in any order, which ParseDoorSys relies on after
// KeepRest. Each call overwrites the mark, with kNone by default. n must be at least 1, as the
// index is n - 1.
std::optional<std::string> LineSource::Line(size_t n, Field field) {
  while (file_.lines.size() < n) {
    if (!ReadOne()) return std::nullopt;
  }
  TextLine& line = file_.lines[n - 1];
  line.field = field;
  const std::string_view text = line.text;
  // Returns a copy, because reading further lines can reallocate the vector and move the stored
  // text.
  return std::string(TrimTrailingBlanks(text.substr(0, std::min(text.size(), kValueLineMax))));
}

void LineSource::Mark(size_t n, Field field) {
  if (n >= 1 && n <= file_.lines.size()) file_.lines[n - 1].field = field;
}

void LineSource::KeepRest() {
  while (ReadOne()) {
  }
}

std::string_view TrimTrailingBlanks(std::string_view text) {
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) {
    text.remove_suffix(1);
  }
  return text;
}

// Skips leading blanks and stops at the first other character: "38400 baud" gives 38400, and text
// without leading digits gives 0.
uint32_t LeadingNumber(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  uint64_t value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 + static_cast<uint64_t>(text[i] - '0');
    // Checked after each digit, so the 64-bit value cannot overflow itself: "4294967296" returns
    // 4294967295.
    if (value > std::numeric_limits<uint32_t>::max()) return std::numeric_limits<uint32_t>::max();
  }
  return static_cast<uint32_t>(value);
}

int32_t LeadingSignedNumber(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  const bool negative = i < text.size() && text[i] == '-';
  if (negative) ++i;
  const uint32_t magnitude = LeadingNumber(text.substr(i));
  // Capping the magnitude at 2147483647 keeps both the cast and the negation in range;
  // "-3000000000" gives -2147483647.
  const auto limit = static_cast<uint32_t>(std::numeric_limits<int32_t>::max());
  const int32_t value = static_cast<int32_t>(std::min(magnitude, limit));
  return negative ? -value : value;
}

std::string NameCase(std::string_view text) {
  text = TrimTrailingBlanks(text);
  std::string name(text);
  bool start = true;
  for (char& c : name) {
    c = start ? ToUpper(c) : ToLower(c);
    // Only a space starts a new word: "JEAN-LUC PICARD" becomes "Jean-luc Picard".
    start = c == ' ';
  }
  return name;
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && EqualsNoCase(text.substr(0, prefix.size()), prefix);
}

bool EndsWithNoCase(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && EqualsNoCase(text.substr(text.size() - suffix.size()), suffix);
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (ToLower(a[i]) != ToLower(b[i])) return false;
  }
  return true;
}

std::string LowerCase(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) c = ToLower(c);
  return lower;
}

// "COM2:" and "2" both give 2. Text with no number gives 0, the value several parsers take as a
// local session.
uint32_t PortNumber(std::string_view text) {
  if (StartsWithNoCase(text, "COM")) text.remove_prefix(3);
  return LeadingNumber(text);
}

int16_t CappedMinutes(uint32_t minutes) {
  // Without the cap, 40000 minutes would turn negative in 16 bits; here it becomes 32767.
  return static_cast<int16_t>(std::min<uint32_t>(minutes, std::numeric_limits<int16_t>::max()));
}

void CopyText(char* dst, size_t size, std::string_view text, size_t max) {
  if (size == 0) return;
  // The smallest of the three limits leaves room for the NUL, so longer text is cut rather than
  // overrunning dst.
  const size_t n = std::min({text.size(), max, size - 1});
  std::memcpy(dst, text.data(), n);
  dst[n] = '\0';
}

void TakeCallerName(std::string_view text, size_t max) {
  // The text is cut before NameCase trims it, so a blank left at the cut is dropped too.
  const std::string name = NameCase(text.substr(0, std::min(text.size(), max)));
  CopyText(od_control.caller_name, name, max);
}

void TakeSerialPort(uint32_t port_number) {
  // The stored port counts from zero: 1 becomes 0, and 0 becomes -1. The cap at 127 makes 126 the
  // highest stored value.
  const uint32_t port = std::min<uint32_t>(port_number, std::numeric_limits<int8_t>::max());
  od_control.serial_port = static_cast<int8_t>(static_cast<int>(port) - 1);
}

void TakeSecurity(std::string_view text) {
  // Saturates instead of wrapping: 70000 is stored as 65535, not 4464.
  od_control.caller_security =
      static_cast<uint16_t>(std::min<uint32_t>(LeadingNumber(text), std::numeric_limits<uint16_t>::max()));
}

void TakeMinutes(std::string_view text) { od_control.time_left = CappedMinutes(LeadingNumber(text)); }

void TakeNode(std::string_view text) {
  od_control.bbs_node =
      static_cast<uint16_t>(std::min<uint32_t>(LeadingNumber(text), std::numeric_limits<uint16_t>::max()));
}

// ReadDoorInfoFile takes this snapshot after EXITINFO.BBS is read, so values from there count as
// the starting point and not as changes.
SessionValues CurrentValues() {
  SessionValues v;
  // strnlen keeps the read inside the array even if the name fills it without a NUL.
  v.caller_name.assign(od_control.caller_name, strnlen(od_control.caller_name, sizeof od_control.caller_name));
  v.caller_bps = od_control.caller_bps;
  v.serial_port = od_control.serial_port;
  v.caller_security = od_control.caller_security;
  v.caller_ansi = od_control.caller_ansi;
  v.caller_avatar = od_control.caller_avatar;
  v.caller_rip = od_control.caller_rip;
  v.time_left = od_control.time_left;
  v.bbs_node = od_control.bbs_node;
  v.sysop_next = od_control.sysop_next;
  v.user_flags = od_control.user_flags;
  return v;
}

}  // namespace door::dropfile
