// The sysop's import: art files from another directory, or the art files of
// the art directory that have no catalogue entry yet, offered one by one to
// be described and added.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <vector>

#include "app/murantix.h"
#include "app/mx_comm.h"
#include "app/mx_workdir.h"
#include "door/drivers/file_system.h"
#include "door/terminal/od_terminal.h"
#include "door/terminal/whole_keys.h"

namespace {

constexpr int kChoiceColumn = 20;
constexpr int kSearchingColumn = 30;
constexpr int kFileRow = 9;
constexpr int kEndMessageRow = 24;
constexpr int kImportPathLength = 125;
constexpr size_t kImportPathSize = 4096;

enum class Source { kOtherDirectory, kArtDirectory };
enum class Next { kGoOn, kQuit };

char szArtPath[kImportPathSize];  // the art directory, where imported files are copied to
Source nSource = Source::kArtDirectory;

// The directory current before the import, made current again on every way out.
class SavedDirectory {
 public:
  SavedDirectory() : fd_(open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {}
  ~SavedDirectory() {
    Restore();
    if (fd_ >= 0) close(fd_);
  }
  SavedDirectory(const SavedDirectory&) = delete;
  SavedDirectory& operator=(const SavedDirectory&) = delete;
  void Restore() const {
    if (fd_ >= 0 && fchdir(fd_) != 0) {
      // The directory went away under us; the art directory is the next best.
      if (szArtPath[0] != '\0' && chdir(szArtPath) != 0) return;
    }
  }

 private:
  int fd_;
};

Source AskSource() {
  LineOut(7, 1, nScreenLines - 1, kChoiceColumn, " 1  Import from another directory ", 0);
  LineOut(7, 1, nScreenLines, kChoiceColumn, " 2  Search base ANSI directory    ", 0);
  const char choice = od_get_answer("12");
  LineOut(7, 0, nScreenLines - 1, kChoiceColumn, nullptr, 1);
  LineOut(7, 0, nScreenLines, kChoiceColumn, nullptr, 1);
  return choice == '1' ? Source::kOtherDirectory : Source::kArtDirectory;
}

// Makes the typed import directory current; false after the failure was
// shown (the caller restores the directory).
bool EnterImportDirectory() {
  char szPath[kImportPathLength + 1];
  BottomLineMessage(0x17, "Enter path to import from: ");
  od_input_str(szPath, kImportPathLength, 32, 122);
  if (chdir(szPath) == 0) return true;
  LineOut(7, 4, nScreenLines - 1, 1, "  Cannot change to correct directory! ", 1);
  LineOut(7, 0, nScreenLines, 1, " Hit any key to continue", 1);
  door::GetKey();
  return false;
}

// The same file under two names: a copy onto itself would empty it.
bool SameFile(const char* a, const char* b) {
  struct stat first {};
  struct stat second {};
  return stat(a, &first) == 0 && stat(b, &second) == 0 && first.st_dev == second.st_dev &&
         first.st_ino == second.st_ino;
}

// A file offered: its entry, the regular file it is or links to (the
// sysop's links are followed), and that file's size.
struct Candidate {
  struct dirent* entry;
  char szSource[kImportPathSize];
  long size;
};

// The file being described, for the placement below.
const Candidate* pImporting = nullptr;

// Where an imported file goes in the art directory; false when it does not fit.
bool GalleryPath(const char* name, char* path, size_t size) {
  const int length = std::snprintf(path, size, "%s/%.12s", szArtPath, name);
  return length > 0 && static_cast<size_t>(length) < size;
}

// A file from another directory is copied into the art directory (a link's
// file, as a plain file) before its entry is written, so no entry ever names
// a file the gallery does not hold; one of the art directory is there.
NewArtResult PlaceImported(const char* name) {
  if (nSource != Source::kOtherDirectory) return NewArtResult::kAdded;
  char szDestination[kImportPathSize + 16];
  if (!GalleryPath(name, szDestination, sizeof szDestination)) return NewArtResult::kNotPlaced;
  if (SameFile(pImporting->szSource, szDestination)) return NewArtResult::kAdded;
  return FileCopy(pImporting->szSource, szDestination) == 0 ? NewArtResult::kAdded : NewArtResult::kNotPlaced;
}

// The copy PlaceImported made, when its entry could not be written.
void TakeBackImported(const char* name) {
  char szDestination[kImportPathSize + 16];
  if (nSource != Source::kOtherDirectory || !GalleryPath(name, szDestination, sizeof szDestination)) return;
  if (!SameFile(pImporting->szSource, szDestination)) door::files().Unlink(szDestination);
}

constexpr NewArtPlacement kImported{PlaceImported, TakeBackImported};

// Adds the described file: copy and entry under one hold of the catalogue
// lock, refused when another node catalogued the name meanwhile.
bool AddImportedFile() {
  if (!AddNewArtFile(kImported)) return false;
  LogPrintf("\nSysop imported %s", AnsiFile.szFileName);
  return true;
}

// Describes the file and adds it.
void DescribeAndCopy(const Candidate& file) {
  DirEntry = file.entry;
  AnsiFile.lSize = static_cast<int32_t>(file.size);
  pImporting = &file;
  GetDescription(AddImportedFile);
  pImporting = nullptr;
}

// Asks about deleting the file; deletes it on "y".
void OfferDeletion(const char* format, const char* name) {
  char szQuestion[96 + NAME_MAX];  // room for any directory entry's name
  std::snprintf(szQuestion, sizeof szQuestion, format, name);
  BottomLineMessage(0x47, szQuestion);
  if (od_get_answer("yn") == 'y') door::files().Unlink(name);
}

// The art file shown full screen, then the question again.
void ViewThenAsk(const Candidate& file) {
  od_set_attrib(0x07);
  od_clr_scr();
  od_send_file(file.entry->d_name);
  BottomLineMessage(0x17, "   Add this File?  (Y)es  (N)o  (D)elete ");
  switch (od_get_answer("ynd")) {
    case 'y':
      ShowInfoBackground();
      LineOut(7, 0, 12, 1, nullptr, 1);
      DescribeAndCopy(file);
      break;
    case 'd':
      OfferDeletion("         Delete this file:   %s   (y/n) ", file.entry->d_name);
      ShowInfoBackground();
      break;
    default:
      od_set_attrib(0x07);
      ShowInfoBackground();
      break;
  }
}

// One entry of the listing: an uncatalogued art file, or a link to one, is
// screened and offered. Deleting it deletes the entry itself (a link, not
// the file it points to).
Next ImportEntry(struct dirent* entry) {
  const char* name = entry->d_name;
  od_set_cursor(nScreenLines, kSearchingColumn);
  od_set_attrib(0x8F);
  od_clr_line();
  od_disp_str(" SEARCHING ");
  if (!IsArtFileName(name)) return Next::kGoOn;
  Candidate file{entry, {}, -1};
  if (!SysopFileTarget(name, file.szSource, sizeof file.szSource)) return Next::kGoOn;
  file.size = RegularFileSize(file.szSource);
  if (file.size < 0) return Next::kGoOn;
  LineOut(7, 0, 23, 1, nullptr, 1);
  if (DoDuplicate(name) == 1) return Next::kGoOn;
  FileRowOut(kFileRow, kRowNameColumn, kRowSizeColumn, name, file.size);
  if (CheckForBomb(file.szSource) == 1) {
    door::files().Unlink(name);
    return Next::kGoOn;
  }
  BottomLineMessage(0x17, "   Add this file?   (Y)es  (N)o  (V)iew  (Q)uit  (D)elete   ");
  switch (od_get_answer("ynqdv")) {
    case 'y':
      BottomLineMessage(0x17, "");
      DescribeAndCopy(file);
      break;
    case 'q':
      return Next::kQuit;
    case 'd':
      OfferDeletion("             Delete file:  %s   (y/n)          ", name);
      break;
    case 'v':
      ViewThenAsk(file);
      break;
    default:
      break;
  }
  return Next::kGoOn;
}

// Every entry of the current directory's listing; false when "q" ended it.
bool ImportListing(std::vector<struct dirent>& entries) {
  for (struct dirent& entry : entries) {
    if (ImportEntry(&entry) == Next::kQuit) return false;
  }
  return true;
}

}  // namespace

void ForgetImportForTest() {
  szArtPath[0] = '\0';
  nSource = Source::kArtDirectory;
  pImporting = nullptr;
}

void AddRecord() {
  ShowInfoBackground();
  if (getcwd(szArtPath, sizeof szArtPath) == nullptr) {
    std::snprintf(szArtPath, sizeof szArtPath, "%s", szAnsiDir);
  }
  SavedDirectory saved;
  nSource = AskSource();
  if (nSource == Source::kOtherDirectory && !EnterImportDirectory()) return;
  std::vector<struct dirent> entries;
  if (!ReadWorkDir(".", &entries)) {
    saved.Restore();
    ExitOnError("Unable to open working directory.  Murantix quits in confusion");
  }
  if (ImportListing(entries)) {
    LineOut(7, 1, kEndMessageRow, 1, "        No ANSI files to import into Murantix!       (hit any key)     ", 1);
    door::GetKey();
  }
  DirEntry = nullptr;
  od_set_attrib(0x07);
}
