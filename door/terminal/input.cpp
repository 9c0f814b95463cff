// Keys from the caller and the sysop, through the one key buffer.
#include <cctype>

#include "door/drivers/drivers.h"
#include "door/terminal/caller_keys.h"
#include "door/terminal/key_queue.h"
#include "door/terminal/od_terminal.h"
#include "door/terminal/supervisor_link.h"
#include "door/terminal/whole_keys.h"

namespace {
constexpr int kCarriageReturn = 13;
constexpr int kBackspace = 8;
constexpr int kDelete = 127;
}  // namespace

int od_get_key(bool wait) {
  door::EnsureStarted();
  for (;;) {
    door::Supervise();
    uint8_t key = 0;
    bool local = false;
    if (door::key_queue().Pop(&key, &local)) {
      od_control.last_key_local = local ? 1 : 0;
      return key;
    }
    // A 0 can also be a real key, the first half of a local extended key, so it does not prove the
    // queue was empty.
    if (!wait) return 0;
    door::WaitForInput();
  }
}

char od_get_answer(const char* allowed) {
  door::EnsureStarted();
  // With nothing allowed no key could ever end the wait.
  if (allowed == nullptr || allowed[0] == '\0') return '\0';
  for (;;) {
    // A cursor or function key is one key and answers nothing.
    const door::Key pressed = door::GetKey();
    if (pressed.Extended()) continue;
    const int key = std::tolower(pressed.character);
    for (const char* a = allowed; *a != '\0'; ++a) {
      if (std::tolower(static_cast<unsigned char>(*a)) == key) return *a;
    }
  }
}

void od_input_str(char* buffer, int max_length, unsigned char min_char, unsigned char max_char) {
  door::EnsureStarted();
  if (buffer == nullptr) {
    od_control.last_error = kErrParameter;
    return;
  }
  int count = 0;
  for (;;) {
    // Only what was typed as text is stored: cursor and function keys (whole
    // extended keys from either side) are ignored.
    const door::Key pressed = door::GetKey();
    if (pressed.Extended()) continue;
    const int key = pressed.character;
    if (key == kCarriageReturn) {
      buffer[count] = '\0';
      od_disp_str("\n\r");
      return;
    }
    if ((key == kBackspace || key == kDelete) && count > 0) {
      od_disp_str("\b \b");
      --count;
    } else if (key == kDelete) {
      continue;  // the Backspace key of most terminals: never text
    } else if (key >= min_char && key <= max_char && count < max_length) {
      const char echo[2] = {static_cast<char>(key), '\0'};
      od_disp_str(echo);
      buffer[count++] = static_cast<char>(key);
    }
  }
}

void od_clear_keybuffer() {
  door::EnsureStarted();
  door::key_queue().Clear();
  // What the caller typed ahead may still wait on the line itself.
  if (od_control.caller_bps != 0 && door::drivers().line != nullptr) door::line().DiscardWaitingInput();
  door::ResetCallerKeys();
  door::Supervise();
}
