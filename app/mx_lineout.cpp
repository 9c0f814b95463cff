// Positioned, coloured text output.
#include "app/mx_lineout.h"

#include <cstdio>

#include "app/murantix.h"
#include "door/terminal/od_terminal.h"
#include "door/terminal/terminal_glyphs.h"
#include "door/terminal/whole_keys.h"

namespace {

constexpr size_t kBottomLineTextWidth = 79;

}  // namespace

void ShowText(const char* text) {
  if (text == nullptr) return;
  const char* end = text;
  while (*end != '\0' && !door::IsTextControl(static_cast<uint8_t>(*end))) ++end;
  if (*end == '\0') {
    od_disp_str(text);  // the usual case: nothing to replace
    return;
  }
  // Piece by piece through a fixed buffer, each control byte a blank.
  char szPiece[128];
  size_t used = 0;
  for (const char* c = text; *c != '\0'; ++c) {
    szPiece[used++] = static_cast<char>(door::PlainTextByte(static_cast<uint8_t>(*c)));
    if (used == sizeof szPiece - 1) {
      szPiece[used] = '\0';
      od_disp_str(szPiece);
      used = 0;
    }
  }
  szPiece[used] = '\0';
  if (used > 0) od_disp_str(szPiece);
}

void LineOut(int fg, int bg, int row, int col, const char* text, int clear) {
  const int attribute = (fg & 0x0F) + 16 * (bg & 0x07);
  if (row != 0 && col != 0) od_set_cursor(row, col);
  od_set_attrib(attribute);
  if (clear != 0) od_clr_line();
  ShowText(text);
}

void BottomLineMessage(int attribute, const char* text) {
  // At most 79 columns: a character in the last one would wrap the caller's
  // cursor and, on the screen's last row, scroll it. The clear colours it.
  char szShown[kBottomLineTextWidth + 1];
  std::snprintf(szShown, sizeof szShown, "%s", text != nullptr ? text : "");
  LineOut(attribute & 0x0F, (attribute >> 4) & 0x07, nScreenLines, 1, szShown, 1);
}

void FailureMessage(const char* text) {
  BottomLineMessage(0x47, text);
  door::GetKey();
}

void FileRowOut(int row, int nameColumn, int sizeColumn, const char* name, long size) {
  char szSize[24];
  // Clears from the name column onward, so the size has to be written afterwards.
  LineOut(15, 0, row, nameColumn, name, 1);
  od_set_attrib(0x07);
  od_set_cursor(row, sizeColumn);
  std::snprintf(szSize, sizeof szSize, "%ld", size);
  od_disp_str(szSize);
}

void ShowAt(int row, int col, const char* text) {
  od_set_cursor(row, col);
  ShowText(text);
}

void CatalogueRowOut(int row, const DescriptionRecord& record) {
  char szNumber[24];
  ShowAt(row, kRowNameColumn, record.szFileName);
  std::snprintf(szNumber, sizeof szNumber, "%ld", static_cast<long>(record.lSize));
  ShowAt(row, kRowSizeColumn, szNumber);
  std::snprintf(szNumber, sizeof szNumber, "%u", static_cast<unsigned>(record.nMinBaud));
  ShowAt(row, kRowSpeedColumn, szNumber);
  std::snprintf(szNumber, sizeof szNumber, "%d", static_cast<int>(record.nDownloads));
  ShowAt(row, kRowDownloadsColumn, szNumber);
  ShowAt(row, kRowDescriptionColumn, record.szDescription);
}
