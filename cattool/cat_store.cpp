// Reading and replacing the catalogue under the door's lock.
#include "cattool/cat_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "app/mx_config.h"
#include "app/mx_datlock.h"
#include "app/mx_fdio.h"
#include "door/drivers/file_system.h"

namespace cattool {
namespace {

constexpr char kReplacementName[] = "Murantix.new";  // the door's own replacement name, taken under the same lock
constexpr char kBackupName[] = "mxansdat.bak";

std::string HomePath(const char* name) { return std::string(szAnsiBaseDir) + name; }

std::string Reason(const std::string& what, const std::string& path) {
  return what + " " + path + ": " + std::strerror(errno);
}

// Holds the catalogue lock for its lifetime.
class CatalogueLock {
 public:
  explicit CatalogueLock(CatalogueLockMode mode) { LockCatalogue(mode); }
  ~CatalogueLock() { UnlockCatalogue(); }
  CatalogueLock(const CatalogueLock&) = delete;
  CatalogueLock& operator=(const CatalogueLock&) = delete;
};

class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() { Close(); }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }
  int Close() {
    const int result = fd_ >= 0 ? door::files().Close(fd_) : 0;
    fd_ = -1;
    return result;
  }

 private:
  int fd_;
};

// The whole records of the plain file open as fd, decoded as the door decodes them.
bool ReadRecords(int fd, const std::string& path, CatalogueContents* contents, std::string* error) {
  struct stat status {};
  if (fstat(fd, &status) != 0) {
    *error = Reason("cannot read", path);
    return false;
  }
  if (!S_ISREG(status.st_mode)) {
    *error = path + " is not a plain file";
    return false;
  }
  const auto size = static_cast<size_t>(status.st_size);
  std::vector<uint8_t> bytes(size / kRecordSize * kRecordSize);
  if (!ReadFullyAt(fd, bytes.data(), bytes.size(), 0)) {
    *error = Reason("cannot read", path);
    return false;
  }
  contents->records.resize(bytes.size() / kRecordSize);
  for (size_t i = 0; i < contents->records.size(); ++i) DecodeRecord(bytes.data() + i * kRecordSize, contents->records[i]);
  contents->nTrailingBytes = size % kRecordSize;
  contents->bExists = true;
  return true;
}

// Opens and reads the catalogue under the lock already held; a missing file
// is an empty catalogue that does not exist.
bool ReadCurrent(CatalogueContents* contents, mode_t* mode, std::string* error) {
  *contents = CatalogueContents{};
  Descriptor fd(door::files().Open(szAnsiDatFile, O_RDONLY | O_CLOEXEC | O_NONBLOCK, 0));
  if (fd.get() < 0) {
    if (errno == ENOENT) return true;
    *error = Reason("cannot open", szAnsiDatFile);
    return false;
  }
  struct stat status {};
  if (mode != nullptr && fstat(fd.get(), &status) == 0) *mode = status.st_mode & 0777;
  return ReadRecords(fd.get(), szAnsiDatFile, contents, error);
}

bool SameFields(const DescriptionRecord& a, const DescriptionRecord& b) {
  return a.lSize == b.lSize && std::strcmp(a.szFileName, b.szFileName) == 0 && a.ftAdded == b.ftAdded &&
         std::strcmp(a.szUploader, b.szUploader) == 0 && std::strcmp(a.szDescription, b.szDescription) == 0 &&
         a.nDownloads == b.nDownloads && a.nMinBaud == b.nMinBaud;
}

// Writes the records with the door's encoder and flushes them to disk.
bool WriteReplacement(const std::string& path, const Records& records, const mode_t* mode, std::string* error) {
  std::vector<uint8_t> bytes(records.size() * kRecordSize);
  for (size_t i = 0; i < records.size(); ++i) EncodeRecord(records[i], bytes.data() + i * kRecordSize);
  Descriptor fd(door::files().Open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0666));
  if (fd.get() < 0) {
    *error = Reason("cannot create", path);
    return false;
  }
  if (mode != nullptr && fchmod(fd.get(), *mode) != 0) {
    // The new file keeps the umask's mode; its content is what matters.
  }
  if (!WriteFully(fd.get(), bytes.data(), bytes.size()) || door::files().Sync(fd.get()) != 0 || fd.Close() != 0) {
    *error = Reason("cannot write", path);
    return false;
  }
  return true;
}

// Reads the replacement back as the door would load it.
bool VerifyReplacement(const std::string& path, const Records& records, std::string* error) {
  Descriptor fd(door::files().Open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW, 0));
  CatalogueContents loaded;
  if (fd.get() < 0) {
    *error = Reason("cannot read back", path);
    return false;
  }
  if (!ReadRecords(fd.get(), path, &loaded, error)) return false;
  if (loaded.nTrailingBytes != 0 || loaded.records.size() != records.size()) {
    *error = path + " does not read back with the records written";
    return false;
  }
  for (size_t i = 0; i < records.size(); ++i) {
    if (!SameFields(loaded.records[i], records[i])) {
      *error = path + ": record " + std::to_string(i + 1) + " (" + records[i].szFileName +
               ") does not read back as written";
      return false;
    }
  }
  return true;
}

bool LinksUnsupported(int error) { return error == EPERM || error == ENOTSUP || error == EOPNOTSUPP || error == ENOSYS; }

// The old catalogue becomes the backup (a second name for it, so the
// catalogue's own name is never without a complete file) and the
// replacement takes its name.
bool InstallReplacement(const std::string& replacement, bool existed, std::string* error) {
  if (existed) {
    const std::string backup = HomePath(kBackupName);
    if (door::files().Unlink(backup.c_str()) != 0 && errno != ENOENT) {
      *error = Reason("cannot remove the old backup", backup);
      return false;
    }
    if (door::files().Link(szAnsiDatFile, backup.c_str()) != 0 && (!LinksUnsupported(errno) || door::files().Rename(szAnsiDatFile, backup.c_str()) != 0)) {
      *error = Reason("cannot keep the backup", backup);
      return false;
    }
  }
  if (door::files().Rename(replacement.c_str(), szAnsiDatFile) != 0) {
    *error = Reason("cannot rename the new catalogue to", szAnsiDatFile);
    return false;
  }
  const std::string home = szAnsiBaseDir[0] != '\0' ? szAnsiBaseDir : ".";
  const int dir = door::files().Open(home.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
  if (dir >= 0) {
    if (door::files().Sync(dir) != 0) {
      // The records are on disk already; only the rename might not be yet.
    }
    door::files().Close(dir);
  }
  return true;
}

}  // namespace

bool ReadCatalogue(CatalogueContents* contents, std::string* error) {
  CatalogueLock lock(CatalogueLockMode::kShared);
  return ReadCurrent(contents, nullptr, error);
}

bool ChangeCatalogue(const CatalogueChange& change, std::string* error) {
  CatalogueLock lock(CatalogueLockMode::kExclusive);
  CatalogueContents contents;
  mode_t mode = 0;
  if (!ReadCurrent(&contents, &mode, error)) return false;
  const bool existed = contents.bExists;
  if (!change(contents, error)) return false;
  AdvanceCatalogueGeneration();
  const std::string replacement = HomePath(kReplacementName);
  const bool done = WriteReplacement(replacement, contents.records, existed ? &mode : nullptr, error) &&
                    VerifyReplacement(replacement, contents.records, error) &&
                    InstallReplacement(replacement, existed, error);
  if (!done) door::files().Unlink(replacement.c_str());
  return done;
}

}  // namespace cattool
