// Reading an import file, writing an export, and the tool's messages.
#include "cattool/cat_io.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "door/drivers/whole_io.h"

namespace cattool {
namespace {

// Moves whole texts between files and strings and prints the tool's messages. ReadInput gathers
// chunks up to a size limit, and WriteOutput hands the text to door::WriteFully. Say is built on
// WriteOutput with an empty path, while Complain uses standard error, so complaints do not mix
// with exported data.
constexpr size_t kChunk = 65536;

}  // namespace

bool ReadInput(const std::string& path, std::string* text, std::string* error) {
  const bool standardInput = path == "-";
  const int fd = standardInput ? STDIN_FILENO : open(path.c_str(), O_RDONLY | O_CLOEXEC);
  const std::string shown = standardInput ? "standard input" : path;
  if (fd < 0) {
    *error = "cannot open " + shown + ": " + std::strerror(errno);
    return false;
  }
  text->clear();
  char chunk[kChunk];
  bool ok = true;
  for (;;) {
    const ssize_t got = read(fd, chunk, sizeof chunk);
    // A signal interrupted the read before any data came; nothing is lost by trying again.
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      *error = "cannot read " + shown + ": " + std::strerror(errno);
      ok = false;
      break;
    }
    if (got == 0) break;
    // Checked before appending, so text never grows past the limit; input of exactly kLargestInput
    // bytes is accepted.
    if (text->size() + static_cast<size_t>(got) > kLargestInput) {
      *error = shown + " is larger than " + std::to_string(kLargestInput >> 20) + " MiB";
      ok = false;
      break;
    }
    text->append(chunk, static_cast<size_t>(got));
  }
  // Standard input was not opened here, so it stays open.
  if (!standardInput) close(fd);
  return ok;
}

bool WriteOutput(const std::string& path, const std::string& text, std::string* error) {
  if (path.empty()) {
    if (!door::WriteFully(STDOUT_FILENO, text.data(), text.size())) {
      *error = std::string("cannot write standard output: ") + std::strerror(errno);
      return false;
    }
    return true;
  }
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) {
    *error = "cannot create " + path + ": " + std::strerror(errno);
    return false;
  }
  const bool written = door::WriteFully(fd, text.data(), text.size());
  // close may overwrite errno, so the reason for a failed write is kept first.
  const int saved = errno;
  // close stands first in the test so that it runs even after a failed write. It can itself report
  // a write error, and then errno is the one to show.
  if (close(fd) != 0 || !written) {
    *error = "cannot write " + path + ": " + std::strerror(written ? errno : saved);
    return false;
  }
  return true;
}

void Complain(const std::string& message) { std::fprintf(stderr, "murantix-catalogue: %s\n", message.c_str()); }

}  // namespace cattool

namespace cattool {
void Say(const std::string& line) {
  std::string error;
  if (!WriteOutput("", line + "\n", &error)) {
    // Nowhere left to tell it.
  }
}
}  // namespace cattool
