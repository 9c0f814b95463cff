// Shared pieces of the fuzz harnesses: the door's drivers replaced by the
// doubles of door/testing (a process whose exit throws back into the
// harness), a private scratch directory, and small helpers to cut an input
// into parts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "door/testing/door_doubles.h"

namespace fuzz {

using door::DoorDoubles;
using door::ExitCalled;

// Puts the door kit back as at program load and installs fresh doubles.
DoorDoubles& InstallDoorDoubles();
// InstallDoorDoubles, then a local session started with od_init.
DoorDoubles& StartLocalSession();
// Ends the door's use of the doubles (call before the next input).
void ReleaseDoorDoubles();

// A directory of this process's own, made once and removed at exit.
const std::string& ScratchDir();
// Writes bytes to path (replacing it); aborts when that fails.
void WriteFile(const std::string& path, std::string_view bytes);

// Reads an input front to back: single bytes for choices, the rest as data.
class InputReader {
 public:
  InputReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  // The next byte, or 0 when the input is used up.
  uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
  // Everything not read yet.
  std::string_view Rest() const {
    return {reinterpret_cast<const char*>(data_ + at_), size_ - at_};
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

}  // namespace fuzz
