// A door test for the menus, the listing and the viewer: a remote or local
// session with the home directory in the test's directory, keys handed over
// one at a time (with a copy of the screen each key answers), and a wait for
// a key the test did not give failing the test instead of waiting for ever.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "door/terminal/key_queue.h"
#include "support/catalogue_files.h"
#include "support/mx_app_fixture.h"
#include "door/testing/loopback_line.h"

namespace door_test {

// Thrown when the door waits for a key that is not coming.
struct KeysRanOut {};

// The sysop's keyboard, typing the next key only when the door waits for
// one (so every key meets the screen the door shows for it, and a copy of that
// screen is kept), or, for a key typed during output, as soon as a text has
// been sent to the caller a number of times. A wait with no key left throws
// KeysRanOut.
class OneKeyAtATime final : public door::Keyboard {
 public:
  explicit OneKeyAtATime(const door::LoopbackLine& line) : line_(line) {}

  void Type(std::string_view keys) {
    for (unsigned char k : keys) keys_.push_back({k, {}, 0, false});
  }
  // Keys typed once after has been sent times times, waited for or not.
  void TypeAfter(std::string_view after, int times, std::string_view keys) {
    for (unsigned char k : keys) keys_.push_back({k, std::string(after), times, false});
  }
  void Push(uint16_t code) { keys_.push_back({code, {}, 0, false}); }
  // Runs action when the door next waits, before it gets the key typed next.
  void DoAtNextWait(std::function<void()> action) { actions_.push_back(std::move(action)); }
  size_t left() const { return keys_.size(); }

  bool KeyWaiting() override;
  uint16_t ReadKey() override;
  // The test clock's wait hook: releases the next key or throws.
  void DoorWaits();

  // The local screen at each wait that released a key.
  std::vector<door::LocalScreen> shots;
  const door::LocalScreen* screen = nullptr;

 private:
  struct Key {
    uint16_t code;
    std::string after;
    int times;
    bool released;
  };
  bool Due(const Key& key) const;
  const door::LoopbackLine& line_;
  std::deque<Key> keys_;
  std::vector<std::function<void()>> actions_;
};

// Occurrences of needle in text.
int Count(const std::string& text, const std::string& needle);

class GalleryTest : public AppTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A session as the program runs it: the door kit started, no status line,
  // no page pausing; a remote caller (not "Local Mode") unless bps is 0.
  void Start(uint32_t bps = 38400, bool rip = false);
  // A fresh start for the next case of a table: everything set up anew.
  void Restart();
  // The catalogue file in the home directory.
  void WriteCatalogue(const std::vector<HandRecord>& records);
  // count records named f01.ans, f02.ans, ...
  static std::vector<HandRecord> Numbered(int count);
  // Characters of a row of a screen, from col on, length long.
  static std::string Cells(const door::LocalScreen& s, int row, int col, int length);
  // Sent bytes so far, kept for several looks.
  const std::string& AllSent();

  OneKeyAtATime keys{line};
  std::string sent;
};

}  // namespace door_test
