// Render jobs: one child process a piece, a pool of threads waiting on them.
#include "cattool/web/web_jobs.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "cattool/web/web_limits.h"
#include "cattool/web/web_png.h"
#include "door/drivers/file_system.h"
#include "door/drivers/drivers.h"
#include "door/drivers/spawner.h"
#include "door/drivers/whole_io.h"
#include "door/terminal/art_kind.h"

namespace cattool {
namespace {

// Renders pieces by running this same program again with its render command, so a render that
// crashes or overruns its time ends a child process and not the tool. The threads share one list
// and an atomic index; each index is handed out once, so a thread fills in its Piece without a
// lock. For each piece the art file is copied into the site, the child writes image and thumbnail
// to temporary files, and both are installed once their sizes can be read. A failure is recorded
// in the piece's outcome, and the other pieces go on.
constexpr uint64_t kLargestCopy = uint64_t{64} << 20;  // art files offered for download
constexpr size_t kPathSize = 4096;
constexpr int kNoPidfdMillis = 50;  // how often a child is asked whether it ended where no pidfd tells

// This program, to run its render command.
std::string OwnProgram() {
  char path[kPathSize];
  // readlink adds no terminator, so one byte is held back for it.
  const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
  if (length <= 0) return "";
  path[length] = '\0';
  return path;
}

// Expects the end of a render that failed: an exit value of 0 would fall to the default and be
// reported as a libansilove failure.
std::string Why(const door::ChildEnd& end) {
  switch (end.kind) {
    case door::ChildEnd::Kind::kNotStarted:
      return "the render could not be started";
    case door::ChildEnd::Kind::kSignaled:
      return "the render ran out of time or memory";
    case door::ChildEnd::Kind::kExited:
      break;
  }
  switch (end.value) {
    case kRenderCannotRead:
      return "the art file could not be read";
    case kRenderTooLarge:
      return "too large to render (more than " + std::to_string(kMostColumns) + " columns or " +
             std::to_string(kMostRows) + " rows)";
    default:
      return "libansilove could not render it";
  }
}

// Waits for the child, at most kRenderWallMillis; then it is stopped.
door::ChildEnd WaitForRender(door::RunningChild& child) {
  // A fixed point on the steady clock, so neither early wake-ups nor a change of the system time
  // moves the limit.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kRenderWallMillis);
  door::ChildEnd end;
  while (!child.Ended(&end)) {
    // Rounded up: with 0.4 ms left poll waits 1 ms, where rounding down would give 0 and spin
    // until the deadline.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    if (left <= 0) return child.Stop(0);
    const int fd = child.EndFd();
    pollfd wait{fd, POLLIN, 0};
    // The result is not needed, as the loop asks Ended again after any wake-up, a signal included.
    // Without a descriptor poll has nothing to watch and just sleeps: with 120 ms left it sleeps
    // 50, 50 and then 20.
    poll(fd >= 0 ? &wait : nullptr, fd >= 0 ? 1 : 0,
         static_cast<int>(fd >= 0 ? left : std::min<int64_t>(left, kNoPidfdMillis)));
  }
  return end;
}

// What a placeholder says a piece is.
const char* PlaceholderKind(const std::string& name) {
  switch (door::ArtKindOfName(name)) {
    case door::ArtKind::kRip:
      return "RIPscrip graphics";
    case door::ArtKind::kAvatar:
      return "AVATAR graphics";
    default:
      return "no preview";
  }
}

std::vector<std::string> RenderArguments(const Piece& piece, const std::string& program, const std::string& image,
                                         const std::string& thumb) {
  std::vector<std::string> args = {program, "render"};
  if (piece.bPlaceholder) {
    args.push_back("--placeholder=" + piece.name + " - " + PlaceholderKind(piece.name));
  } else {
    const SauceRecord& sauce = piece.sauce;
    if (piece.bHasSauce && sauce.nWidth != 0) args.push_back("--columns=" + std::to_string(sauce.nWidth));
    if (piece.bHasSauce && sauce.bIceColour) args.push_back("--ice");
    // Bits 1 and 2 of the SAUCE flags hold the letter spacing, where 2 means 9 pixels. Flags of 5
    // give (5 >> 1) & 3 = 2 and set the option; flags of 3 give 1 and do not.
    if (piece.bHasSauce && ((sauce.nFlags >> 1) & 3) == 2) args.push_back("--nine-pixel");
    if (piece.bHasSauce) args.push_back("--length=" + std::to_string(sauce.lDataSize));
    // Ends the options, so that an art file whose name starts with "-" is still taken as a file.
    args.push_back("--");
    args.push_back(piece.name);
  }
  args.push_back(image);
  args.push_back(thumb);
  return args;
}

bool ReadSizeOf(const std::string& path, PngSize* size) {
  // A PNG's first 24 bytes reach exactly to the end of the height: signature 8, chunk length 4,
  // chunk type 4, width 4, height 4.
  uint8_t header[24];
  const int fd = door::files().Open(path.c_str(), O_RDONLY | O_CLOEXEC, 0);
  if (fd < 0) return false;
  const bool read = door::ReadFullyAt(fd, header, sizeof header, 0);
  door::files().Close(fd);
  return read && ReadPngSize(header, sizeof header, size);
}

RenderOutcome Render(const Piece& piece, const SiteDirectory& site, const std::string& program) {
  RenderOutcome outcome;
  const std::string image = site.MakeTemporary(ImagePath(piece.name));
  const std::string thumb = site.MakeTemporary(ThumbnailPath(piece.name));
  if (image.empty() || thumb.empty() || program.empty()) {
    outcome.problem = program.empty() ? "the render program is not found" : "no temporary file in the site";
  } else {
    const std::vector<std::string> args = RenderArguments(piece, program, image, thumb);
    std::vector<char*> argv;
    // The pointers lead into the strings of args, which must stay alive and unchanged until the
    // child is started.
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    door::ChildStdio stdio;
    stdio.in = stdio.out = stdio.err = door::kChildNull;
    std::unique_ptr<door::RunningChild> child = door::spawner().Start(program.c_str(), argv.data(), nullptr, stdio);
    const door::ChildEnd end = WaitForRender(*child);
    PngSize full, small;
    // The order matters: both sizes are read before either file is installed, so an unreadable
    // thumbnail does not put a new image in place.
    if (end.kind == door::ChildEnd::Kind::kExited && end.value == 0 && ReadSizeOf(image, &full) &&
        ReadSizeOf(thumb, &small) && site.Install(image, ImagePath(piece.name)) &&
        site.Install(thumb, ThumbnailPath(piece.name))) {
      return RenderOutcome{true, full.width, full.height, small.width, small.height, ""};
    }
    outcome.problem = end.kind == door::ChildEnd::Kind::kExited && end.value == 0 ? "the render could not be kept"
                                                                                  : Why(end);
  }
  for (const std::string& left : {image, thumb}) {
    if (!left.empty()) door::files().Unlink(left.c_str());
  }
  // Also takes back an image that was installed before its thumbnail failed, and pictures from an
  // earlier run, so a failed piece keeps neither.
  site.Remove(ImagePath(piece.name));
  site.Remove(ThumbnailPath(piece.name));
  return outcome;
}

void Work(const std::vector<Piece*>& pieces, const SiteDirectory& site, const std::string& program,
          std::atomic<size_t>* next) {
  // Each thread steps past the end once before it stops: 10 pieces and 4 threads leave the index
  // at 14.
  for (size_t i; (i = next->fetch_add(1)) < pieces.size();) {
    Piece& piece = *pieces[i];
    std::string error;
    piece.bCopied = site.CopyIn(piece.name, ArtCopyPath(piece.name), kLargestCopy, &error);
    // A failed copy does not keep the piece from being rendered; only the download is withdrawn.
    if (!piece.bCopied) site.Remove(ArtCopyPath(piece.name));
    piece.render = Render(piece, site, program);
  }
}

}  // namespace

int JobsToUse(int64_t given) {
  if (given > 0) return static_cast<int>(given);
  const unsigned cores = std::thread::hardware_concurrency();
  // hardware_concurrency may return 0 when the number is not known; the clamp makes that 1. The
  // upper bound applies only to this default, not to a number given.
  return static_cast<int>(std::clamp<unsigned>(cores, 1, kMostDefaultJobs));
}

void RenderPieces(const std::vector<Piece*>& pieces, const SiteDirectory& site, int jobs) {
  const std::string program = OwnProgram();
  std::atomic<size_t> next{0};
  std::vector<std::thread> threads;
  // Never more workers than pieces: 8 jobs for 3 pieces give 3. The calling thread is one of them,
  // so the loop starts at 1 and adds 2. With no pieces no thread is started and Work returns at
  // once.
  const size_t count = std::min<size_t>(static_cast<size_t>(std::max(jobs, 1)), pieces.size());
  // std::thread copies its arguments, so cref passes the originals; they outlive the threads
  // because all are joined below.
  for (size_t i = 1; i < count; ++i) threads.emplace_back(Work, std::cref(pieces), std::cref(site), std::cref(program), &next);
  Work(pieces, site, program, &next);
  for (std::thread& thread : threads) thread.join();
}

}  // namespace cattool
