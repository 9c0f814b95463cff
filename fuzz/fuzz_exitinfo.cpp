// EXITINFO.BBS: any bytes as the file (its size tells the form), read as the
// door reads it at start and patched as at exit. The first byte says which
// values the session changed.
#include <cstdlib>
#include <cstring>

#include "door/record/od_control.h"
#include "door/session/dropfile_internal.h"
#include "door/session/kernel.h"
#include "door/testing/reset_door.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  door::ResetDoorForTest();
  fuzz::InputReader input(data, size);
  const uint8_t how = input.Byte();
  const std::string& dir = fuzz::ScratchDir();
  fuzz::WriteFile(dir + "/EXITINFO.BBS", input.Rest());

  door::dropfile::ExitInfoRecord record;
  const bool read = door::dropfile::ReadExitInfo(dir, record);
  if (strnlen(od_control.caller_name, sizeof od_control.caller_name) >= sizeof od_control.caller_name) std::abort();
  if (!read) return 0;
  const auto form = door::dropfile::ExitInfoFormForSize(input.Rest().size());
  if (!form || form->read_size != record.bytes.size() || form->kind != record.kind) std::abort();

  const door::dropfile::SessionValues was = door::dropfile::CurrentValues();
  door::dropfile::SessionValues now = was;
  if (how & 0x01) now.caller_bps = 115200;
  if (how & 0x02) now.caller_name = std::string(40, 'N');
  if (how & 0x04) now.caller_security ^= 0xFFFF;
  if (how & 0x08) now.user_flags ^= 0xFF;
  if (how & 0x10) now.caller_avatar ^= 1;
  if (how & 0x20) now.caller_rip ^= 1;
  if (how & 0x40) now.time_left = static_cast<int16_t>(was.time_left - 32767);
  if (how & 0x80) now.time_left = static_cast<int16_t>(was.time_left + 32767);
  std::vector<unsigned char> bytes = record.bytes;
  door::dropfile::PatchExitInfo(bytes, record.kind, was, now);
  if (bytes.size() != record.bytes.size()) std::abort();
  // Patching with nothing changed leaves the record as read.
  std::vector<unsigned char> same = record.bytes;
  door::dropfile::PatchExitInfo(same, record.kind, was, was);
  if (same != record.bytes) std::abort();
  return 0;
}
