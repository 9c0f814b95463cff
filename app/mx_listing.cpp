// The catalogue listing and tagging screen, with finding entries by text and
// showing the catalogue in other orders.
#include "app/mx_listing.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/murantix.h"
#include "app/mx_list_order.h"
#include "app/mx_list_search.h"
#include "door/terminal/od_terminal.h"
#include "door/terminal/whole_keys.h"

namespace {

// Columns of an entry row.
constexpr int kArrowColumn = 2;
constexpr int kTagColumn = 5;
constexpr int kEditColumn = 70;

constexpr int kSpeedDigits = 10;
constexpr int kSearchLength = 30;
constexpr int kCarriageReturn = 13;
constexpr int16_t kPageRows = kListingBottomRow - kListingTopRow + 1;

constexpr char kPromptText[] = "    Space to tag files   U=up   D=down   Enter=Continue    Q=quit    ";
// In another order than the catalogue's the bar names it, in the same width.
constexpr char kOrderedPromptFormat[] = "  Space=tag U=up D=down Enter=more Q=quit   Order: %s";
constexpr int kPromptWidth = sizeof kPromptText - 1;

// The order the listing shows the entries in: places 0 to count - 1.
struct Shown {
  ListOrder order = ListOrder::kCatalogue;
  std::vector<uint32_t> positions;  // list positions by place; empty in catalogue order
  std::string search;               // the last text looked for

