// CheckForBomb: any bytes as an uploaded art file. The first byte says
// whether the caller is the sysop and how often the sysop keeps the file
// before answering "y"; the keys are queued before, so no wait is unbounded.
#include <cstdlib>

#include "app/mx_comm.h"
#include "app/mx_config.h"
#include "app/testing/mx_reset.h"
#include "door/record/od_control.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::InputReader input(data, size);
  const uint8_t choice = input.Byte();
  const std::string path = fuzz::ScratchDir() + "/UPLOAD.ANS";
  fuzz::WriteFile(path, input.Rest());

  ResetProgramForTest();
  fuzz::DoorDoubles& d = fuzz::StartLocalSession();
  nSysop = choice & 1;
  for (int i = 0; i < (choice >> 1) % 8; ++i) d.keyboard.Type("n");
  d.keyboard.Type("y");
  try {
    const int verdict = CheckForBomb(path.c_str());
    if (verdict != 0 && verdict != 1) std::abort();
  } catch (const fuzz::ExitCalled&) {
    // The session ended while the sysop was asked.
  }
  for (int i = 0; i < 8 && d.line.Pending() > 0; ++i) d.line.Pump();
  fuzz::ReleaseDoorDoubles();
  return 0;
}
