// Door information files, inside the door kit: the text line rules, the
// parsers of each format, the choice of the file, EXITINFO.BBS and the
// rewrite. Parsers read from a stream into od_control so they can be driven
// from memory as well as from a file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <istream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "door/record/od_control.h"

namespace door::dropfile {

inline constexpr size_t kValueLineMax = 254;   // characters of a line that an interpreted value is taken from
inline constexpr size_t kLineMax = 4096;       // characters of a line kept for the rewrite
inline constexpr size_t kMaxKeptLines = 128;   // lines kept for the rewrite; the rest is not read

enum class Format : uint8_t { kDorinfo, kChainTxt, kSfdoors, kDoorSys, kCallinfo, kDoor32 };

// What a line of a text file holds, so the rewrite knows which value to put
// back there. kNone lines are written back as they were read.
enum class Field : uint8_t {
  kNone,
  kCallerName,
  kBps,
  kBpsOrKb,          // CHAIN.TXT: "KB" for a local session
  kPortCom,          // "COMn:"
  kPortComBare,      // "COMn", as some BBSes write DOOR.SYS's first line
  kPortNumber,       // "n"
  kSecurity,
  kAnsiDigit,        // "1" / "0"
  kAnsiTrueFalse,    // "TRUE" / "FALSE"
  kGraphicsDoorSys,  // "RIP" / "GR" / "NG"
  kGraphicsShort,    // "G" / "M"
  kMinutes,
  kSeconds,
  kNode,
  kSysopNext,        // "TRUE" / "FALSE"
};

struct TextLine {
  std::string text;    // without its line end; at most kLineMax characters
  std::string_view ending;  // "\r\n", "\n", "\r", "\r\r\n" or "" (last line without an end): a literal
  Field field = Field::kNone;
  bool overlong = false;  // the line had more than kLineMax characters
};

struct TextFile {
  std::vector<TextLine> lines;
  // False when the lines kept are not the whole file: lines beyond
  // kMaxKeptLines were left unread, or a line was longer than kLineMax. Such
  // a file is never rewritten, as that would cut it.
  bool complete = true;
};

// Hands out the lines of a text drop file by number and keeps every line it
// reads in file for the rewrite.
class LineSource {
 public:
  LineSource(std::istream& in, TextFile& file) : in_(in), file_(file) {}

  // Reads on up to line n (counted from 1) and marks it as holding field.
  // Returns the value of the line: its first kValueLineMax characters
  // without trailing blanks, or nothing when the input ends first.
  std::optional<std::string> Line(size_t n, Field field = Field::kNone);
  // Reads the remaining lines (at most kMaxKeptLines in all).
  void KeepRest();
  // Changes what an already read line holds.
  void Mark(size_t n, Field field);
  size_t LinesRead() const { return file_.lines.size(); }

 private:
  bool ReadOne();

