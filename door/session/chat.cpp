// The sysop chat: both sides type, each in its own colour, with words that
// would run past column 75 carried over to the next line.
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

#include "door/drivers/drivers.h"
#include "door/session/kernel.h"
#include "door/session/od_session.h"
#include "door/session/supervisor_state.h"
#include "door/terminal/display.h"
#include "door/terminal/key_queue.h"
#include "door/terminal/od_terminal.h"
#include "door/terminal/whole_keys.h"

namespace door {
namespace {

constexpr size_t kWorkBufferSize = 160;
constexpr uint8_t kSysopColour = 0x0C;   // bright red on black
constexpr uint8_t kCallerColour = 0x0F;  // bright white on black
constexpr int kLongestWord = 70;
constexpr int kBreakColumn = 75;
constexpr int kBackspace = 8;
constexpr int kDelete = 127;
constexpr int kEnter = 13;

// The line being typed: its column count and its last word (in the work buffer).
struct ChatLine {
  char* word;
  int word_length = 0;
  int column = 0;
};

// Ends the line; a word of 1 to 69 characters moves down with it.
void BreakLine(ChatLine* chat) {
  const int w = chat->word_length;
  if (w < 1 || w >= kLongestWord) {
    od_disp("\n\r", 2, true);
    chat->column = 0;
    chat->word_length = 0;
    return;
  }
  std::array<char, 3 * kLongestWord + 2> out;
  size_t n = 0;
  for (int i = 0; i < w; ++i) out[n++] = '\b';
  for (int i = 0; i < w; ++i) out[n++] = ' ';
  out[n++] = '\n';
  out[n++] = '\r';
  std::memcpy(out.data() + n, chat->word, static_cast<size_t>(w));
  n += static_cast<size_t>(w);
  od_disp(out.data(), static_cast<int>(n), true);
  chat->column = w;
}

void TypeCharacter(ChatLine* chat, uint8_t ch) {
  if (chat->column >= kBreakColumn) BreakLine(chat);
  od_putch(ch);
  ++chat->column;
  if (ch == ' ') {
    chat->word_length = 0;
  } else if (chat->word_length < kLongestWord) {
    chat->word[chat->word_length++] = static_cast<char>(ch);
  }
}

void TypeKey(ChatLine* chat, int key) {
  if (key >= 32 && key <= 255 && key != kDelete) {
    TypeCharacter(chat, static_cast<uint8_t>(key));
  } else if (key == kBackspace || key == kDelete) {
    if (chat->column == 0) return;
    od_disp("\b \b", 3, true);
    --chat->column;
    if (chat->word_length > 0) --chat->word_length;
  } else if (key == kEnter) {
    od_disp("\n\r", 2, true);
    chat->column = 0;
    chat->word_length = 0;
  }
}

// One key of either side, typed in that side's colour.
class ChatKeys {
 public:
  explicit ChatKeys(char* work) : line_{work} {}
  void Take(int key, bool local) {
    if (local != last_local_) {
      od_set_attrib(local ? kSysopColour : kCallerColour);
      last_local_ = local;
    }
    TypeKey(&line_, key);
  }

 private:
  ChatLine line_;
  bool last_local_ = true;  // the chat text was shown in the sysop's colour
};

// Polls for keys until the chat is ended by the sysop's keys (handled by the
// supervisor passes that the polling runs). The caller's time stands still.
void PollUntilEnded(ChatKeys* chat) {
  while (od_control.chat_active != 0) {
    supervisor().next_minute = clock().Seconds() + kMinuteSeconds;
    Key key;
    if (!PollKey(&key)) {
      if (od_control.chat_active != 0) IdleWait();
      continue;
    }
    // Cursor and function keys, from either side, are not typed.
    if (!key.Extended()) chat->Take(key.character, key.local);
  }
}

// Keys already queued when the chat ended were typed before the key that
// ended it (the passes of the chat's own output take keys ahead): they belong
// to the chat. Keys the passes take from now on stay for the program.
void TakeKeysTypedBeforeTheEnd(ChatKeys* chat) {
  for (int left = key_queue().Count(); left > 0; --left) {
    uint8_t key = 0;
    bool local = false;
    if (!key_queue().Pop(&key, &local)) return;
    if (key == 0) {
      // An extended key: its scan code follows and is not typed.
      if (left > 1) {
        key_queue().Pop(&key, &local);
        --left;
      }
      continue;
    }
    chat->Take(key, local);
  }
}

void ChatLoop(char* work) {
  ChatKeys chat(work);
  PollUntilEnded(&chat);
  TakeKeysTypedBeforeTheEnd(&chat);
}

}  // namespace

}  // namespace door

void od_chat() {
  od_init();
  std::unique_ptr<char[]> work(new (std::nothrow) char[door::kWorkBufferSize]);
  if (!work) {
    od_control.last_error = kErrNoMemory;
    return;
  }
  od_control.chat_active = 1;
  od_control.wants_chat = 0;
  door::SettleLocalDisplay();
  const int attribute = od_control.current_attribute;
  door::supervisor().status_refresh_wanted = true;
  od_kernel();

  door::RunBreakInHook(od_control.before_chat_hook);
  if (od_control.chat_active == 0) return;
  od_set_attrib(door::kSysopColour);
  door::ShowSupervisorText(od_control.od_chat_start);
  door::ChatLoop(work.get());

  od_set_attrib(door::kSysopColour);
  door::ShowSupervisorText(od_control.od_chat_end);
  door::RunBreakInHook(od_control.after_chat_hook);
  od_set_attrib(attribute);
}
