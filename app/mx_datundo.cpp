#include "app/mx_datundo.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "app/murantix.h"
#include "app/store/mx_datlock.h"
#include "door/drivers/whole_io.h"
#include "door/drivers/file_system.h"

namespace {

// The last whole record of fd equals record; its offset in *at.
bool LastRecordIs(int fd, const uint8_t* record, off_t* at) {
  struct stat status {};
  if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || status.st_size < kRecordSize) return false;
  // Whole records only: the append cut any partial tail off before it wrote.
  if (status.st_size % kRecordSize != 0) return false;
  *at = status.st_size - kRecordSize;
  uint8_t stored[kRecordSize];
  return door::ReadFullyAt(fd, stored, sizeof stored, *at) && std::memcmp(stored, record, kRecordSize) == 0;
}

bool CutLastRecord(const uint8_t* record) {
  LockCatalogue(CatalogueLockMode::kExclusive);
  const int fd = door::files().Open(szAnsiDatFile, O_RDWR | O_NOFOLLOW | O_CLOEXEC, 0);
  bool cut = false;
  off_t at = 0;
  if (fd >= 0 && LastRecordIs(fd, record, &at)) {
    const bool listInStep = SameCatalogue(StampCatalogue(fd), LastSeenCatalogue);
    AdvanceCatalogueGeneration();
    cut = door::files().Truncate(fd, at) == 0;
    if (cut && listInStep) LastSeenCatalogue = StampCatalogue(fd);
  }
  if (fd >= 0) door::files().Close(fd);
  UnlockCatalogue();
  return cut;
}

// The list's tail entry, when it is the one the append linked in.
void DropListTail(const uint8_t* record) {
  if (LastListEntry == nullptr) return;
  uint8_t tail[kRecordSize];
  EncodeRecord(LastListEntry->Record, tail);
  if (std::memcmp(tail, record, kRecordSize) != 0) return;
  if (LastListEntry->bTagged != 0) --nTagged;
  DeleteListEntry(LastListEntry);
}

}  // namespace

bool TakeBackAppendedDescription() {
  uint8_t record[kRecordSize];
  EncodeRecord(AnsiFile, record);
  if (!CutLastRecord(record)) return false;
  DropListTail(record);
  return true;
}
