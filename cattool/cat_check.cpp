// check: what in the catalogue does not match the gallery: art files missing
// or of another size, names listed twice or not fitting the 8.3 field,
// texts the door would not show as they are, and art files with the same
// content under two names.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "app/mx_comm.h"
#include "app/mx_config.h"
#include "cattool/cat_commands.h"
#include "cattool/cat_io.h"
#include "cattool/cat_rows.h"
#include "cattool/cat_store.h"
#include "cattool/cat_text.h"
#include "door/drivers/whole_io.h"

namespace cattool {
namespace {

constexpr size_t kCompareChunk = 65536;

struct ArtFile {
  std::string name;
  off_t size;
};

// The label of a record in messages.
std::string Label(const DescriptionRecord& record, size_t index) {
  if (record.szFileName[0] == '\0') return "record " + std::to_string(index + 1);
  return Cp437ToUtf8Text(record.szFileName);
}

bool SameContent(const std::string& a, const std::string& b) {
  const int first = OpenRegularFile(a.c_str());
  const int second = OpenRegularFile(b.c_str());
  bool same = first >= 0 && second >= 0;
  std::vector<char> one(kCompareChunk), two(kCompareChunk);
  while (same) {
    const ssize_t got = door::ReadUpTo(first, one.data(), one.size());
    const ssize_t other = door::ReadUpTo(second, two.data(), two.size());
    if (got < 0 || got != other || std::memcmp(one.data(), two.data(), static_cast<size_t>(got)) != 0) same = false;
    if (got <= 0) break;
  }
  if (first >= 0) close(first);
  if (second >= 0) close(second);
  return same;
}

// FNV-1a over the file's bytes; 0 when it cannot be read.
uint64_t ContentHash(const std::string& name) {
  const int fd = OpenRegularFile(name.c_str());
  if (fd < 0) return 0;
  uint64_t hash = 14695981039346656037ull;
  std::vector<char> chunk(kCompareChunk);
  for (ssize_t got; (got = door::ReadUpTo(fd, chunk.data(), chunk.size())) > 0;) {
    for (ssize_t i = 0; i < got; ++i) hash = (hash ^ static_cast<unsigned char>(chunk[static_cast<size_t>(i)])) * 1099511628211ull;
  }
  close(fd);
  return hash;
}

// Only files of one size are read, and each of them once; a matching hash
// is confirmed byte for byte.
void CheckSameContent(const std::vector<ArtFile>& files, std::vector<std::string>* problems) {
  std::map<off_t, std::vector<const ArtFile*>> bySize;
  for (const ArtFile& file : files) bySize[file.size].push_back(&file);
  for (const auto& [size, group] : bySize) {
    if (group.size() < 2) continue;
    std::map<uint64_t, const ArtFile*> firstByHash;
    for (const ArtFile* file : group) {
      const auto [first, added] = firstByHash.emplace(ContentHash(file->name), file);
      if (!added && SameContent(first->second->name, file->name)) {
        problems->push_back(file->name + ": the same content as " + first->second->name);
      }
    }
  }
}

// The art file of one record; true when it is there to compare.
bool CheckArtFile(const DescriptionRecord& record, const std::string& label, std::vector<std::string>* problems) {
  std::string reason;
  if (!CheckFileName(record.szFileName, &reason)) return false;  // reported with the record's texts
  struct stat status {};
  if (lstat(record.szFileName, &status) != 0) {
    problems->push_back(label + ": art file missing" + (errno == ENOENT ? "" : std::string(" (") + std::strerror(errno) + ")"));
    return false;
  }
  if (!S_ISREG(status.st_mode)) {
    problems->push_back(label + ": the art file is not a plain file");
    return false;
  }
  if (status.st_size != record.lSize) {
    problems->push_back(label + ": size " + std::to_string(record.lSize) + " in the catalogue, " +
                        std::to_string(status.st_size) + " on disk");
  }
  return true;
}

std::vector<std::string> FindProblems(const CatalogueContents& contents) {
  std::vector<std::string> problems;
  if (contents.nTrailingBytes != 0) {
    problems.push_back(std::string(szAnsiDatFile) + ": ends in a partial record of " +
                       std::to_string(contents.nTrailingBytes) + " bytes, which the door leaves out");
  }
  std::map<std::string, size_t> times;
  std::vector<ArtFile> files;
  for (size_t i = 0; i < contents.records.size(); ++i) {
    const DescriptionRecord& record = contents.records[i];
    const std::string label = Label(record, i);
    for (const std::string& problem : RecordProblems(record)) problems.push_back(label + ": " + problem);
    if (++times[record.szFileName] != 1) continue;
    if (CheckArtFile(record, label, &problems)) {
      struct stat status {};
      if (lstat(record.szFileName, &status) == 0) files.push_back({record.szFileName, status.st_size});
    }
  }
  for (const auto& [name, count] : times) {
    if (count > 1) problems.push_back(Cp437ToUtf8Text(name) + ": listed " + std::to_string(count) + " times");
  }
  CheckSameContent(files, &problems);
  return problems;
}

}  // namespace

int RunCheck(const ToolOptions&) {
  CatalogueContents contents;
  if (!ReadExistingCatalogue(&contents)) return kExitError;
  const std::vector<std::string> problems = FindProblems(contents);
  for (const std::string& problem : problems) Say(problem);
  const size_t count = contents.records.size();
  if (problems.empty()) {
    Say(std::to_string(count) + (count == 1 ? " entry" : " entries") + ", no problems found");
    return kExitOk;
  }
  Say(std::to_string(problems.size()) + (problems.size() == 1 ? " problem" : " problems") + " in " +
      std::to_string(count) + (count == 1 ? " entry" : " entries"));
  return kExitProblems;
}

}  // namespace cattool
