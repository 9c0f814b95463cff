// Placeholder factories until the real lines are written.
#include "door/drivers/line.h"

namespace door {

// Three of the four factories report failure through r, which must not be null, and return a null
// line, while the stdio one ignores its arguments and returns a NullLine.
std::unique_ptr<Line> MakeStdioLine(int, int) { return std::make_unique<NullLine>(); }
std::unique_ptr<Line> MakeSocketLine(int, LineOpenResult* r) {
  *r = LineOpenResult::kNotATerminal;
  return nullptr;
}
std::unique_ptr<Line> MakeTcpLine(std::string_view, LineOpenResult* r) {
  *r = LineOpenResult::kNoDevice;
  return nullptr;
}
std::unique_ptr<Line> MakeTtyLine(const char*, uint32_t, LineOpenResult* r) {
  *r = LineOpenResult::kNoDevice;
  return nullptr;
}

}  // namespace door
