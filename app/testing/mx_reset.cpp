// The one reset of the program's globals; test builds only.
#include "app/testing/mx_reset.h"

#include <unistd.h>

#include <cstring>

#include "app/murantix.h"
#include "app/mx_art_names.h"
#include "app/mx_comm.h"
#include "app/mx_config.h"
#include "app/mx_datfile.h"
#include "app/mx_describe.h"
#include "app/mx_list.h"
#include "app/mx_log.h"
#include "app/mx_transfer_exit.h"
#include "app/mx_view_speed.h"
#include "app/store/mx_datlock.h"

namespace {

// Puts the globals back in groups, with ResetProgramForTest closing the streams before it runs the
// helpers. The list part also works alone and leaves the configuration as it is. To make the list
// refuse to grow, LimitListEntriesForTest sets this total and points the ListHasRoomFor hook at
// one of the two predicates below.
size_t nListEntriesAllowed;

bool RoomWithinLimit(size_t entries) { return entries <= nListEntriesAllowed; }

bool AnyRoomForTest(size_t /*entries*/) { return true; }

void ResetConfiguration() {
  nSysop = 0;
  lMaxZipSize = 0;
  lMaxUploadSize = kDefaultMaxUploadSize;
  szAnsiDir[0] = szAnsiBaseDir[0] = szAnsiDatFile[0] = '\0';
  std::memset(szArchiveID, 0, sizeof szArchiveID);
  std::memset(szArchivePath, 0, sizeof szArchivePath);
  std::memset(szProtocolID, 0, sizeof szProtocolID);
  std::memset(szProtocolPath, 0, sizeof szProtocolPath);
  nNumberArchivers = 0;
  nNumberProtocols = 0;
}

void ResetTransfers() {
  nNextTransferNumber = 1;
  // Closed before the handle is overwritten, or the descriptor would leak into the next session; a
  // negative handle means none is open.
  if (nTransferLockHandle >= 0) close(nTransferLockHandle);
  nTransferLockHandle = -1;
  szTransferDir[0] = '\0';
  szArtDirPath[0] = '\0';
  szArchiveFile[0] = '\0';
  RunArchiver = RunArchiverWithLauncher;
  ArchiverProgramInstalled = IsRunnableFile;
  pTransferCleanUpProcess = nullptr;
}

void ResetStartUp() {
  nScreenLines = 24;
  std::memset(szCurrentDir, 0, sizeof szCurrentDir);
}

// What the import and the upload were working on: the file offered, the art
// directory's names, the import's directory and source.
void ResetFileWork() {
  DirEntry = nullptr;
  ForgetArtDirectoryNames();
  ForgetImportForTest();
}

}  // namespace

void ResetProgramForTest() {
  CloseAllStreams();  // the log, the catalogue and its lock
  ForgetLogPathForTest();
  ResetListForTest();
  ResetConfiguration();
  ResetTransfers();
  ResetStartUp();
  ResetFileWork();
  ForgetSavedScreenForTest();
  lViewSpeed = 0;
}

void ResetListForTest() {
  DeleteAllListEntrys();
  ForgetNewListEntryForTest();
  nDescriptionsRead = 0;
  nTagged = 0;
  AnsiFile = DescriptionRecord{};
  // A cleared stamp has bValid false, so SameCatalogue finds it different from every other stamp.
  LastSeenCatalogue = CatalogueStamp{};
  LimitListEntriesForTest(-1);
}

void LimitListEntriesForTest(long n) {
  // The limit is a total fixed at this call: with 10 entries held and n = 3, RoomWithinLimit
  // accepts 13 and refuses 14. For a negative n the 0 goes unused, as AnyRoomForTest ignores it.
  nListEntriesAllowed = n < 0 ? 0 : ListEntryCount() + static_cast<size_t>(n);
  ListHasRoomFor = n < 0 ? AnyRoomForTest : RoomWithinLimit;
}