  std::istream& in_;
  TextFile& file_;
};

// Reads one line from in, ended by CR, LF, CR LF or CR CR LF (as a DOS
// program writing CR LF in text mode leaves it): at most kLineMax characters
// are kept, the rest of a longer line is consumed and the line marked
// overlong. False at the end of the input.
bool ReadTextLine(std::istream& in, TextLine& line);

// Common value rules.
std::string_view TrimTrailingBlanks(std::string_view text);
uint32_t LeadingNumber(std::string_view text);  // leading decimal digits, saturating
int32_t LeadingSignedNumber(std::string_view text);
std::string NameCase(std::string_view text);
bool StartsWithNoCase(std::string_view text, std::string_view prefix);
bool EndsWithNoCase(std::string_view text, std::string_view suffix);
bool EqualsNoCase(std::string_view a, std::string_view b);
std::string LowerCase(std::string_view text);
// Port as "COMn" or "n": the number n.
uint32_t PortNumber(std::string_view text);
int16_t CappedMinutes(uint32_t minutes);
// Copies at most max characters of text into dst (of size bytes), NUL-terminated.
void CopyText(char* dst, size_t size, std::string_view text, size_t max);
template <size_t N>
void CopyText(char (&dst)[N], std::string_view text, size_t max = N - 1) {
  CopyText(dst, N, text, max);
}

// Setters shared by the formats.
void TakeCallerName(std::string_view text, size_t max = 35);
void TakeSerialPort(uint32_t port_number);
void TakeSecurity(std::string_view text);
void TakeMinutes(std::string_view text);
void TakeNode(std::string_view text);

// Parsers: read the file into od_control and file and set drop_file_kind.
// False when the file ends before the last line the format interprets; the
// values taken up to there stay in od_control.
bool ParseDorinfo(std::istream& in, TextFile& file);
bool ParseChainTxt(std::istream& in, TextFile& file);
bool ParseSfdoors(std::istream& in, TextFile& file);
bool ParseDoorSys(std::istream& in, TextFile& file);
bool ParseCallinfo(std::istream& in, TextFile& file);
bool ParseDoor32(std::istream& in, TextFile& file);
bool ParseTextDropFile(Format format, std::istream& in, TextFile& file);

// Choosing the file.
struct Choice {
  std::string path;
  Format format;
  std::string exitinfo_dir;  // "" for the current directory
};
std::string NodeDorinfoName(uint16_t node);
// The format a directly named file is read in, told by its name.
std::optional<Format> FormatOfNamedFile(std::string_view path);
// The file's time stamp as DOS would store it (local time, 2-second steps).
uint32_t DosTimeStamp(int64_t seconds_since_epoch);
std::string JoinPath(std::string_view dir, std::string_view name);
std::optional<Choice> SearchDirectory(const std::string& dir, uint16_t node);
std::optional<Choice> ChooseDoorInfoFile();
bool IsReadableFile(const std::string& path);

// The values of od_control that go back into the files.
struct SessionValues {
  std::string caller_name;
  uint32_t caller_bps = 0;
  int8_t serial_port = 0;
  uint16_t caller_security = 0;
  uint8_t caller_ansi = 0;
  uint8_t caller_avatar = 0;
  uint8_t caller_rip = 0;
  int16_t time_left = 0;
  uint16_t bbs_node = 0;
  uint8_t sysop_next = 0;
  uint8_t user_flags = 0;
};
SessionValues CurrentValues();

// EXITINFO.BBS.
struct ExitInfoForm {
  uint8_t kind;
  size_t read_size;  // bytes read of a file of the given size
};
std::optional<ExitInfoForm> ExitInfoFormForSize(uint64_t size);
// Takes the record's fields into od_control (bytes hold a complete form).
void ApplyExitInfo(const std::vector<unsigned char>& bytes, uint8_t kind);
// Puts the values that changed from was to now into the record.
void PatchExitInfo(std::vector<unsigned char>& bytes, uint8_t kind, const SessionValues& was,
                   const SessionValues& now);
struct ExitInfoRecord {
  std::string path;
  std::vector<unsigned char> bytes;
  uint8_t kind = 0;
};
// Looks for EXITINFO.BBS in dir and reads it; true when a form was read.
bool ReadExitInfo(const std::string& dir, ExitInfoRecord& record);

// The rewrite of a text file: every line as read, the fields that changed
// from was to now formatted anew.
std::string RenderTextFile(const TextFile& file, const SessionValues& was, const SessionValues& now);

// Writes content to a new file beside path and renames it over path, so a
// crash never leaves half a file. With keep_old_tail the old file's bytes
// past content's length follow it. False when any step failed, with errno
// from the first that did; path is then as it was.
bool ReplaceFile(const std::string& path, std::string_view content, bool keep_old_tail);

// What was read at start, for the rewrite at exit.
struct ReadState {
  bool text_read = false;
  Format format = Format::kDorinfo;
  // drop_file_kind as the text file's reading set it: the rewrite writes
  // the file back only in the form it was read in.
  uint8_t text_kind = 0;
  std::string text_path;
  TextFile text;
  bool exitinfo_read = false;
  ExitInfoRecord exitinfo;
  SessionValues at_read;
};
ReadState& State();

}  // namespace door::dropfile
