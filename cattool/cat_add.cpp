// add: art files copied into the art directory and catalogued. The
// description comes from --description, else from the file's SAUCE record
// ("Title by Author", cut to the field), else it is the file's name. Every
// file is checked first; the good ones are added in one change of the
// catalogue and each one refused is reported.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "app/mx_comm.h"
#include "app/mx_sauce.h"
#include "app/mx_workdir.h"
#include "cattool/cat_commands.h"
#include "cattool/cat_gallery.h"
#include "cattool/cat_io.h"
#include "cattool/cat_store.h"
#include "cattool/cat_text.h"
#include "door/drivers/file_system.h"

namespace cattool {
namespace {

// Adds the given files in three stages: check, copy, catalogue. PrepareEntry turns each path into
// a NewEntry holding a complete record, CopyIntoGallery brings in the files that are not in the
// art directory yet, and one ChangeCatalogue call appends the records. The catalogue is read once
// for the early checks and compared again inside the change, because another run may have altered
// it in between. Bare file names are relative to the art directory, so that must be the working
// directory. Refusals are gathered along the way and do not stop the other files.
struct NewEntry {
  std::string source;  // the file as given
  DescriptionRecord record{};
  bool bCopy = true;   // false when the art directory's file is the source itself
};

// Owns one descriptor and closes it on every return path of PrepareEntry. A negative value means
// that the open failed, and nothing is closed then. Copying is forbidden, since two owners would
// close the same descriptor twice.
class OpenFile {
 public:
  explicit OpenFile(int fd) : fd_(fd) {}
  ~OpenFile() {
    if (fd_ >= 0) door::files().Close(fd_);
  }
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

// Says yes to whatever the scan asks about, so PrepareEntry makes no exception for any kind of
// redefinition.
bool AnyRedefinition() { return true; }

// A SAUCE text made fit for a description: control codes become blanks,
// blanks at either end go.
std::string Printable(const char* text) {
  std::string out(text);
  for (char& c : out) {
    // Code page 437 has one byte per character, so each byte can be tested alone.
    if (!IsPrintableCp437(std::string_view(&c, 1))) c = ' ';
  }
  const size_t first = out.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  // A character other than a blank exists here, so the second search cannot fail. With two blanks
  // on either side of "Sunset", first is 2 and the last is 7, which gives 6 characters.
  return out.substr(first, out.find_last_not_of(' ') - first + 1);
}

// An author without a title gives an empty text, and PrepareEntry then falls back to the file
// name.
std::string DescriptionFromSauce(const SauceRecord& sauce) {
  const std::string title = Printable(sauce.szTitle);
  const std::string author = Printable(sauce.szAuthor);
  if (title.empty()) return "";
  std::string text = author.empty() ? title : title + " by " + author;
  // The cut can leave a blank at the end, which the loop below removes. In 40 characters, a title
  // of 25 and " by " take 29, so the author's eleventh character comes last and may be a blank.
  if (text.size() > static_cast<size_t>(kDescriptionField)) text.resize(kDescriptionField);
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

std::string BaseName(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Whether the art directory has the file under that name already: then it
// is not copied; another file of that name is never replaced.
bool DecideCopy(const std::string& name, int fd, NewEntry* entry, std::string* error) {
  struct stat there {};
  struct stat source {};
  // lstat does not follow links, so a symbolic link of that name counts as another file even if it
  // points to the source. A failed call is taken as a free name; Link in CopyIntoGallery still
  // refuses a name that exists.
  if (lstat(name.c_str(), &there) != 0) {
    entry->bCopy = true;
    return true;
  }
  // Equal device and inode numbers mean the same file, however the path was written.
  if (fstat(fd, &source) == 0 && there.st_dev == source.st_dev && there.st_ino == source.st_ino) {
    entry->bCopy = false;
    return true;
  }
  *error = name + ": another file of that name is in the art directory already";
  return false;
}

// Shared by all files of one run, so they get the same time, and a given description goes to each
// of them.
struct AddSettings {
  std::string description;  // code page 437; empty when not given
  std::string uploader;
  uint16_t nMinBaud = 0;
  uint32_t ftAdded = 0;
};

// Changes nothing on disk. The first check that fails sets error and returns false; entry may be
// partly filled by then and must be dropped.
bool PrepareEntry(const std::string& given, const AddSettings& settings, const std::set<std::string>& catalogued,
                  NewEntry* entry, std::string* error) {
  entry->source = FromStartDirectory(given);
  const std::string name = BaseName(entry->source);
  std::string reason;
  // reason stays empty when the name itself is acceptable but its type is not, which selects the
  // general message below.
  if (!CheckFileName(name, &reason) || !IsArtFileName(name.c_str())) {
    *error = given + ": " + (reason.empty() ? "not an art file name (.ANS or .RIP)" : reason);
    return false;
  }
  OpenFile file(OpenRegularFile(entry->source.c_str()));
  struct stat status {};
  if (file.get() < 0 || fstat(file.get(), &status) != 0) {
    *error = given + ": not a plain file that can be read";
    return false;
  }
  // The record holds the size as a signed 32-bit number: 2147483647 bytes still fit, one more
  // would not.
  if (status.st_size > INT32_MAX) {
    *error = given + ": too large for the catalogue";
    return false;
  }
  SauceRecord sauce{};
  std::string description = settings.description;
  // A description from the options wins, and the SAUCE record is not even read then.
  if (description.empty() && ReadSauce(file.get(), &sauce)) description = DescriptionFromSauce(sauce);
  if (description.empty()) description = name;
  if (ScanForKeyRedefinitions(file.get(), AnyRedefinition)) {
    *error = given + ": holds ANSI keyboard redefinitions (it could be a bomb); not added";
    return false;
  }
  if (catalogued.count(name) != 0) {
    *error = name + ": in the catalogue already";
    return false;
  }
  if (!DecideCopy(name, file.get(), entry, error)) return false;
  DescriptionRecord& record = entry->record;
  record.lSize = static_cast<int32_t>(status.st_size);
  StoreField(record.szFileName, name);
  record.ftAdded = settings.ftAdded;
  StoreField(record.szUploader, settings.uploader);
  StoreField(record.szDescription, description);
  record.nDownloads = 0;
  record.nMinBaud = settings.nMinBaud;
  return true;
}

bool ReadSettings(const ToolOptions& options, AddSettings* settings) {
  std::string reason;
  // The length is measured after conversion, so it counts characters and not UTF-8 bytes: é takes
  // two bytes in UTF-8 but one here.
  if (options.bHasDescription &&
      (!Utf8ToCp437Text(options.description, &settings->description, &reason) || settings->description.empty() ||
       settings->description.size() > static_cast<size_t>(kDescriptionField))) {
    Complain("--description: 1 to 40 printable characters" + (reason.empty() ? "" : " (" + reason + ")"));
    return false;
  }
  if (!Utf8ToCp437Text(options.uploader, &settings->uploader, &reason) ||
      settings->uploader.size() >= static_cast<size_t>(kUploaderField)) {
    Complain("--uploader: up to 32 printable characters");
    return false;
  }
  settings->nMinBaud = static_cast<uint16_t>(options.nMinBaud);
  settings->ftAdded = AddedNow();
  return true;
}

// The new entries that the catalogue has already, each reported; the others
// stay in entries.
std::vector<std::string> TakeOutCatalogued(const Records& records, std::vector<NewEntry>* entries) {
  // These are the records as the change finds them, which may be newer than the ones RunAdd
  // checked against.
  std::set<std::string> names;
  for (const DescriptionRecord& record : records) names.insert(record.szFileName);
  std::vector<std::string> found;
  std::vector<NewEntry> kept;
  for (const NewEntry& entry : *entries) {
    if (names.count(entry.record.szFileName) != 0) {
      found.push_back(std::string(entry.record.szFileName) + ": catalogued by another run meanwhile");
    } else {
      kept.push_back(entry);
    }
  }
  *entries = kept;
  return found;
}

// Copies under a passing name, then gives the copy its name only if that is
// still free, so a half-copied file never carries an art file's name.
bool CopyIntoGallery(const NewEntry& entry, std::string* error) {
  const char* name = entry.record.szFileName;
  char passing[64];
  // The process number keeps runs at the same time apart: process 1234 copies SUNSET.ANS to
  // .SUNSET.ANS.1234.mxcat.
  std::snprintf(passing, sizeof passing, ".%s.%ld.mxcat", name, static_cast<long>(getpid()));
  door::files().Unlink(passing);
  if (FileCopy(entry.source.c_str(), passing) != 0) {
    door::files().Unlink(passing);
    *error = std::string(name) + ": cannot copy it into the art directory";
    return false;
  }
  // A hard link fails if the name exists, where a rename would replace the file.
  const bool named = door::files().Link(passing, name) == 0;
  // Unlink may change errno, so it is saved for the message.
  const int saved = errno;
  // After a successful link the data stays under the art name; only the passing name goes.
  door::files().Unlink(passing);
  if (!named) {
    *error = std::string(name) + ": cannot name the copy in the art directory: " + std::strerror(saved);
    return false;
  }
  return true;
}

// Takes only names this run copied. A source that already lay in the art directory is not among
// them and must not be deleted.
void RemoveCopies(const std::vector<std::string>& copied) {
  for (const std::string& name : copied) door::files().Unlink(name.c_str());
}

}  // namespace

// Files are copied before the catalogue changes, so no record is appended for a copy that failed.
// If the change fails, the copies are taken back.
int RunAdd(const ToolOptions& options) {
  AddSettings settings;
  if (!ReadSettings(options, &settings)) return kExitProblems;
  CatalogueContents current;
  std::string error;
  if (!ReadCatalogue(&current, &error)) {
    Complain(error);
    return kExitError;
  }
  std::set<std::string> catalogued;
  for (const DescriptionRecord& record : current.records) catalogued.insert(record.szFileName);
  std::vector<NewEntry> entries;
  std::vector<std::string> errors;
  // Catches two paths with one base name: of a/SUNSET.ANS and b/SUNSET.ANS the first is kept and
  // the second reported.
  std::set<std::string> names;
  for (const std::string& given : options.args) {
    NewEntry entry;
    if (!PrepareEntry(given, settings, catalogued, &entry, &error)) {
      errors.push_back(error);
    } else if (!names.insert(entry.record.szFileName).second) {
      errors.push_back(given + ": a file of that name is given twice");
    } else {
      entries.push_back(entry);
    }
  }
  error.clear();
  std::vector<NewEntry> copiedEntries;
  std::vector<std::string> copied;
  for (const NewEntry& entry : entries) {
    if (!entry.bCopy) {
      copiedEntries.push_back(entry);
    } else if (CopyIntoGallery(entry, &error)) {
      copied.push_back(entry.record.szFileName);
      copiedEntries.push_back(entry);
    } else {
      errors.push_back(error);
    }
  }
  // From here on entries holds only those whose art file is in place.
  entries = copiedEntries;
  std::vector<std::string> late;
  const auto append = [&](CatalogueContents& contents, std::string*) {
    // Works on a copy, because the report at the end still goes through all entries and skips the
    // late ones.
    std::vector<NewEntry> fresh = entries;
    late = TakeOutCatalogued(contents.records, &fresh);
    for (const NewEntry& entry : fresh) contents.records.push_back(entry.record);
    return true;
  };
  // With no entries left the catalogue is not touched. That counts as success here, and the exit
  // code then depends on errors.
  const bool added = entries.empty() || ChangeCatalogue(append, &error);
  for (const std::string& message : errors) Complain(message);
  if (!added) {
    RemoveCopies(copied);
    if (!error.empty()) Complain(error);
    Complain("nothing added");
    return kExitError;
  }
  std::set<std::string> lateNames;
  for (const std::string& message : late) {
    Complain(message);
    // The name is the part before the first colon, as TakeOutCatalogued writes its messages.
    lateNames.insert(message.substr(0, message.find(':')));
  }
  for (const std::string& name : copied) {
    if (lateNames.count(name) != 0) door::files().Unlink(name.c_str());
  }
  size_t nAdded = 0;
  for (const NewEntry& entry : entries) {
    if (lateNames.count(entry.record.szFileName) != 0) continue;
    ++nAdded;
    Say(std::string("added ") + entry.record.szFileName + ": " + Cp437ToUtf8Text(entry.record.szDescription));
  }
  // One refused file is enough for kExitError, even when others were added: of three files with
  // one refused, two are reported as added.
  if (errors.empty() && late.empty()) return kExitOk;
  if (nAdded == 0) Complain("nothing added");
  return kExitError;
}

}  // namespace cattool
