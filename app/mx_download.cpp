// The download: the tagged art files copied into a transfer directory,
// packed into one archive, sent by a protocol program, counted, cleaned up.
#include <unistd.h>

#include <cstdint>
#include <cstdio>

#include "app/murantix.h"
#include "app/mx_comm.h"
#include "app/mx_workdir.h"
#include "door/session/od_session.h"
#include "door/terminal/od_terminal.h"
#include "door/terminal/whole_keys.h"

namespace {

constexpr int kFirstFileRow = 9;
constexpr int kProtocolErrorRow = 10;
constexpr int64_t kBytesPerKilobyte = 1000;

// Copies one art file into the transfer directory. The sysop's links are
// followed (galleries shared between boards often are links); the copy
// itself is a plain file.
bool CopyForDownload(const char* name) {
  char szSource[kTransferPathSize];
  char szDestination[kTransferPathSize];
  TransferFilePath(szTransferDir, name, szDestination, sizeof szDestination);
  return szDestination[0] != '\0' && SysopFileTarget(name, szSource, sizeof szSource) &&
         FileCopy(szSource, szDestination) == 0;
}

// A file that could not be copied says so on its row and leaves the
// download: untagged, it is neither counted nor logged as sent.
void LeaveOut(int row, DescriptionEntry* entry) {
  char szLine[80];
  const DescriptionRecord record = EntryRecord(entry);
  std::snprintf(szLine, sizeof szLine, "%-12.12s  cannot be copied - left out of the archive", record.szFileName);
  LineOut(7, 4, row, kRowNameColumn, szLine, 1);
  od_set_attrib(0x07);
  LogPrintf("\nError copying %s for download\n", record.szFileName);
  SetEntryTagged(entry, false);
  --nTagged;
}

// Before anything is packed, the caller learns that the archive will lack
// the files named in red above.
void LeftOutMessage(int leftOut) {
  char szMessage[96];
  std::snprintf(szMessage, sizeof szMessage, "  %d file(s) left out of the archive: they cannot be copied.  (hit any key)",
                leftOut);
  FailureMessage(szMessage);
}

// Lists each tagged file, copies it into the transfer directory and counts
// its download in memory. Returns how many were copied; *leftOut: how many
// could not be.
int CopyTaggedFiles(int* leftOut) {
  int row = kFirstFileRow;
  int copied = 0;
  *leftOut = 0;
  for (DescriptionEntry* entry = FirstListEntry; entry != nullptr; entry = NextListEntry(entry)) {
    if (!EntryTagged(entry)) continue;
    const DescriptionRecord record = EntryRecord(entry);
    CatalogueRowOut(row, record);
    if (CopyForDownload(record.szFileName)) {
      SetEntryDownloads(entry, static_cast<int16_t>(record.nDownloads + 1));
      ++copied;
    } else {
      LeaveOut(row, entry);
      ++*leftOut;
    }
    ++row;
  }
  return copied;
}

// The counts of a transfer that did not happen never stay in the list.
void TakeBackCounts() {
  for (DescriptionEntry* entry = FirstListEntry; entry != nullptr; entry = NextListEntry(entry)) {
    if (EntryTagged(entry)) SetEntryDownloads(entry, static_cast<int16_t>(EntryDownloads(entry) - 1));
  }
}

// Packs the copies in the current (transfer) directory; false after the
// failure was shown and logged. An archiver that made no archive failed.
bool PackCopies(int archiver) {
  char szProgram[kArchiverTextSize];
  char szArguments[kArchiverTextSize];
  BuildPackCommand(archiver, szProgram, sizeof szProgram, szArguments, sizeof szArguments);
  ShowInfoBackground();
  BottomLineMessage(0x17, "            Running archiver. Please be patient");
  od_set_attrib(0x07);
  if (RunArchiver(szProgram, szArguments, nullptr) == 0 && RegularFileSize(szArchiveFile) >= 0) return true;
  BottomLineMessage(0x47, "  Sorry.  Error with archiver - files not packed.  (hit any key)  ");
  LogPrintf("\nError running %s\n", szProgram);
  door::GetKey();
  return false;
}

// The archive is not above the limit (exactly the limit may be sent).
bool ArchiveFits() {
  ShowInfoBackground();
  if (static_cast<int64_t>(lMaxZipSize) * kBytesPerKilobyte >= RegularFileSize(szArchiveFile)) return true;
  char szMessage[128];
  std::snprintf(szMessage, sizeof szMessage, "  File %s too big.  You cannot download more than %ld kb at one time",
                szArchiveFile, static_cast<long>(lMaxZipSize));
  LineOut(7, 4, nScreenLines - 1, 1, szMessage, 1);
  BottomLineMessage(0x07, "hit any key to continue");
  door::GetKey();
  return false;
}

bool CallerConfirms() {
  BottomLineMessage(0x17, "  Download archived ansi files (y/n)  ");
  od_set_attrib(0x07);
  return od_get_answer("yn") == 'y';
}

// Runs the protocol; true only when it ran and reported success.
bool SendArchive(int protocol) {
  char szCommand[kProtocolLineSize];
  BuildProtocolCommand(protocol, "sz", szCommand, sizeof szCommand);
  od_clr_scr();
  if (od_spawn(szCommand) == 1 && od_spawn_exit_status() == 0) return true;
  char szMessage[96];
  std::snprintf(szMessage, sizeof szMessage, "Error with Protocol %s.  (hit any key to continue",
                szProtocolID[protocol]);
  od_set_attrib(0x47);
  ShowAt(kProtocolErrorRow, 1, szMessage);
  LogPrintf("Error with download: %s : file %s\n\n", szProtocolID[protocol], szArchiveFile);
  door::GetKey();
  return false;
}

// Writes the raised counts into the catalogue and logs the files sent.
void CountDownloads() {
  UpdateDownloadCounts();
  LogPrintf("%s", "Files downloaded");
  for (const DescriptionEntry* entry = FirstListEntry; entry != nullptr; entry = NextListEntry(entry)) {
    if (EntryTagged(entry)) LogPrintf("\n%s", EntryRecord(entry).szFileName);
  }
}

// From the archiver choice to the end of the transfer; true when the archive
// was sent.
bool PackAndSend() {
  const int archiver = ChooseArchiver(ArchiverUse::kPack);
  if (archiver < 0) return false;
  const char* szExtension = ArchiveExtension(szArchiveID[archiver]);
  if (szExtension == nullptr) {
    UnknownArchiverMessage(archiver);
    return false;
  }
  std::snprintf(szArchiveFile, sizeof szArchiveFile, "ansi_dl%s", szExtension);
  if (chdir(szTransferDir) != 0) {
    FailureMessage("Error changing directory. Murantix cannot continue.  (hit any key)");
    return false;
  }
  if (!PackCopies(archiver) || !ArchiveFits() || !CallerConfirms()) return false;
  const int protocol = ChooseProtocol();
  if (protocol < 0 || !SendArchive(protocol)) return false;
  CountDownloads();
  return true;
}

}  // namespace

void DownLoad() {
  ShowInfoBackground();
  od_set_attrib(0x07);
  if (nTagged == 0) {
    FailureMessage("     No files tagged.    Hit any key");
    return;
  }
  if (!MakeTransferDirectory()) {
    FailureMessage("    Cannot create Temporary directory.  Hit any key");
    return;
  }
  szArchiveFile[0] = '\0';
  int leftOut = 0;
  if (CopyTaggedFiles(&leftOut) == 0) {
    FailureMessage("  None of the tagged files can be copied.  Nothing to send.  (hit any key)");
  } else {
    if (leftOut > 0) LeftOutMessage(leftOut);
    if (!PackAndSend()) TakeBackCounts();
  }
  RemoveFiles(szTransferDir);
}
