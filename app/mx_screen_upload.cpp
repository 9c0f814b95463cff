// Screening of art files before they enter the gallery: keyboard
// redefinitions (ANSI bombs) and names already in the catalogue.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>

#include "app/murantix.h"
#include "app/mx_comm.h"
#include "door/terminal/od_terminal.h"
#include "door/terminal/whole_keys.h"

namespace {

constexpr unsigned char kEscape = 27;
constexpr unsigned char kCarriageReturn = 13;
constexpr unsigned char kEndOfText = 26;  // Ctrl-Z ends a text file
constexpr size_t kScanChunk = 4096;

// Reads a file as text: carriage returns dropped, the first Ctrl-Z ends it.
// The descriptor stays its owner's.
class TextReader {
 public:
  explicit TextReader(int fd) : fd_(fd) {}
  TextReader(const TextReader&) = delete;
  TextReader& operator=(const TextReader&) = delete;

  // The next byte, or -1 at the end of the data.
  int Next() {
    for (;;) {
      if (at_ == filled_ && !Fill()) return -1;
      const unsigned char c = buffer_[at_++];
      if (c == kCarriageReturn) continue;
      if (c == kEndOfText) {
        ended_ = true;
        return -1;
      }
      return c;
    }
  }

 private:
  bool Fill() {
    if (ended_) return false;
    for (;;) {
      const ssize_t got = read(fd_, buffer_, sizeof buffer_);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) {
        ended_ = true;
        return false;
      }
      filled_ = static_cast<size_t>(got);
      at_ = 0;
      return true;
    }
  }

  int fd_;
  unsigned char buffer_[kScanChunk];
  size_t filled_ = 0;
  size_t at_ = 0;
  bool ended_ = false;
};

bool IsLetter(int c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }


// The first letter after an escape ends the sequence; -1 at the end of data.
int SequenceLetter(TextReader& reader) {
  for (;;) {
    const int c = reader.Next();
    if (c < 0 || IsLetter(c)) return c;
  }
}

// A sysop decides about each redefinition found; true to delete the file.
bool SysopWantsItDeleted() {
  BottomLineMessage(0x47, "File contains ansi key redefinitions.  It could be a bomb  (Delete File (y/n)");
  return od_get_answer("yn") == 'y';
}

bool AlwaysStop() { return true; }

}  // namespace

bool ScanForKeyRedefinitions(int fd, bool (*found)()) {
  TextReader reader(fd);
  for (int c = reader.Next(); c >= 0; c = reader.Next()) {
    if (c != kEscape) continue;
    if (SequenceLetter(reader) != 'p') continue;
    if (found()) return true;
  }
  return false;
}

int CheckForBomb(const char* name) {
  const int fd = OpenRegularFile(name);
  if (fd < 0) {
    BottomLineMessage(0x47, "    Error opening file - file not checked so it's gone!   (hit any key)");
    door::GetKey();
    return 1;
  }
  const bool remove = ScanForKeyRedefinitions(fd, nSysop == 0 ? AlwaysStop : SysopWantsItDeleted);
  close(fd);
  return remove ? 1 : 0;
}

int DoDuplicate(const char* name) { return CatalogueHasFileName(name); }
