// The viewer's information window over the art. Removing it puts back only
// the cells it covered, so the art returns without being sent again.
#include "app/mx_sauce_window.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "app/mx_lineout.h"
#include "app/mx_sauce.h"
#include "door/drivers/file_system.h"
#include "door/drivers/whole_io.h"
#include "door/terminal/od_terminal.h"
#include "door/terminal/whole_keys.h"

namespace {

constexpr uint8_t kFrameAttr = 0x1F;
constexpr uint8_t kTextAttr = 0x1B;
constexpr uint8_t kLabelAttr = 0x1E;
constexpr int kLeft = 7;
constexpr int kRight = 74;  // 66 columns inside, a comment line and a blank each side
constexpr int kTop = 4;
constexpr int kTextColumn = 9;
constexpr int kFieldColumn = 25;
constexpr int kShownComments = 5;

constexpr int kNoneLeft = 29;
constexpr int kNoneRight = 51;
constexpr int kNoneTop = 10;

// The record's comment lines, each a text of up to 64 characters.
struct SauceComments {
  char szLine[kShownComments][kSauceCommentLineSize + 1];
  int nLines;
};

void ReadComments(int fd, const SauceRecord& sauce, SauceComments* comments) {
  comments->nLines = 0;
  struct stat status {};
  if (sauce.nCommentLines == 0 || fstat(fd, &status) != 0) return;
  const auto size = static_cast<uint64_t>(status.st_size);
  const uint64_t first = size - kSauceRecordSize - uint64_t{sauce.nCommentLines} * kSauceCommentLineSize;
  const int wanted = sauce.nCommentLines < kShownComments ? sauce.nCommentLines : kShownComments;
  for (int i = 0; i < wanted; ++i) {
    char* line = comments->szLine[i];
    if (!door::ReadFullyAt(fd, line, kSauceCommentLineSize, static_cast<off_t>(first + i * kSauceCommentLineSize))) {
      return;
    }
    size_t length = kSauceCommentLineSize;
    while (length > 0 && (line[length - 1] == ' ' || line[length - 1] == '\0')) --length;
    line[length] = '\0';
    comments->nLines = i + 1;
  }
}

// Reads the record and its first comment lines; false when there is none.
bool ReadSauceOf(const char* szFileName, SauceRecord* sauce, SauceComments* comments) {
  comments->nLines = 0;
  const door::OwnedFile file(OpenArtForSauce(szFileName));
  if (file.get() < 0 || !ReadSauce(file.get(), sauce)) return false;
  ReadComments(file.get(), *sauce, comments);
  return true;
}

void ShowField(int row, const char* szLabel, const char* szValue) {
  od_set_cursor(row, kTextColumn);
  od_set_attrib(kLabelAttr);
  od_disp_str(szLabel);
  od_set_cursor(row, kFieldColumn);
  od_set_attrib(kTextAttr);
  ShowText(szValue);  // the record's texts may hold controls of the caller's terminal
}

// CCYYMMDD as YYYY-MM-DD; any other text as it is stored.
void FormatDate(const char* szDate, char* szOut, size_t size) {
  bool digits = std::strlen(szDate) == 8;
  for (int i = 0; digits && i < 8; ++i) digits = szDate[i] >= '0' && szDate[i] <= '9';
  if (digits) {
    std::snprintf(szOut, size, "%.4s-%.2s-%.2s", szDate, szDate + 4, szDate + 6);
  } else {
    std::snprintf(szOut, size, "%s", szDate);
  }
}

// The rows the record's height field gives for character art; 0 when it
// does not say.
unsigned RowCount(const SauceRecord& sauce) {
  return sauce.nDataType == kSauceCharacter || sauce.nDataType == kSauceXBin ? sauce.nTInfo[1] : 0;
}

void ShowSauceFields(const SauceRecord& sauce, const SauceComments& comments) {
  char szValue[64];
  int row = kTop + 2;
  ShowField(row++, "Title", sauce.szTitle);
  ShowField(row++, "Author", sauce.szAuthor);
  ShowField(row++, "Group", sauce.szGroup);
  FormatDate(sauce.szDate, szValue, sizeof szValue);
  ShowField(row++, "Date", szValue);
  std::snprintf(szValue, sizeof szValue, "%lu bytes", static_cast<unsigned long>(sauce.lFileSize));
  ShowField(row++, "Size", szValue);
  if (sauce.nWidth == 0 && RowCount(sauce) == 0) {
    std::snprintf(szValue, sizeof szValue, "not given");
  } else {
    std::snprintf(szValue, sizeof szValue, "%u x %u", static_cast<unsigned>(sauce.nWidth), RowCount(sauce));
  }
  ShowField(row++, "Width x height", szValue);
  ShowField(row++, "iCE colours", sauce.bIceColour ? "yes" : "no");
  ShowField(row++, "Font", sauce.szTInfoS[0] != '\0' ? sauce.szTInfoS : "default");
  if (comments.nLines == 0) return;
  ++row;
  od_set_attrib(kTextAttr);
  for (int i = 0; i < comments.nLines; ++i) {
    od_set_cursor(row++, kTextColumn);
    ShowText(comments.szLine[i]);
  }
}

}  // namespace

void ShowSauceWindow(const char* szFileName) {
  SauceRecord sauce{};
  SauceComments comments{};
  void* window = nullptr;
  if (ReadSauceOf(szFileName, &sauce, &comments)) {
    // A blank row above the fields, one below, and one before the comments.
    const int bottom = kTop + 1 + 8 + (comments.nLines > 0 ? 1 + comments.nLines : 0) + 2;
    window = od_window_create(kLeft, kTop, kRight, bottom, "SAUCE", kFrameAttr, kFrameAttr, kTextAttr, 0);
    if (window != nullptr) ShowSauceFields(sauce, comments);
  } else {
    window = od_window_create(kNoneLeft, kNoneTop, kNoneRight, kNoneTop + 4, "SAUCE", kFrameAttr, kFrameAttr,
                              kTextAttr, 0);
    if (window != nullptr) {
      od_set_cursor(kNoneTop + 2, kNoneLeft + 3);
      od_set_attrib(kTextAttr);
      od_disp_str("No SAUCE record");
    }
  }
  // A caller without ANSI or AVATAR has no windows: the key does nothing.
  if (window == nullptr) return;
  door::GetKey();
  od_window_remove(window);
}
