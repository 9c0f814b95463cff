// The sysop's local keyboard, delivering BIOS key codes: scan code in the high
// byte, character in the low byte (0 for keys without one).
#pragma once

#include <cstdint>

namespace door {

// BIOS key codes the kit knows by name.
inline constexpr uint16_t kKeyUp = 0x4800;
inline constexpr uint16_t kKeyDown = 0x5000;
inline constexpr uint16_t kKeyLeft = 0x4B00;
inline constexpr uint16_t kKeyRight = 0x4D00;
inline constexpr uint16_t kKeyF1 = 0x3B00;
inline constexpr uint16_t kKeyF9 = 0x4300;
inline constexpr uint16_t kKeyF10 = 0x4400;
inline constexpr uint16_t kKeyAltC = 0x2E00;
inline constexpr uint16_t kKeyAltD = 0x2000;
inline constexpr uint16_t kKeyAltH = 0x2300;
inline constexpr uint16_t kKeyAltJ = 0x2400;
inline constexpr uint16_t kKeyAltK = 0x2500;
inline constexpr uint16_t kKeyAltL = 0x2600;
inline constexpr uint16_t kKeyAltN = 0x3100;

class Keyboard {
 public:
  virtual ~Keyboard() = default;
  // True when a key can be read now.
  virtual bool KeyWaiting() = 0;
  // The next key code; only call when KeyWaiting().
  virtual uint16_t ReadKey() = 0;
  // Descriptor to poll for input, or -1.
  virtual int PollFd() const { return -1; }
  // Milliseconds (on the kit's clock) by which KeyWaiting() must be asked
  // again even without input (a lone ESC becomes a key after a short delay);
  // -1 when nothing is pending.
  virtual int64_t DeadlineMillis() const { return -1; }
};

// No keyboard at all (no console).
class NoKeyboard final : public Keyboard {
 public:
  bool KeyWaiting() override { return false; }
  uint16_t ReadKey() override { return 0; }
};

}  // namespace door
