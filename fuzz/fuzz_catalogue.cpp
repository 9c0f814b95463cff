// The catalogue loader: any bytes as Murantix.dat, loaded into the list, then
// the list brought in line with the same records in another order (as after
// another node's rewrite), and the duplicate scan.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/mx_config.h"
#include "app/mx_datfile.h"
#include "app/mx_list.h"
#include "door/session/kernel.h"
#include "fuzz/fuzz_support.h"
#include "door/testing/reset_door.h"
#include "app/testing/mx_reset.h"

namespace {

void CheckEntry(const DescriptionEntry* e) {
  const DescriptionRecord r = EntryRecord(e);
  if (strnlen(r.szFileName, sizeof r.szFileName) >= sizeof r.szFileName) std::abort();
  if (strnlen(r.szUploader, sizeof r.szUploader) >= sizeof r.szUploader) std::abort();
  if (strnlen(r.szDescription, sizeof r.szDescription) >= sizeof r.szDescription) std::abort();
}

// Walks the list both ways; returns its length.
size_t CheckList(DescriptionEntry** keep) {
  size_t count = 0;
  bool keep_found = keep == nullptr || *keep == nullptr;
  const DescriptionEntry* prev = nullptr;
  for (DescriptionEntry* e = FirstListEntry; e != nullptr; e = NextListEntry(e)) {
    if (PreviousListEntry(e) != prev) std::abort();
    CheckEntry(e);
    if (keep != nullptr && e == *keep) keep_found = true;
    prev = e;
    ++count;
  }
  if (prev != LastListEntry || !keep_found) std::abort();
  return count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  door::ResetDoorForTest();
  ResetProgramForTest();
  fuzz::InputReader input(data, size);
  const uint8_t keep_index = input.Byte();
  const std::string_view bytes = input.Rest();
  const std::string& dir = fuzz::ScratchDir();
  std::snprintf(szAnsiBaseDir, sizeof szAnsiBaseDir, "%s/", dir.c_str());
  std::snprintf(szAnsiDatFile, sizeof szAnsiDatFile, "%sMurantix.dat", szAnsiBaseDir);
  fuzz::WriteFile(szAnsiDatFile, bytes);

  ReadDescriptions();
  const size_t records = bytes.size() / kRecordSize;
  if (CheckList(nullptr) != records) std::abort();

  // The same records back to front, the first one twice.
  std::vector<uint8_t> changed;
  for (size_t i = records; i-- > 0;) {
    const auto* at = reinterpret_cast<const uint8_t*>(bytes.data()) + i * kRecordSize;
    changed.insert(changed.end(), at, at + kRecordSize);
  }
  if (records > 0) changed.insert(changed.end(), bytes.begin(), bytes.begin() + kRecordSize);
  DescriptionEntry* keep = FirstListEntry;
  for (uint8_t i = 0; i < keep_index && keep != nullptr && NextListEntry(keep) != nullptr; ++i) keep = NextListEntry(keep);
  SyncListWithRecords(changed.data(), changed.size() / kRecordSize, &keep);
  if (CheckList(&keep) != changed.size() / kRecordSize) std::abort();

  // The duplicate scan finds a stored name (a damaged field without its NUL
  // is cut on reading and so names no file the scan could be asked about).
  const auto* first_record = reinterpret_cast<const uint8_t*>(bytes.data());
  if (records > 0 && std::memchr(first_record + kOffsetFileName, 0, kFileNameField) != nullptr) {
    DescriptionRecord first{};
    DecodeRecord(first_record, first);
    if (CatalogueHasFileName(first.szFileName) != 1) std::abort();
  }
  ResetListForTest();
  return 0;
}
