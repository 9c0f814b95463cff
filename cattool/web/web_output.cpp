// Writing the site's files through temporary names and renames.
#include "cattool/web/web_output.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "door/drivers/file_system.h"
#include "door/drivers/whole_io.h"

namespace cattool {
namespace {

// Puts pages, images and art copies under their final names in one step, so a failed write leaves
// the previous file standing. Open comes first, since every path is built from the root_ it sets.
// WriteText and CopyIn then take the same route: MakeTemporary, fill, close, Install. ReadText
// lets WriteText skip a file that is already right. RemoveLeftTemporaries recognises leftovers by
// name alone, so it must not run while another run is writing to the same site.
constexpr const char* kFolders[] = {"art", "img", "piece"};
constexpr size_t kCopyChunk = 65536;
constexpr mode_t kPublicMode = 0644;  // a web server reads the site as another user

// "art/X.ANS" gives "art/" and "index.html" gives "". The temporary thus lands in the folder of
// its final name, and the rename stays within one file system.
std::string FolderOf(const std::string& relative) {
  const size_t slash = relative.rfind('/');
  return slash == std::string::npos ? "" : relative.substr(0, slash + 1);
}

bool MakeFolder(const std::string& path, std::string* error) {
  if (door::files().MakeDirectory(path.c_str(), 0755) == 0 || errno == EEXIST) {
    struct stat status {};
    // EEXIST says that the name is taken, not by what. stat follows links, so a link to a
    // directory passes.
    if (stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode)) return true;
    *error = path + " is not a directory";
    return false;
  }
  *error = "cannot make " + path + ": " + std::strerror(errno);
  return false;
}

// The prefix has 8 characters and the filled-in pattern 6, so a match is exactly 14 long;
// ".mx-web-notes.txt" is kept.
bool IsLeftTemporary(const char* name) {
  const size_t prefix = sizeof kTemporaryPrefix - 1;
  return std::strncmp(name, kTemporaryPrefix, prefix) == 0 && std::strlen(name) == prefix + 6;
}

}  // namespace

bool SiteDirectory::Open(const std::string& root, std::string* error) {
  // "out//" becomes "out", while "/" alone stays as it is.
  root_ = root;
  while (root_.size() > 1 && root_.back() == '/') root_.pop_back();
  if (!MakeFolder(root_, error)) return false;
  for (const char* folder : kFolders) {
    if (!MakeFolder(PathOf(folder), error)) return false;
  }
  return true;
}

std::string SiteDirectory::MakeTemporary(const std::string& relative) const {
  std::string pattern = PathOf(FolderOf(relative) + kTemporaryPrefix + "XXXXXX");
  const int fd = door::files().OpenTemporary(pattern.data(), O_CLOEXEC);
  if (fd < 0) return "";
  // fchmod ignores the umask, so the mode is exactly kPublicMode.
  fchmod(fd, kPublicMode);
  if (door::files().Close(fd) != 0) {
    door::files().Unlink(pattern.c_str());
    return "";
  }
  return pattern;
}

// The temporary is gone either way: renamed over any older file, or unlinked on failure.
bool SiteDirectory::Install(const std::string& temporary, const std::string& relative) const {
  if (door::files().Rename(temporary.c_str(), PathOf(relative).c_str()) == 0) return true;
  door::files().Unlink(temporary.c_str());
  return false;
}

bool SiteDirectory::WriteText(const std::string& relative, std::string_view text, bool* changed,
                              std::string* error) const {
  // One byte over the new length is enough to see a difference. For a text of 100 bytes, a file of
  // 101 is read and compared, and a longer one comes back as empty text, which differs too.
  std::string old;
  *changed = !ReadText(relative, text.size() + 1, &old) || old != text;
  if (!*changed) return true;
  const std::string temporary = MakeTemporary(relative);
  if (temporary.empty()) {
    *error = "cannot make a temporary file for " + PathOf(relative) + ": " + std::strerror(errno);
    return false;
  }
  door::OwnedFile file(door::files().Open(temporary.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC, 0));
  const bool written = file.get() >= 0 && door::WriteFully(file.get(), text.data(), text.size());
  // Close and Unlink may overwrite errno, so the reason of a failed write is kept here.
  const int saved = errno;
  // Close runs before Install, because an error reported only at closing must also keep the file
  // from getting its final name.
  if (!file.Close() || !written || !Install(temporary, relative)) {
    door::files().Unlink(temporary.c_str());
    *error = "cannot write " + PathOf(relative) + ": " + std::strerror(written ? errno : saved);
    return false;
  }
  return true;
}

