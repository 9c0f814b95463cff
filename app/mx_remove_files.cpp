// The clean-up after a transfer: the transfer directory emptied and removed,
// every tag cleared.
#include <unistd.h>

#include <cstdio>

#include "app/murantix.h"
#include "app/mx_comm.h"
#include "door/drivers/file_system.h"
#include "door/terminal/od_terminal.h"

namespace {

// Deletes name inside the transfer directory; the failure text is shown
// when it cannot be deleted. A link is removed itself, never its target.
void DeleteTransferFile(const char* directory, const char* name, const char* szGap) {
  char szPath[kTransferPathSize];
  TransferFilePath(directory, name, szPath, sizeof szPath);
  if (door::files().Unlink(szPath) == 0) return;
  char szMessage[64];
  std::snprintf(szMessage, sizeof szMessage, "Failed to delete%s%s", szGap, name);
  od_disp_str("\n\r");
  ShowText(szMessage);
}

}  // namespace

void RemoveFiles(const char* szGiven) {
  // A copy: the name may be szTransferDir itself, which is cleared below.
  char directory[kTransferPathSize];
  std::snprintf(directory, sizeof directory, "%s", szGiven);
  for (DescriptionEntry* entry = FirstListEntry; entry != nullptr; entry = NextListEntry(entry)) {
    if (!EntryTagged(entry)) continue;
    DeleteTransferFile(directory, EntryRecord(entry).szFileName, "  ");
    SetEntryTagged(entry, false);
  }
  nTagged = 0;
  // Without a name no archive was made: nothing to delete or report.
  if (szArchiveFile[0] != '\0') DeleteTransferFile(directory, szArchiveFile, " ");

  // Whatever else the programs left in it goes with the directory.
  if (!RemoveTransferDirectory()) LogPrintf("\n\nCould not remove directory %s\n", directory);
  od_set_attrib(0x07);
}
