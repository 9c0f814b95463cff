// The catalogue listing and tagging screen.
#include "app/mx_listing.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/murantix.h"
#include "door/terminal/od_terminal.h"

namespace {

// Columns of an entry row.
constexpr int kArrowColumn = 2;
constexpr int kTagColumn = 5;
constexpr int kEditColumn = 70;

constexpr int kSpeedDigits = 10;
constexpr int kCarriageReturn = 13;

constexpr char kPromptText[] = "    Space to tag files   U=up   D=down   Enter=Continue    Q=quit    ";

// The record keeps the description terminated within its 40 characters.
void ShowDescriptionAt(int row, const DescriptionEntry* entry) {
  ShowAt(row, kRowDescriptionColumn, entry->Record.szDescription);
}

void DrawEntryRow(int row, const DescriptionEntry* entry) {
  od_set_cursor(row, 1);
  od_clr_line();
  if (entry->bTagged != 0) {
    LineOut(14, 0, row, kTagColumn, "*", 0);
    od_set_attrib(0x07);
  }
  CatalogueRowOut(row, entry->Record);
}

void ClearRow(int row) {
  od_set_cursor(row, 1);
  od_clr_line();
}

void DrawPromptBar() {
  LineOut(7, 1, kListingPromptRow, 1, kPromptText, 1);
  if (nSysop != 0) LineOut(7, 4, kListingPromptRow, kEditColumn, " E=Edit ", 0);
}

// The cursor loop's state for one page.
struct Page {
  int16_t top;
  int16_t bottom;
  int16_t row;               // row of the arrow
  DescriptionEntry* entry;   // entry under the arrow; null on a page without entries
  bool edited;
  std::vector<std::string> editedNames;  // logged once the page's edits are written
};

void MoveArrow(Page& page, int step) {
  ShowAt(page.row, kArrowColumn, "   ");
  page.row = static_cast<int16_t>(page.row + step);
  ShowAt(page.row, kArrowColumn, "->");
  page.entry = step < 0 ? page.entry->pPrev : page.entry->pNext;
}

void MoveUp(Page& page) {
  if (page.row > page.top) MoveArrow(page, -1);
}

void MoveDown(Page& page) {
  if (page.row < page.bottom) MoveArrow(page, 1);
}

void ToggleTag(Page& page) {
  DescriptionEntry* entry = page.entry;
  od_set_cursor(page.row, kTagColumn);
  if (entry->bTagged == 0) {
    od_set_attrib(0x0E);
    od_disp_str("*");
    entry->bTagged = 1;
    ++nTagged;
    od_set_attrib(0x0F);
  } else {
    od_disp_str(" ");
    entry->bTagged = 0;
    --nTagged;
  }
}

// The value of up to ten digits, modulo 65536.
uint16_t SpeedFromDigits(const char* digits) {
  return static_cast<uint16_t>(std::strtoull(digits, nullptr, 10) % 65536);
}

void EditSpeed(Page& page) {
  char szDigits[kSpeedDigits + 1];
  LineOut(7, 0, page.row, kRowSpeedColumn, nullptr, 0);
  od_input_str(szDigits, kSpeedDigits, '0', '9');
  if (szDigits[0] == '\0') {
    // The speed stays; the input left the cursor on the next row.
    od_disp_str("0");
    return;
  }
  page.entry->Record.nMinBaud = SpeedFromDigits(szDigits);
  ShowAt(page.row, kRowSpeedColumn, szDigits);
  page.entry->bEdited = 1;
  page.edited = true;
}

void EditDescription(Page& page) {
  char szText[kDescriptionField + 1];
  LineOut(7, 0, page.row, kRowDescriptionColumn, nullptr, 1);
  od_input_str(szText, kDescriptionField, ' ', 'z');
  if (szText[0] != '\0') {
    std::snprintf(page.entry->Record.szDescription, sizeof page.entry->Record.szDescription, "%s", szText);
    page.entry->bEdited = 1;
    page.edited = true;
  }
  ShowDescriptionAt(page.row, page.entry);
  od_set_cursor(page.row, 1);
}

void EditEntry(Page& page) {
  const bool bEditedBefore = page.entry->bEdited != 0;
  page.entry->bEdited = 0;
  EditSpeed(page);
  EditDescription(page);
  const std::string name = page.entry->Record.szFileName;
  if (page.entry->bEdited != 0 &&
      std::find(page.editedNames.begin(), page.editedNames.end(), name) == page.editedNames.end()) {
    page.editedNames.push_back(name);
  }
  if (bEditedBefore) page.entry->bEdited = 1;
}

// The entry shown on row top: bottom - top entries before the one on row bottom.
DescriptionEntry* EntryOnTopRow(int16_t top, int16_t bottom, DescriptionEntry* entry) {
  if (bottom < top) return nullptr;
  for (int16_t row = bottom; row > top && entry != nullptr; --row) entry = entry->pPrev;
  return entry;
}

}  // namespace

char SelectFiles(int16_t top, int16_t bottom, DescriptionEntry* entry, DescriptionEntry** ppNext) {
  DrawPromptBar();
  LineOut(15, 0, top, kArrowColumn, "->", 0);
  Page page{top, bottom, top, EntryOnTopRow(top, bottom, entry), false, {}};

  int key = 0;
  for (;;) {
    key = od_get_key(true);
    const int upper = std::toupper(key);
    if (key == kCarriageReturn || upper == 'Q') break;
    // A page without entries has nothing under the arrow.
    if (page.entry == nullptr) continue;
    switch (upper) {
      case 'U':
      case 'H':
        MoveUp(page);
        break;
      case 'D':
      case 'P':
        MoveDown(page);
        break;
      case ' ':
        ToggleTag(page);
        MoveDown(page);
        break;
      case 'E':
        if (nSysop != 0) EditEntry(page);
        break;
      default:
        break;
    }
  }

  if (page.edited) {
    RewriteDescriptions({}, ppNext);
    for (const std::string& name : page.editedNames) LogPrintf("\nSysop edited %s", name.c_str());
  }
  od_set_attrib(0x07);
  return static_cast<char>(key);
}

void ShowDescriptions() {
  if (nDescriptionsRead == 0) ReadDescriptions();
  od_clr_scr();
  ShowScreenFile("ansiinfo");
  od_set_attrib(0x07);

  int16_t row = kListingTopRow;
  DescriptionEntry* entry = FirstListEntry;
  while (entry != nullptr) {
    DrawEntryRow(row, entry);
    DescriptionEntry* next = entry->pNext;
    if (++row > kListingBottomRow) {
      const char key = SelectFiles(kListingTopRow, kListingBottomRow, entry, &next);
      if (key == 'q' || key == 'Q') return;
      od_set_attrib(0x07);
      row = kListingTopRow;
    }
    entry = next;
  }

  od_set_attrib(0x07);
  for (int16_t r = row; r <= kListingBottomRow; ++r) ClearRow(r);
  SelectFiles(kListingTopRow, static_cast<int16_t>(row - 1), LastListEntry);
}