  size_t Count() const { return ListEntryCount(); }
  DescriptionEntry* At(size_t place) const {
    if (place >= Count()) return nullptr;
    return positions.empty() ? ListEntryAt(place) : ListEntryAt(positions[place]);
  }
  // The place of an entry; Count() for none.
  size_t PlaceOf(const DescriptionEntry* entry) const {
    if (entry == nullptr) return Count();
    const size_t position = ListEntryPosition(entry);
    if (positions.empty()) return position;
    const auto found = std::find(positions.begin(), positions.end(), static_cast<uint32_t>(position));
    return found == positions.end() ? Count() : static_cast<size_t>(found - positions.begin());
  }
};

// The record keeps the description terminated within its 40 characters.
void ShowDescriptionAt(int row, const DescriptionEntry* entry) {
  ShowAt(row, kRowDescriptionColumn, EntryRecord(entry).szDescription);
}

void DrawEntryRow(int row, const DescriptionEntry* entry) {
  od_set_cursor(row, 1);
  od_clr_line();
  if (EntryTagged(entry)) {
    LineOut(14, 0, row, kTagColumn, "*", 0);
    od_set_attrib(0x07);
  }
  CatalogueRowOut(row, EntryRecord(entry));
}

void ClearRow(int row) {
  od_set_cursor(row, 1);
  od_clr_line();
}

void DrawPromptBar(ListOrder order) {
  if (order == ListOrder::kCatalogue) {
    LineOut(7, 1, kListingPromptRow, 1, kPromptText, 1);
  } else {
    char szBar[kPromptWidth + 1];
    std::snprintf(szBar, sizeof szBar, kOrderedPromptFormat, ListOrderName(order));
    LineOut(7, 1, kListingPromptRow, 1, szBar, 1);
  }
  if (nSysop != 0) LineOut(7, 4, kListingPromptRow, kEditColumn, " E=Edit ", 0);
}

// How a page ended.
enum class PageEnd {
  kKey,      // Enter or Q
  kJump,     // a search found an entry on another page
  kReorder,  // O: the next order
};

// The cursor loop's state for one page.
struct Page {
  int16_t top;
  int16_t bottom;
  int16_t row;               // row of the arrow
  size_t first;              // place of the entry on row top
  DescriptionEntry* entry;   // entry under the arrow; null on a page without entries
  bool edited;
  std::vector<std::string> editedNames;  // logged once the page's edits are written
};

size_t PlaceOfArrow(const Page& page) { return page.first + static_cast<size_t>(page.row - page.top); }

void PutArrow(Page& page, int16_t row, const Shown& shown) {
  ShowAt(page.row, kArrowColumn, "   ");
  page.row = row;
  ShowAt(page.row, kArrowColumn, "->");
  page.entry = shown.At(PlaceOfArrow(page));
}

void MoveUp(Page& page, const Shown& shown) {
  if (page.row > page.top) PutArrow(page, static_cast<int16_t>(page.row - 1), shown);
}

void MoveDown(Page& page, const Shown& shown) {
  if (page.row < page.bottom) PutArrow(page, static_cast<int16_t>(page.row + 1), shown);
}

void ToggleTag(Page& page) {
  DescriptionEntry* entry = page.entry;
  od_set_cursor(page.row, kTagColumn);
  if (!EntryTagged(entry)) {
    od_set_attrib(0x0E);
    od_disp_str("*");
    SetEntryTagged(entry, true);
    ++nTagged;
    od_set_attrib(0x0F);
  } else {
    od_disp_str(" ");
    SetEntryTagged(entry, false);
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
  DescriptionRecord record = EntryRecord(page.entry);
  record.nMinBaud = SpeedFromDigits(szDigits);
  SetEntryRecord(page.entry, record);
  ShowAt(page.row, kRowSpeedColumn, szDigits);
  SetEntryEdited(page.entry, true);
  page.edited = true;
}

void EditDescription(Page& page) {
  char szText[kDescriptionField + 1];
  LineOut(7, 0, page.row, kRowDescriptionColumn, nullptr, 1);
  od_input_str(szText, kDescriptionField, ' ', 'z');
  if (szText[0] != '\0') {
    DescriptionRecord record = EntryRecord(page.entry);
    std::snprintf(record.szDescription, sizeof record.szDescription, "%s", szText);
    SetEntryRecord(page.entry, record);
    SetEntryEdited(page.entry, true);
    page.edited = true;
  }
  ShowDescriptionAt(page.row, page.entry);
  od_set_cursor(page.row, 1);
}

void EditEntry(Page& page) {
  const bool bEditedBefore = EntryEdited(page.entry);
  SetEntryEdited(page.entry, false);
  EditSpeed(page);
  EditDescription(page);
  const std::string name = EntryRecord(page.entry).szFileName;
  if (EntryEdited(page.entry) &&
      std::find(page.editedNames.begin(), page.editedNames.end(), name) == page.editedNames.end()) {
    page.editedNames.push_back(name);
  }
  if (bEditedBefore) SetEntryEdited(page.entry, true);
}

// The bar back after a question or a message on its row, and the arrow's
// colour for the moves that follow.
void RestorePromptBar(const Shown& shown) {
  DrawPromptBar(shown.order);
  od_set_attrib(0x0F);
}

// Asks for the text to look for on the bar's row; false when none was given.
bool AskSearchText(Shown& shown) {
  char szText[kSearchLength + 1];
  LineOut(7, 1, kListingPromptRow, 1, "  Find: ", 1);
  od_input_str(szText, kSearchLength, ' ', '~');
  if (szText[0] == '\0') return false;
  shown.search = szText;
  return true;
}

void ShowNotFound(const Shown& shown) {
  char szMessage[80];
  std::snprintf(szMessage, sizeof szMessage, "  \"%s\" not found.  (hit any key)  ", shown.search.c_str());
  BottomLineMessage(0x47, szMessage);
  door::GetKey();
}

// Looks for the next entry holding the search text after the arrow's (from
// the top after the last); moves the arrow there on this page, or returns
// its place when it is on another. -1: the arrow stays.
long FindNext(Page& page, const Shown& shown) {
  const size_t from = page.entry != nullptr ? PlaceOfArrow(page) : shown.Count() - 1;
  const long hit = ListSearch(shown.search).FindAfter(from, shown.Count(), shown.positions);
  if (hit < 0) {
    ShowNotFound(shown);
    RestorePromptBar(shown);
    return -1;
  }
  RestorePromptBar(shown);
  const auto place = static_cast<size_t>(hit);
  if (page.bottom >= page.top && place >= page.first &&
      place <= page.first + static_cast<size_t>(page.bottom - page.top)) {
    PutArrow(page, static_cast<int16_t>(page.top + (place - page.first)), shown);
    return -1;
  }
  return hit;
}

// What one page's loop hands back.
struct PageResult {
  PageEnd end;
  char key;                  // the key that ended it, as typed
  DescriptionEntry* anchor;  // the entry after the page, or the one found
  bool listChanged;          // the rewrite took in other nodes' changes
};

// The cursor keys: Up and Down move the arrow as U and D do, PgDn goes on
// to the next page as Enter does (on a full page only: on the last one it
// stays), PgUp back to the page before. True when the page ends.
bool FollowNavigationKey(door::NavigationKey key, Page& page, const Shown& shown, PageResult* result) {
  const bool full = page.bottom - page.top + 1 == kPageRows;
  switch (key) {
    case door::NavigationKey::kUp:
      if (page.entry != nullptr) MoveUp(page, shown);
      return false;
    case door::NavigationKey::kDown:
      if (page.entry != nullptr) MoveDown(page, shown);
      return false;
    case door::NavigationKey::kPageDown:
      if (!full) return false;
      result->key = kCarriageReturn;
      result->anchor = shown.At(page.first + kPageRows);
      return true;
    case door::NavigationKey::kPageUp:
      if (page.first == 0) return false;
      result->end = PageEnd::kJump;
      result->anchor = shown.At(page.first >= static_cast<size_t>(kPageRows) ? page.first - kPageRows : 0);
      return true;
    default:
      return false;
  }
}

// Runs the cursor loop of one page whose entries stand on rows top to
// bottom (bottom < top: a page without entries); first is the place of the
// entry on row top, arrowRow the row the arrow starts on.
PageResult RunPage(Shown& shown, size_t first, int16_t top, int16_t bottom, int16_t arrowRow) {
  DrawPromptBar(shown.order);
  LineOut(15, 0, arrowRow, kArrowColumn, "->", 0);
  Page page{top, bottom, arrowRow, first, nullptr, false, {}};
  if (bottom >= top) page.entry = shown.At(PlaceOfArrow(page));

  PageResult result{PageEnd::kKey, 0, nullptr, false};
  for (;;) {
    const door::Key pressed = door::GetKey();
    if (pressed.Extended()) {
      if (FollowNavigationKey(pressed.Navigation(), page, shown, &result)) break;
      continue;
    }
    const int key = pressed.character;
    const int upper = std::toupper(key);
    if (key == kCarriageReturn || upper == 'Q') {
      result.key = static_cast<char>(key);
      result.anchor = bottom >= top ? shown.At(first + static_cast<size_t>(bottom - top) + 1) : nullptr;
      break;
    }
    if (key == '/' || upper == 'N') {
      if ((key == '/' || shown.search.empty()) && !AskSearchText(shown)) {
        RestorePromptBar(shown);
        continue;
      }
      const long hit = FindNext(page, shown);
      if (hit < 0) continue;
      result.end = PageEnd::kJump;
      result.anchor = shown.At(static_cast<size_t>(hit));
      break;
    }
    if (upper == 'O') {
      result.end = PageEnd::kReorder;
      break;
    }
    // A page without entries has nothing under the arrow.
    if (page.entry == nullptr) continue;
    switch (upper) {
      case 'U':
      case 'H':
        MoveUp(page, shown);
        break;
      case 'D':
      case 'P':
        MoveDown(page, shown);
        break;
      case ' ':
        ToggleTag(page);
        MoveDown(page, shown);
        break;
      case 'E':
        if (nSysop != 0) EditEntry(page);
        break;
      default:
        break;
    }
  }

  if (page.edited) {
    result.listChanged = RewriteDescriptions({}, &result.anchor) != 0;
    for (const std::string& name : page.editedNames) LogPrintf("\nSysop edited %s", name.c_str());
  }
  od_set_attrib(0x07);
  return result;
}

// Sorts for shown.order; without the memory for it, says so and shows
// catalogue order.
void SortShown(Shown& shown) {
  if (SortListPositions(shown.order, shown.positions)) return;
  shown.order = ListOrder::kCatalogue;
  FailureMessage("  Not enough memory to sort the catalogue.  (hit any key)  ");
}

}  // namespace

void ShowDescriptions() {
  if (nDescriptionsRead == 0) ReadDescriptions();
  od_clr_scr();
  ShowScreenFile("ansiinfo");
  od_set_attrib(0x07);

  Shown shown;
  size_t first = 0;
  int16_t arrowRow = kListingTopRow;
  for (;;) {
    int16_t row = kListingTopRow;
    for (size_t place = first; place < shown.Count() && row <= kListingBottomRow; ++place, ++row) {
      DrawEntryRow(row, shown.At(place));
    }
    const bool full = row > kListingBottomRow;
    if (!full) {
      od_set_attrib(0x07);
      for (int16_t r = row; r <= kListingBottomRow; ++r) ClearRow(r);
    }
    const PageResult page = RunPage(shown, first, kListingTopRow, static_cast<int16_t>(row - 1), arrowRow);
    if (page.listChanged && shown.order != ListOrder::kCatalogue) SortShown(shown);
    arrowRow = kListingTopRow;
    switch (page.end) {
      case PageEnd::kKey:
        if (page.key == 'q' || page.key == 'Q' || !full) return;
        first = page.listChanged ? shown.PlaceOf(page.anchor) : first + kPageRows;
        break;
      case PageEnd::kJump: {
        const size_t place = shown.PlaceOf(page.anchor);
        first = place - place % kPageRows;
        if (place < shown.Count()) arrowRow = static_cast<int16_t>(kListingTopRow + place % kPageRows);
        break;
      }
      case PageEnd::kReorder:
        shown.order = NextListOrder(shown.order);
        SortShown(shown);
        first = 0;
        break;
    }
    od_set_attrib(0x07);
  }
}
