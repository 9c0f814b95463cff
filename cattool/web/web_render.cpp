// render: one piece to a full-size PNG through libansilove (code page 437
// font, iCE colours and width as asked) and its thumbnail, or a placeholder
// image with a line of text. The web command runs it as a child process per
// piece; it sets its own memory and processor bounds first.
#include <ansilove.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

#include "cattool/cat_commands.h"
#include "cattool/cat_io.h"
#include "cattool/web/web_limits.h"
#include "cattool/web/web_png.h"
#include "door/drivers/file_system.h"
#include "door/drivers/whole_io.h"

namespace cattool {
namespace {

constexpr int kPlaceholderColumns = 40;
constexpr size_t kPlaceholderText = kPlaceholderColumns - 4;

// The sanitizers reserve terabytes of address space up front, so a limit on
// it would stop them at start.
constexpr bool kAddressSpaceLimited =
#if defined(__SANITIZE_ADDRESS__)
    false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    false;
#else
    true;
#endif
#else
    true;
#endif

void LimitResources() {
  if (kAddressSpaceLimited) {
    const rlimit memory{kRenderMemory, kRenderMemory};
    setrlimit(RLIMIT_AS, &memory);
  }
  const rlimit cpu{kRenderCpuSeconds, kRenderCpuSeconds + 1};
  setrlimit(RLIMIT_CPU, &cpu);
}

// The first length bytes of the art (all of it when length is negative),
// at most kLargestRenderedArt.
bool ReadArt(const std::string& path, int64_t length, std::vector<uint8_t>* art) {
  door::OwnedFile file(door::OpenPlainFile(door::files(), path.c_str()));
  struct stat status {};
  if (file.get() < 0 || fstat(file.get(), &status) != 0) return false;
  uint64_t wanted = static_cast<uint64_t>(status.st_size);
  if (length >= 0) wanted = std::min(wanted, static_cast<uint64_t>(length));
  art->resize(static_cast<size_t>(std::min<uint64_t>(wanted, kLargestRenderedArt)));
  return art->empty() || door::ReadFullyAt(file.get(), art->data(), art->size(), 0);
}

// A box of bright white on blue holding text, as ANSI for libansilove.
std::vector<uint8_t> PlaceholderArt(const std::string& given) {
  std::string text = given.substr(0, kPlaceholderText);
  for (char& c : text) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
  }
  const size_t inner = kPlaceholderColumns - 2;
  const size_t left = (inner - text.size()) / 2;
  std::string art = "\x1b[0;1;37;44m";
  const auto line = [&art](char edge, char fill, char end, const std::string& middle, size_t at) {
    std::string row(kPlaceholderColumns - 2, fill);
    row.replace(at, middle.size(), middle);
    art += edge + row + end;  // a full row wraps to the next by itself
  };
  line('\xC9', '\xCD', '\xBB', "", 0);
  line('\xBA', ' ', '\xBA', "", 0);
  line('\xBA', ' ', '\xBA', text, left);
  line('\xBA', ' ', '\xBA', "", 0);
  line('\xC8', '\xCD', '\xBC', "", 0);
  art += "\x1b[0m";
  return std::vector<uint8_t>(art.begin(), art.end());
}

// libansilove's context over art held here; the library frees only its PNG.
class Render {
 public:
  Render() { ansilove_init(&context_, &options_); }
  ~Render() {
    context_.buffer = nullptr;
    context_.maplen = 0;
    ansilove_clean(&context_);
  }
  Render(const Render&) = delete;
  Render& operator=(const Render&) = delete;

  bool Run(std::vector<uint8_t>& art, int columns, bool ice, bool ninePixel, std::vector<uint8_t>* png,
           std::string* error) {
    options_.font = ANSILOVE_FONT_CP437;
    options_.bits = ninePixel ? 9 : 8;
    options_.icecolors = ice;
    options_.columns = static_cast<int16_t>(columns);
    static uint8_t blank = ' ';  // libansilove takes no empty art
    context_.buffer = art.empty() ? &blank : art.data();
    context_.length = art.empty() ? 1 : art.size();
    context_.maplen = 0;
    if (ansilove_ansi(&context_, &options_) != 0 || context_.png.buffer == nullptr || context_.png.length <= 0) {
      *error = std::string("libansilove: ") + ansilove_error(&context_);
      return false;
    }
    png->assign(context_.png.buffer, context_.png.buffer + context_.png.length);
    return true;
  }

 private:
  ansilove_ctx context_{};
  ansilove_options options_{};
};

bool WriteImage(const std::string& path, const std::vector<uint8_t>& png) {
  door::OwnedFile file(door::files().Open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644));
  return file.get() >= 0 && door::WriteFully(file.get(), png.data(), png.size());
}

int RenderToFiles(std::vector<uint8_t>& art, const ToolOptions& options, const std::string& image,
                  const std::string& thumb) {
  std::string error;
  std::vector<uint8_t> png;
  const int columns = options.bHasPlaceholder ? kPlaceholderColumns : static_cast<int>(options.nColumns);
  if (!Render().Run(art, columns, options.bIceColours, options.bNinePixel, &png, &error)) {
    Complain(error);
    return kRenderFailed;
  }
  PngSize size;
  if (!ReadPngSize(png.data(), png.size(), &size) || size.height > kMostRows * kCellHeight) {
    Complain("the render is taller than " + std::to_string(kMostRows) + " rows");
    return kRenderTooLarge;
  }
  std::vector<uint8_t> thumbnail;
  if (!MakeThumbnail(png, &thumbnail, &error)) {
    Complain(error);
    return kRenderFailed;
  }
  if (!WriteImage(image, png) || !WriteImage(thumb, thumbnail)) {
    Complain("cannot write " + image + " or " + thumb);
    return kRenderCannotRead;
  }
  return kExitOk;
}

}  // namespace

int RunRender(const ToolOptions& options) {
  LimitResources();
  if (options.nColumns > kMostColumns) {
    Complain("wider than " + std::to_string(kMostColumns) + " columns");
    return kRenderTooLarge;
  }
  const std::vector<std::string>& args = options.args;
  std::vector<uint8_t> art;
  if (options.bHasPlaceholder) {
    art = PlaceholderArt(options.placeholder);
    return RenderToFiles(art, options, args[0], args[1]);
  }
  if (!ReadArt(args[0], options.nLength, &art)) {
    Complain("cannot read " + args[0]);
    return kRenderCannotRead;
  }
  return RenderToFiles(art, options, args[1], args[2]);
}

}  // namespace cattool
