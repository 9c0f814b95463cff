#include "door/drivers/process.h"

#include <cstdlib>

namespace door {

void SystemProcess::Exit(int code) { std::exit(code); }

void SystemProcess::AtExit(void (*fn)()) { std::atexit(fn); }

}  // namespace door
