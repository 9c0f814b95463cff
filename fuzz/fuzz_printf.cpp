// od_printf's colour codes and od_colour_config: any text printed in a
// session with the drivers replaced by doubles, as an argument (where it must
// change no colour) and as a format with its per cent signs doubled (where
// its codes count). The first bytes pick the colour quote, the attribute
// prefix and the caller's terminal.
#include <cstdlib>
#include <string>

#include "door/record/od_control.h"
#include "door/terminal/od_terminal.h"
#include "fuzz/fuzz_support.h"

namespace {

constexpr char kQuotes[] = {'`', '\0', '\'', '"', '{', ' '};
constexpr char kPrefixes[] = {'@', '\0', '`', '^', 0x16, ' '};

void Drain(fuzz::DoorDoubles& d) {
  for (int i = 0; i < 8 && d.line.Pending() > 0; ++i) d.line.Pump();
  d.line.TakeSent();
}

// The text as a format that converts nothing: every '%' written as "%%".
std::string AsFormat(const std::string& text) {
  std::string format;
  for (char c : text) {
    if (c == '%') format += '%';
    format += c;
  }
  return format;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::InputReader input(data, size);
  const uint8_t choice = input.Byte();
  const uint8_t terminal = input.Byte();
  const std::string text(input.Rest());

  fuzz::DoorDoubles& d = fuzz::StartLocalSession();
  od_control.caller_bps = (terminal & 1) != 0 ? 38400 : 0;
  od_control.caller_ansi = (terminal & 2) != 0 ? 1 : 0;
  od_control.caller_avatar = (terminal & 4) != 0 ? 1 : 0;
  od_control.colour_quote = kQuotes[(choice & 0x0F) % std::size(kQuotes)];
  od_control.attribute_prefix = kPrefixes[(choice >> 4) % std::size(kPrefixes)];
  try {
    od_colour_config(text.c_str());
    const int before = od_control.current_attribute;
    od_printf("%s", text.c_str());
    od_printf("<%s>%d", text.c_str(), static_cast<int>(text.size()));
    if (od_control.current_attribute != before) std::abort();  // an argument set a colour
    const std::string format = AsFormat(text);
    od_printf(format.c_str(), 0);  // the argument is never taken; it keeps the format warning quiet
  } catch (const fuzz::ExitCalled&) {
    // The session ended (time or carrier): nothing more to print.
  }
  Drain(d);
  fuzz::ReleaseDoorDoubles();
  return 0;
}
