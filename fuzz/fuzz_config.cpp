// The configuration reader: any bytes as Murantix.cfg.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/mx_config.h"
#include "app/testing/mx_reset.h"
#include "door/record/od_control.h"
#include "door/session/kernel.h"
#include "door/testing/reset_door.h"
#include "fuzz/fuzz_support.h"

namespace {

void CheckText(const char* text, size_t size) {
  if (strnlen(text, size) >= size) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  door::ResetDoorForTest();
  ResetProgramForTest();
  fuzz::InputReader input(data, size);
  const uint8_t mode = input.Byte();
  od_control.caller_security = static_cast<uint16_t>(mode * 257);
  od_control.local_login = mode & 1;
  const std::string_view text = input.Rest();

  // fmemopen refuses an empty buffer; an empty file reads as no lines.
  char none = '\0';
  std::FILE* file = text.empty() ? fmemopen(&none, 1, "r")
                                 : fmemopen(const_cast<char*>(text.data()), text.size(), "r");
  if (file == nullptr) std::abort();
  if (text.empty()) std::fgetc(file);
  ParseConfiguration(file);
  std::fclose(file);

  CheckText(szAnsiDir, sizeof szAnsiDir);
  CheckText(szAnsiBaseDir, sizeof szAnsiBaseDir);
  CheckText(szAnsiDatFile, sizeof szAnsiDatFile);
  if (nNumberArchivers < 0 || nNumberArchivers > kMaxTableRows) std::abort();
  if (nNumberProtocols < 0 || nNumberProtocols > kMaxTableRows) std::abort();
  for (int i = 0; i < kMaxTableRows; ++i) {
    CheckText(szArchiveID[i], sizeof szArchiveID[i]);
    CheckText(szArchivePath[i], sizeof szArchivePath[i]);
    CheckText(szProtocolID[i], sizeof szProtocolID[i]);
    CheckText(szProtocolPath[i], sizeof szProtocolPath[i]);
  }
  // The catalogue name always ends in the file's name: a cut one would name
  // another file.
  const size_t dat_length = std::strlen(szAnsiDatFile);
  if (dat_length < 12 || std::strcmp(szAnsiDatFile + dat_length - 12, "Murantix.dat") != 0) std::abort();
  return 0;
}
