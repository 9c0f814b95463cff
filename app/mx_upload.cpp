// The upload: an archive received by a protocol program into a transfer
// directory, unpacked, its art files screened, described and added to the
// gallery, everything else cleared away.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "app/murantix.h"
#include "app/mx_art_names.h"
#include "app/mx_comm.h"
#include "app/mx_unpack_bounds.h"
#include "app/mx_workdir.h"
#include "door/drivers/file_system.h"
#include "door/session/od_session.h"
#include "door/terminal/od_terminal.h"
#include "door/terminal/whole_keys.h"

namespace {

constexpr int kFileRow = 9;
constexpr int kNameColumn = 7;
constexpr int kSizeColumn = 25;
constexpr int kCarriageReturn = 13;
constexpr int kBackspace = 8;
constexpr int kDelete = 127;  // the Backspace key of most terminals

// A character the archive's name may hold. A leading "-" is refused: the
// name is handed to the protocol program and the archiver, which would take
// it for an option.
bool AcceptedNameCharacter(int key, int count) {
  if (key < '(' || key > 'z') return false;
  if (key == '-' && count == 0) return false;
  return IsFileNameCharacter(key);
}

// The archive's name as the caller types it after the prompt, into szArchiveFile.
void ReadArchiveName() {
  BottomLineMessage(0x17, "   Enter name of file to upload: ");
  od_set_attrib(0x17);
  int count = 0;
  for (;;) {
    // Cursor and function keys are no part of a name.
    const door::Key pressed = door::GetKey();
    if (pressed.Extended()) continue;
    const int key = pressed.character;
    if (key == kCarriageReturn) break;
    if ((key == kBackspace || key == kDelete) && count > 0) {
      od_disp_str("\b \b");
      --count;
    } else if (count < kArchiveFileSize - 1 && AcceptedNameCharacter(key, count)) {
      const char echo[2] = {static_cast<char>(key), '\0'};
      od_disp_str(echo);
      szArchiveFile[count++] = static_cast<char>(key);
    }
  }
  szArchiveFile[count] = '\0';
  od_disp_str("\n\r");
  od_set_attrib(0x07);
}

// The transfer directory is finished with: removed with everything still in
// it (files without an extension, whatever the programs left), the art
// directory current again and nothing left for the exit-time clean-up.
void LeaveTransferDirectory() {
  ForgetArtDirectoryNames();
  RemoveTransferDirectory();
}

// The archive deleted (if it came), the transfer directory removed.
void UploadCleanUp() {
  if (szArchiveFile[0] != '\0') {
    char szPath[kTransferPathSize];
    TransferFilePath(szTransferDir, szArchiveFile, szPath, sizeof szPath);
    door::files().Unlink(szPath);
  }
  LeaveTransferDirectory();
}

// Runs the chosen protocol to receive the archive; false after a failure
// was shown and logged. A protocol that ended with an error received nothing
// that can be trusted.
bool ReceiveArchive(int protocol) {
  char szCommand[kProtocolLineSize];
  BuildProtocolCommand(protocol, "rz", szCommand, sizeof szCommand);
  od_clr_scr();
  if (od_spawn(szCommand) == 1 && od_spawn_exit_status() == 0) return true;
  BottomLineMessage(0x47, "  Error running Protocol ");
  LogPrintf("Error uploading file!\n");
  od_set_attrib(0x07);
  od_disp_str("\n\rHit any key to continue");
  door::GetKey();
  return false;
}

// Clears away everything the unpack left, then tells the log and the caller
// which bound it passed.
void UnpackBoundPassed(UnpackBound bound) {
  LeaveTransferDirectory();
  char szWhy[48];
  if (bound == UnpackBound::kSize) {
    std::snprintf(szWhy, sizeof szWhy, "unpacks to more than %ld kb", static_cast<long>(lMaxUploadSize));
  } else if (bound == UnpackBound::kCount) {
    std::snprintf(szWhy, sizeof szWhy, "holds more than %zu files", kMaxUnpackedFiles);
  } else {
    std::snprintf(szWhy, sizeof szWhy, "took too long to unpack");
  }
  LogPrintf("\nUpload %s stopped: it %s\n", szArchiveFile, szWhy);
  char szMessage[96];
  std::snprintf(szMessage, sizeof szMessage, "  Sorry.  Upload %s - not taken.  (hit any key)", szWhy);
  FailureMessage(szMessage);
}

// Unpacks the archive with the chosen archiver, under watch of the bounds;
// false after a failure was dealt with (the transfer directory is then
// already cleaned up).
bool UnpackArchive(int archiver) {
  char szProgram[kArchiverTextSize];
  char szArguments[kArchiverTextSize];
  if (!BuildUnpackCommand(archiver, szProgram, sizeof szProgram, szArguments, sizeof szArguments)) {
    UnknownArchiverMessage(archiver);
    UploadCleanUp();
    return false;
  }
  char szPath[kTransferPathSize];
  TransferDirectoryPath(szTransferDir, szPath, sizeof szPath);
  UnpackWatch watch;
  StartUnpackWatch(&watch, szPath, szArchiveFile);
  door::ExecWatch exec;
  exec.keep_going = UnpackWithinBounds;
  exec.context = &watch;
  const int result = RunArchiver(szProgram, szArguments, &exec);
  // What an archiver that ended between two looks left counts as well.
  const UnpackBound bound = CheckUnpackBounds(&watch, false);
  if (bound != UnpackBound::kNone) {
    UnpackBoundPassed(bound);
    return false;
  }
  if (result == 0) return true;
  BottomLineMessage(0x47, "  Sorry.  Error with archiver - files not unpacked.  (hit any key)  ");
  LogPrintf("\nError running %s\n", szProgram);
  door::GetKey();
  RemoveFiles(szPath);
  return false;
}

// Puts a described file into the art directory, under the catalogue's
// exclusive lock (see AddUploadedFile): refused when the name has come to be
// taken there in any case, by another node's upload or by the sysop; the copy
// itself never replaces a file.
NewArtResult PlaceInGallery(const char* name) {
  if (DirectoryHasNameAnyCase(szArtDirPath, name)) return NewArtResult::kNameTaken;
  char szDestination[kTransferPathSize + 16];
  std::snprintf(szDestination, sizeof szDestination, "%s/%.12s", szArtDirPath, name);
  if (FileCopy(name, szDestination) == 0) return NewArtResult::kAdded;
  struct stat status {};
  return lstat(szDestination, &status) == 0 ? NewArtResult::kNameTaken : NewArtResult::kNotPlaced;
}

// The copy PlaceInGallery made, when its entry could not be written.
void TakeBackFromGallery(const char* name) {
  char szDestination[kTransferPathSize + 16];
  std::snprintf(szDestination, sizeof szDestination, "%s/%.12s", szArtDirPath, name);
  door::files().Unlink(szDestination);
}

constexpr NewArtPlacement kIntoGallery{PlaceInGallery, TakeBackFromGallery};

// Adds the described file: the duplicate tests once more, the copy into the
// art directory and the new entry, all under one hold of the catalogue lock,
// so two nodes never both add one name. Messages wait until the lock is
// released.
bool AddUploadedFile() {
  BottomLineMessage(0x07, "  Copying file");
  if (!AddNewArtFile(kIntoGallery)) return false;
  BottomLineMessage(0x07, "");
  LogPrintf("\n               :  %s", AnsiFile.szFileName);
  return true;
}

enum class Offer { kNext, kQuit };

// Shows an art file that passed the screening and asks whether to add it.
Offer OfferFile(struct dirent* entry, long size) {
  const char* name = entry->d_name;
  FileRowOut(kFileRow, kNameColumn, kSizeColumn, name, size);
  BottomLineMessage(0x17, "   Add this file?   (Y)es  (N)o  (Q)uit");
  const char answer = od_get_answer("ynq");
  if (answer == 'y') {
    DirEntry = entry;
    AnsiFile.lSize = static_cast<int32_t>(size);
    GetDescription(AddUploadedFile);
  }
  door::files().Unlink(name);
  return answer == 'q' ? Offer::kQuit : Offer::kNext;
}

// One entry of the unpacked files: only a regular art file with a plain
// name is screened and offered; other names are deleted unless they have no
// extension; a link or device is removed itself, never what it points to.
Offer ScreenEntry(struct dirent* entry) {
  const char* name = entry->d_name;
  if (IsDotEntry(name) || !HasExtension(name)) return Offer::kNext;
  const long size = RegularFileSize(name);
  if (size < 0 || !IsArtFileName(name) || !IsPlainFileName(name)) {
    door::files().Unlink(name);  // a directory stays: its deletion simply fails
    return Offer::kNext;
  }
  LogPrintf("\n%s", name);
  if (size > INT32_MAX) {
    LogPrintf("\nFile %s is too big for the catalogue.  %s deleted!", name, name);
    door::files().Unlink(name);
    return Offer::kNext;
  }
  if (CheckForBomb(name) == 1) {
    LogPrintf("\nFile %s had an ansi key redefinition.  %s deleted!", name, name);
    door::files().Unlink(name);
    return Offer::kNext;
  }
  // A name the gallery has, in the catalogue or only in the art directory
  // (in any case), is a duplicate.
  if (DoDuplicate(name) == 1 || ArtNameTaken(name)) {
    door::files().Unlink(name);
    return Offer::kNext;
  }
  return OfferFile(entry, size);
}

// Screens every unpacked file in the current (transfer) directory; false
// when its listing could not be had.
bool ScreenUnpackedFiles() {
  char szPath[kTransferPathSize];
  TransferDirectoryPath(szTransferDir, szPath, sizeof szPath);
  std::vector<struct dirent> entries;
  if (!ReadWorkDir(szPath, &entries)) {
    FailureMessage("  Unable to open dir!  Cannot continue  (hit any key)");
    return false;
  }
  ReadArtDirectoryNames(szArtDirPath);
  od_set_attrib(0x07);
  size_t at = 0;
  while (at < entries.size()) {
    const Offer offer = ScreenEntry(&entries[at++]);
    if (offer == Offer::kQuit) break;
  }
  // After a quit everything left goes unseen.
  for (; at < entries.size(); ++at) {
    if (!IsDotEntry(entries[at].d_name)) door::files().Unlink(entries[at].d_name);
  }
  DirEntry = nullptr;
  return true;
}

// From the name prompt to the end of the screening, in the transfer directory.
void ReceiveUnpackAndScreen() {
  ReadArchiveName();
  const int protocol = ChooseProtocol();
  if (protocol < 0 || !ReceiveArchive(protocol)) {
    UploadCleanUp();
    return;
  }
  const int archiver = ChooseArchiver(ArchiverUse::kUnpack);
  if (archiver < 0) {
    UploadCleanUp();
    return;
  }
  if (!UnpackArchive(archiver)) return;
  od_clr_scr();
  LogPrintf("Files Uploaded :  %s", szArchiveFile);
  if (szArchiveFile[0] != '\0') door::files().Unlink(szArchiveFile);
  ShowInfoBackground();
  ScreenUnpackedFiles();
  LeaveTransferDirectory();
}

}  // namespace

void Upload() {
  ShowInfoBackground();
  od_set_attrib(0x07);
  szArchiveFile[0] = '\0';
  if (!MakeTransferDirectory()) {
    FailureMessage("    Cannot create Temporary directory.  Hit any key");
    return;
  }
  if (chdir(szTransferDir) != 0) {
    FailureMessage("Error changing directory. Murantix cannot continue.  (hit any key)");
    LeaveTransferDirectory();
    return;
  }
  ReceiveUnpackAndScreen();
}
