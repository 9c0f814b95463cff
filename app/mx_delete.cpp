// Deleting catalogue entries: tagged in the listing, confirmed one by one,
// then the catalogue rewritten from the list and the art files to go from
// the disk deleted.
#include <cstdio>
#include <string>
#include <vector>

#include "app/murantix.h"
#include "door/drivers/file_system.h"
#include "door/terminal/od_terminal.h"
#include "door/terminal/whole_keys.h"

namespace {

constexpr int kEntryRow = 8;
constexpr char kQuestion[] = "    Delete this file?  Y=from database   N=no   B=database AND disk";

void ShowEntryToDelete(const DescriptionEntry* entry) {
  char szText[96];
  const DescriptionRecord record = EntryRecord(entry);
  std::snprintf(szText, sizeof szText, "        %s: %s", record.szFileName, record.szDescription);
  LineOut(7, 1, kEntryRow, 1, nullptr, 1);
  ShowText(szText);
}

// Deletes the art file of a catalogue entry from the art directory, the
// current directory. A stored name is a bare file name; anything else is
// left alone. A failure is not reported.
void DeleteArtFile(const std::string& name) {
  if (name.empty() || name.find('/') != std::string::npos) return;
  door::files().Unlink(name.c_str());
}

// Asks about every tagged entry; the ones to go are unlinked and their names
// collected for the rewrite, with whether their art file goes too.
void ConfirmTaggedEntries(std::vector<std::string>& deletedNames, std::vector<bool>& filesDeleted) {
  DescriptionEntry* entry = FirstListEntry;
  while (entry != nullptr) {
    if (EntryTagged(entry)) {
      ShowEntryToDelete(entry);
      BottomLineMessage(0x47, kQuestion);
      const char answer = od_get_answer("ynb");
      if (answer != 'n') {
        deletedNames.emplace_back(EntryRecord(entry).szFileName);
        filesDeleted.push_back(answer == 'b');
        entry = DeleteListEntry(entry);  // the next entry takes its place
        --nTagged;
        continue;
      }
    }
    entry = NextListEntry(entry);
  }
}

}  // namespace

void DeleteRecord() {
  od_clr_scr();
  ShowScreenFile("mx_erase");
  door::GetKey();

  ShowDescriptions();
  if (nTagged == 0) return;

  od_clr_scr();
  ShowScreenFile("mxheader");
  std::vector<std::string> deletedNames;
  std::vector<bool> filesDeleted;
  ConfirmTaggedEntries(deletedNames, filesDeleted);
  RewriteDescriptions(deletedNames);
  // Only once the catalogue without them is in place: a rewrite that fails
  // ends the door with every art file still there.
  for (size_t i = 0; i < deletedNames.size(); ++i) {
    if (filesDeleted[i]) DeleteArtFile(deletedNames[i]);
    LogPrintf(filesDeleted[i] ? "\nSysop deleted %s and its art file" : "\nSysop deleted %s", deletedNames[i].c_str());
  }
}
