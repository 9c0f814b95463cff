// Reading and replacing the catalogue under the door's lock.
#include "cattool/cat_store.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "app/mx_config.h"
#include "app/store/mx_catstore.h"
#include "cattool/cat_io.h"
#include "door/drivers/file_system.h"

namespace cattool {
namespace {

// Gives the commands the catalogue as records in memory and writes changed records back.
// ReadCatalogue and ChangeCatalogue each take the lock and load through ReadCurrent, which relies
// on the caller holding it. ChangeCatalogue then lets the caller's function edit the records,
// encodes and checks the result, and hands the bytes to ReplaceCatalogue under that same lock.
// Reasons for failure travel back as text in *error; only ReadExistingCatalogue prints them
// itself.
std::string HomePath(const char* name) {
  char path[kConfigTextSize + 16];
  CatalogueHomePath(ConfiguredCatalogue(), name, path, sizeof path);
  return path;
}

// The default argument is evaluated at the call, so errno is taken before the string building in
// the body can change it. Call it directly after the failing operation, or pass a saved code as
// ReplaceFailure does.
std::string Reason(const std::string& what, const std::string& path, int error = errno) {
  return what + " " + path + ": " + std::strerror(error);
}

// Owns an open handle and closes it on every way out of the scope. Copying is deleted because two
// owners would close the same handle twice.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) door::files().Close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

// Opens and reads the catalogue under the lock already held, as the door
// loads it; a missing file is an empty catalogue that does not exist.
bool ReadCurrent(CatalogueContents* contents, mode_t* mode, std::string* error) {
  *contents = CatalogueContents{};
  int handle = -1;
  switch (OpenCatalogueFile(ConfiguredCatalogue(), O_RDONLY, &handle)) {
    case CatalogueOpen::kOpened:
      break;
    // The contents stay empty with bExists false, and *mode is not written.
    case CatalogueOpen::kMissing:
      return true;
    case CatalogueOpen::kNotPlain:
      *error = std::string(szAnsiDatFile) + " is not a plain file";
      return false;
    case CatalogueOpen::kFailed:
      *error = Reason("cannot open", szAnsiDatFile);
      return false;
  }
  Descriptor fd(handle);
  struct stat status {};
  std::vector<uint8_t> bytes;
  // The size is taken from the open handle rather than the path, so it belongs to the very file
  // being read.
  if (fstat(fd.get(), &status) != 0 || !ReadCatalogueRecords(fd.get(), WholeRecords(status.st_size), bytes)) {
    *error = Reason("cannot read", szAnsiDatFile);
    return false;
  }
  // Only the permission bits are kept, for the file that replaces this one.
  if (mode != nullptr) *mode = status.st_mode & 0777;
  contents->records.resize(bytes.size() / kRecordSize);
  for (size_t i = 0; i < contents->records.size(); ++i) DecodeRecord(bytes.data() + i * kRecordSize, contents->records[i]);
  contents->nTrailingBytes = static_cast<size_t>(status.st_size) % kRecordSize;
  contents->bExists = true;
  return true;
}

// Texts are compared up to their terminator, so leftover bytes behind it in the fixed fields do
// not count as a difference.
bool SameFields(const DescriptionRecord& a, const DescriptionRecord& b) {
  return a.lSize == b.lSize && std::strcmp(a.szFileName, b.szFileName) == 0 && a.ftAdded == b.ftAdded &&
         std::strcmp(a.szUploader, b.szUploader) == 0 && std::strcmp(a.szDescription, b.szDescription) == 0 &&
         a.nDownloads == b.nDownloads && a.nMinBaud == b.nMinBaud;
}

// Encodes the records with the door's encoder; false when one would not
// load again as it is (a field the record cannot hold).
bool EncodeAll(const Records& records, std::vector<uint8_t>* bytes, std::string* error) {
  bytes->resize(records.size() * kRecordSize);
  for (size_t i = 0; i < records.size(); ++i) {
    uint8_t* at = bytes->data() + i * kRecordSize;
    EncodeRecord(records[i], at);
    // Decoding straight after encoding shows any value that was cut or altered on the way. One
    // such record refuses the whole change, before ReplaceCatalogue is called.
    DescriptionRecord loaded;
    DecodeRecord(at, loaded);
    if (!SameFields(loaded, records[i])) {
      *error = "record " + std::to_string(i + 1) + " (" + records[i].szFileName + ") does not read back as written";
      return false;
    }
  }
  return true;
}

std::string ReplaceFailure(const ReplaceResult& result) {
  const std::string replacement = HomePath(kReplacementName);
  switch (result.step) {
    case ReplaceStep::kDone:
      break;
    case ReplaceStep::kCreate:
      return Reason("cannot create", replacement, result.nErrno);
    case ReplaceStep::kWrite:
      return Reason("cannot write", replacement, result.nErrno);
    case ReplaceStep::kReadBack:
      return Reason("cannot read back", replacement, result.nErrno);
    case ReplaceStep::kMismatch:
      return replacement + " does not read back with the records written";
    case ReplaceStep::kBackup:
      return Reason("cannot keep the backup", HomePath(kBackupName), result.nErrno);
    case ReplaceStep::kInstall:
      return Reason("cannot rename the new catalogue to", szAnsiDatFile, result.nErrno);
  }
  return "";
}

}  // namespace

bool ReadCatalogue(CatalogueContents* contents, std::string* error) {
  CatalogueLock lock(ConfiguredCatalogue(), CatalogueLockMode::kShared);
  return ReadCurrent(contents, nullptr, error);
}

bool ChangeCatalogue(const CatalogueChange& change, std::string* error) {
  CatalogueLock lock(ConfiguredCatalogue(), CatalogueLockMode::kExclusive);
  CatalogueContents contents;
  mode_t mode = 0;
  if (!ReadCurrent(&contents, &mode, error)) return false;
  // Noted before the callback runs, since that may write to any member of contents. It decides
  // whether a mode is passed on: without an old file, mode is still the 0 set above and must not
  // be used.
  const bool existed = contents.bExists;
  if (!change(contents, error)) return false;
  std::vector<uint8_t> bytes;
  if (!EncodeAll(contents.records, &bytes, error)) return false;
  EncodedRecords records(bytes);
  const ReplaceResult result = ReplaceCatalogue(ConfiguredCatalogue(), lock, records, existed ? &mode : nullptr, existed);
  if (result.step == ReplaceStep::kDone) return true;
  *error = ReplaceFailure(result);
  return false;
}

bool ReadExistingCatalogue(CatalogueContents* contents) {
  std::string error;
  if (!ReadCatalogue(contents, &error)) {
    Complain(error);
    return false;
  }
  if (!contents->bExists) {
    Complain(std::string("there is no catalogue ") + szAnsiDatFile + " yet");
    return false;
  }
  return true;
}

}  // namespace cattool
