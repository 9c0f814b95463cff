// Description entry for a new catalogue entry.
#include "app/mx_describe.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/murantix.h"
#include "door/drivers/file_system.h"
#include "door/session/od_session.h"
#include "door/terminal/od_terminal.h"

struct dirent* DirEntry;

namespace {

constexpr int kFileRow = 9;
constexpr int kHintColumn = 41;
constexpr int kSpeedDigits = 10;

constexpr char kSpeedPrompt[] = "       Enter minimum baud rate for viewing. ( ENTER for none)";
constexpr char kDeleteHint[] = "type 'DELETE' to delete the file";
constexpr char kEmptyHint[] = "Empty description aborts the entry";
constexpr char kDeleteWord[] = "DELETE";

const char* FileName() { return DirEntry != nullptr ? DirEntry->d_name : ""; }

// Clears a row from col to its end in grey on black.
void ClearFrom(int row, int col) { LineOut(7, 0, row, col, nullptr, 1); }

void ShowFileRow() {
  char szSize[24];
  LineOut(7, 0, kFileRow, kRowNameColumn, FileName(), 1);
  std::snprintf(szSize, sizeof szSize, "%ld", static_cast<long>(AnsiFile.lSize));
  od_set_cursor(kFileRow, kRowSizeColumn);
  od_disp_str(szSize);
}

// Up to ten digits; the field keeps the low 16 bits, nothing typed is 0.
void AskMinimumSpeed() {
  char szDigits[kSpeedDigits + 1];
  BottomLineMessage(0x17, kSpeedPrompt);
  od_set_cursor(kFileRow, kRowSpeedColumn);
  od_input_str(szDigits, kSpeedDigits, '0', '9');
  ClearFrom(nScreenLines, 1);
  AnsiFile.nMinBaud = static_cast<uint16_t>(std::strtoull(szDigits, nullptr, 10) & 0xFFFF);
}

// The blue input field from column 39; the answer goes into AnsiFile.
void AskDescription() {
  LineOut(7, 0, nScreenLines - 1, kHintColumn, kDeleteHint, 0);
  LineOut(7, 0, nScreenLines, kHintColumn, kEmptyHint, 0);
  ClearFrom(kFileRow, kRowDescriptionColumn);
  od_set_attrib(0x17);
  od_clr_line();
  od_input_str(AnsiFile.szDescription, kDescriptionField, ' ', 'z');
}

// Offers to delete the file in the current directory instead of adding it.
void OfferDeletion() {
  char szQuestion[96];
  std::snprintf(szQuestion, sizeof szQuestion, "             Delete file:  %.12s   (y/n)          ", FileName());
  BottomLineMessage(0x47, szQuestion);
  // Only a bare name in the current directory is ever deleted here.
  if (od_get_answer("yn") == 'y' && std::strchr(FileName(), '/') == nullptr && FileName()[0] != '\0') door::files().Unlink(FileName());
  ClearFrom(nScreenLines, 1);
  ClearFrom(10, kHintColumn);
  ClearFrom(11, kHintColumn);
}

void FillRecord() {
  std::snprintf(AnsiFile.szFileName, sizeof AnsiFile.szFileName, "%.12s", FileName());
  std::snprintf(AnsiFile.szUploader, sizeof AnsiFile.szUploader, "%.32s", od_control.caller_name);
  AnsiFile.ftAdded = PackAdded(od_local_time());
  AnsiFile.nDownloads = 0;
}

bool AppendAlways() {
  AppendDescription();
  return true;
}

}  // namespace

int GetDescription() { return GetDescription(AppendAlways); }

int GetDescription(bool (*add)()) {
  ShowFileRow();
  AskMinimumSpeed();
  AskDescription();

  if (AnsiFile.szDescription[0] == '\0') {
    ClearFrom(nScreenLines - 1, kHintColumn);
    ClearFrom(nScreenLines, kHintColumn);
    ClearFrom(11, kHintColumn);
    return 1;
  }
  if (std::strcmp(AnsiFile.szDescription, kDeleteWord) == 0) {
    OfferDeletion();
    return 1;
  }

  FillRecord();
  const bool added = add();
  od_set_attrib(0x07);
  ClearFrom(10, 40);
  ClearFrom(11, 40);
  return added ? 0 : 1;
}
