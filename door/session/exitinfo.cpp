// EXITINFO.BBS, the binary record of QuickBBS and RemoteAccess: its form told
// by its size, the caller's fields taken from it, and the changed fields put
// back into the bytes as read.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <limits>

#include "door/drivers/file_system.h"
#include "door/session/dropfile_internal.h"

namespace door::dropfile {

namespace {

constexpr size_t kBasicMin = 452;
constexpr size_t kBasicMax = 476;
constexpr size_t kQbbsMax = 1492;
constexpr size_t kQbbsRead = 644;
constexpr size_t kRa1Size = 1493;
constexpr size_t kRa2Size = 2363;

constexpr uint8_t kAnsiFlag = 8;
constexpr uint8_t kPauseFlag = 4;
constexpr uint8_t kAvatarFlag2 = 2;  // in Attribute2 (RemoteAccess only)
constexpr size_t kNameMax = 35;

// Where the fields this door uses lie in each form.
struct Layout {
  size_t baud = 0;
  size_t name = 241;
  size_t attribute;
  size_t attribute2;  // 0: the form has none
  size_t security;
  size_t elapsed;
  size_t time_limit;
  size_t does_avatar;  // 0: none
  size_t rip_mode;     // 0: none
};

constexpr Layout kOldLayout{0, 241, 360, 0, 373, 387, 435, 0, 0};
constexpr Layout kRa1Layout{0, 241, 360, 392, 373, 387, 435, 0, 0};
constexpr Layout kRa2Layout{0, 241, 675, 676, 691, 721, 1293, 2275, 2276};

const Layout& LayoutOf(uint8_t kind) {
  switch (kind) {
    case kDropExitinfoRa1: return kRa1Layout;
    case kDropExitinfoRa2: return kRa2Layout;
    default: return kOldLayout;
  }
}

uint16_t Word(const std::vector<unsigned char>& b, size_t at) {
  return static_cast<uint16_t>(b[at] | b[at + 1] << 8);
}

void PutWord(std::vector<unsigned char>& b, size_t at, uint16_t value) {
  b[at] = static_cast<unsigned char>(value & 0xFF);
  b[at + 1] = static_cast<unsigned char>(value >> 8);
}

int16_t Integer(const std::vector<unsigned char>& b, size_t at) { return static_cast<int16_t>(Word(b, at)); }

void PutName(std::vector<unsigned char>& b, size_t at, std::string_view name) {
  const size_t n = std::min(name.size(), kNameMax);
  b[at] = static_cast<unsigned char>(n);
  for (size_t i = 0; i < kNameMax; ++i) b[at + 1 + i] = i < n ? static_cast<unsigned char>(name[i]) : 0;
}

void SetBit(std::vector<unsigned char>& b, size_t at, uint8_t bit, bool on) {
  b[at] = static_cast<unsigned char>(on ? (b[at] | bit) : (b[at] & ~bit));
}

}  // namespace

std::optional<ExitInfoForm> ExitInfoFormForSize(uint64_t size) {
  if (size >= kRa2Size) return ExitInfoForm{kDropExitinfoRa2, kRa2Size};
  if (size >= kRa1Size) return ExitInfoForm{kDropExitinfoRa1, kRa1Size};
  if (size > kBasicMax && size <= kQbbsMax) {
    return ExitInfoForm{kDropExitinfoQbbs, std::min<size_t>(static_cast<size_t>(size), kQbbsRead)};
  }
  if (size >= kBasicMin) return ExitInfoForm{kDropExitinfoBasic, static_cast<size_t>(size)};
  return std::nullopt;
}

void ApplyExitInfo(const std::vector<unsigned char>& b, uint8_t kind) {
  const Layout& at = LayoutOf(kind);
  od_control.caller_bps = Word(b, at.baud);
  const size_t name_length = std::min<size_t>(b[at.name], kNameMax);
  CopyText(od_control.caller_name,
           std::string_view(reinterpret_cast<const char*>(&b[at.name + 1]), name_length));
  od_control.caller_security = Word(b, at.security);
  od_control.user_flags = b[at.attribute];
  od_control.caller_ansi = (od_control.user_flags & kAnsiFlag) != 0 ? 1 : 0;
  if (at.attribute2 != 0) od_control.caller_avatar = (b[at.attribute2] & kAvatarFlag2) != 0 ? 1 : 0;
  if (kind == kDropExitinfoRa2) {
    od_control.time_left = CappedMinutes(Word(b, at.time_limit));
    od_control.caller_rip = b[at.rip_mode] != 0 ? 1 : 0;
  }
}

void PatchExitInfo(std::vector<unsigned char>& b, uint8_t kind, const SessionValues& was,
                   const SessionValues& now) {
  const Layout& at = LayoutOf(kind);
  if (now.caller_bps != was.caller_bps) {
    PutWord(b, at.baud, static_cast<uint16_t>(std::min<uint32_t>(now.caller_bps, 0xFFFF)));
  }
  if (now.caller_name != was.caller_name) PutName(b, at.name, now.caller_name);
  if (now.caller_security != was.caller_security) PutWord(b, at.security, now.caller_security);
  // The attribute byte is the caller's stored options; the terminal chosen
  // for this call does not change them.
  if (now.user_flags != was.user_flags) b[at.attribute] = now.user_flags;
  if (at.attribute2 != 0 && now.caller_avatar != was.caller_avatar) {
    SetBit(b, at.attribute2, kAvatarFlag2, now.caller_avatar != 0);
    if (at.does_avatar != 0) b[at.does_avatar] = now.caller_avatar != 0 ? 1 : 0;
  }
  if (at.rip_mode != 0 && now.caller_rip != was.caller_rip) b[at.rip_mode] = now.caller_rip != 0 ? 1 : 0;
  if (now.time_left != was.time_left) {
    // Minutes left, and the minutes used today moved by as much, so that
    // the BBS's allowance minus Elapsed still gives the time left.
    const int left = std::max<int>(now.time_left, 0);
    PutWord(b, at.time_limit, static_cast<uint16_t>(left));
    const int used = Integer(b, at.elapsed) + (was.time_left - now.time_left);
    const int clamped = std::clamp(used, 0, static_cast<int>(std::numeric_limits<int16_t>::max()));
    PutWord(b, at.elapsed, static_cast<uint16_t>(clamped));
  }
}

bool ReadExitInfo(const std::string& dir, ExitInfoRecord& record) {
  for (const std::string name : {"EXITINFO.BBS", "exitinfo.bbs"}) {
    const std::string path = JoinPath(dir, name);
    // A FIFO of that name would hold the start for ever: it counts as no file.
    const int fd = door::OpenPlainFile(door::SystemFiles(), path.c_str());
    if (fd < 0) continue;
    std::FILE* file = fdopen(fd, "rb");
    if (file == nullptr) {
      ::close(fd);
      continue;
    }
    struct stat st {};
    bool read = false;
    if (::fstat(fileno(file), &st) == 0) {
      if (const auto form = ExitInfoFormForSize(static_cast<uint64_t>(st.st_size))) {
        std::vector<unsigned char> bytes(form->read_size);
        if (std::fread(bytes.data(), 1, bytes.size(), file) == bytes.size()) {
          ApplyExitInfo(bytes, form->kind);
          od_control.drop_file_kind = form->kind;
          od_control.user_flags_known = 1;
          record = ExitInfoRecord{path, std::move(bytes), form->kind};
          read = true;
        }
      }
    }
    std::fclose(file);
    // Whenever the file opened, pausing follows the caller's option (6, and
    // so on, when no form was read).
    od_control.page_pausing = (od_control.user_flags & kPauseFlag) != 0 ? 1 : 0;
    return read;
  }
  return false;
}

}  // namespace door::dropfile