bool SiteDirectory::CopyIn(const std::string& source, const std::string& relative, uint64_t largest,
                           std::string* error) const {
  door::OwnedFile from(door::OpenPlainFile(door::files(), source.c_str()));
  struct stat status {};
  if (from.get() < 0 || fstat(from.get(), &status) != 0) {
    *error = "cannot read " + source;
    return false;
  }
  // This early test spares making a temporary; the shift turns bytes into MiB, so 1048576 prints
  // as 1.
  if (static_cast<uint64_t>(status.st_size) > largest) {
    *error = "larger than " + std::to_string(largest >> 20) + " MiB";
    return false;
  }
  const std::string temporary = MakeTemporary(relative);
  if (temporary.empty()) {
    *error = "cannot make a temporary file for " + PathOf(relative);
    return false;
  }
  door::OwnedFile to(door::files().Open(temporary.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC, 0));
  bool copied = to.get() >= 0;
  std::vector<char> chunk(kCopyChunk);
  uint64_t total = 0;
  while (copied) {
    const ssize_t got = door::files().Read(from.get(), chunk.data(), chunk.size());
    if (got < 0 && errno == EINTR) continue;
    // Zero is the end of the file and makes the copy good; a negative result is a read error.
    if (got <= 0) {
      copied = got == 0;
      break;
    }
    total += static_cast<uint64_t>(got);
    // The total is checked again while copying, since the source may have grown after fstat.
    copied = total <= largest && door::WriteFully(to.get(), chunk.data(), static_cast<size_t>(got));
  }
  if (!to.Close() || !copied || !Install(temporary, relative)) {
    door::files().Unlink(temporary.c_str());
    *error = "cannot copy " + source + " to " + PathOf(relative);
    return false;
  }
  return true;
}

// False means that the file could not be opened or read whole. One over the limit gives true with
// empty text, so callers can't tell it from an empty file.
bool SiteDirectory::ReadText(const std::string& relative, size_t largest, std::string* text) const {
  door::OwnedFile file(door::OpenPlainFile(door::files(), PathOf(relative).c_str(), O_NOFOLLOW));
  struct stat status {};
  if (file.get() < 0 || fstat(file.get(), &status) != 0) return false;
  if (static_cast<uint64_t>(status.st_size) > largest) {
    text->clear();
    return true;  // too long to be the same text
  }
  text->resize(static_cast<size_t>(status.st_size));
  return text->empty() || door::ReadFullyAt(file.get(), text->data(), text->size(), 0);
}

bool SiteDirectory::Exists(const std::string& relative) const {
  struct stat status {};
  // lstat does not follow links, so a symbolic link under this name does not count as the file.
  return lstat(PathOf(relative).c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

bool SiteDirectory::Remove(const std::string& relative) const {
  return door::files().Unlink(PathOf(relative).c_str()) == 0 || errno == ENOENT;
}

void SiteDirectory::RemoveLeftTemporaries() const {
  for (const char* folder : {"", "art/", "img/", "piece/"}) {
    DIR* listing = opendir(PathOf(folder).c_str());
    if (listing == nullptr) continue;
    // Names are gathered first and removed after closedir, so the folder does not change while it
    // is being listed.
    std::vector<std::string> left;
    while (const dirent* entry = readdir(listing)) {
      if (IsLeftTemporary(entry->d_name)) left.push_back(entry->d_name);
    }
    closedir(listing);
    for (const std::string& name : left) Remove(std::string(folder) + name);
  }
}

}  // namespace cattool
