// The box on the sysop's screen while a RIP file without a text companion is
// sent: the caller sees nothing of it. It keeps what it covers and puts it
// back, with the cursor, window and attribute, when removed.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "door/drivers/local_screen.h"

namespace door {

class NoticeBox {
 public:
  static constexpr int kTop = 10;
  static constexpr int kBottom = 14;
  static constexpr uint8_t kAttribute = 0x19;
  static constexpr size_t kMaxText = 76;

  NoticeBox() = default;
  NoticeBox(const NoticeBox&) = delete;
  NoticeBox& operator=(const NoticeBox&) = delete;
  ~NoticeBox() { Remove(); }

  // The text for a file name: upper case, ".RIP" added when the name had no
  // extension, and cut to its last 76 characters, the first three "...".
  static std::string TextFor(std::string_view name, bool add_extension);

  // Draws the box with text; false (nothing drawn) without memory for the
  // covered cells.
  bool Show(LocalScreen& screen, std::string_view text);
  // Puts back what the box covered; nothing when it is not shown.
  void Remove();
  bool Shown() const { return screen_ != nullptr; }

 private:
  LocalScreen* screen_ = nullptr;
  Rect area_{};
  std::unique_ptr<uint8_t[]> covered_;
  Rect window_{};
  int row_ = 1, col_ = 1;
  uint8_t attr_ = 0x07;
  bool cursor_visible_ = true;
};

}  // namespace door
