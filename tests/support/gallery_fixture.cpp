/*
 * Types a test's keys in step with the door. When the door waits, the clock's hook calls
 * DoorWaits, which releases the front key or throws KeysRanOut; KeyWaiting and ReadKey then hand
 * the key over. GalleryTest connects these to the doubles and collects the sent bytes for repeated
 * looks.
 */
#include "support/gallery_fixture.h"

#include <cstdio>

namespace door_test {

int Count(const std::string& text, const std::string& needle) {
  int n = 0;
  // Matches do not overlap: "aa" occurs once in "aaa". The needle must not be empty, or the search
  // would never advance.
  for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + needle.size())) ++n;
  return n;
}

bool OneKeyAtATime::Due(const Key& key) const {
  if (key.released) return true;
  return !key.after.empty() && Count(line_.sent(), key.after) >= key.times;
}

bool OneKeyAtATime::KeyWaiting() { return !keys_.empty() && Due(keys_.front()); }

uint16_t OneKeyAtATime::ReadKey() {
  const uint16_t code = keys_.front().code;
  keys_.pop_front();
  return code;
}

void OneKeyAtATime::DoorWaits() {
  std::vector<std::function<void()>> actions;
  // Swapped out first, so an action may queue another one for the next wait without disturbing
  // this loop.
  actions.swap(actions_);
  for (const auto& action : actions) action();
  // A front key still tied to a text counts as none: while the door waits, that text is not
  // coming.
  if (keys_.empty() || !keys_.front().after.empty()) throw KeysRanOut{};
  keys_.front().released = true;
  if (screen != nullptr) shots.push_back(*screen);
}

void GalleryTest::SetUp() {
  AppTest::SetUp();
  door::drivers().keyboard = &keys;
  keys.screen = &screen;
  clock.on_wait_context = &keys;
  clock.on_wait = [](void* context, int) {
    static_cast<OneKeyAtATime*>(context)->DoorWaits();
    return false;  // time stands still while the test types
  };
  SetHome(dir.path());
}

void GalleryTest::TearDown() {
  nScreenLines = 24;
  AppTest::TearDown();
}

void GalleryTest::Start(uint32_t bps, bool rip) {
  StartSession(bps, true, false, rip);
  if (bps != 0) od_control.drop_file_kind = kDropDoorSys;
  od_control.status_line_enabled = 1;
  od_set_statusline(8);
  od_control.page_pausing = 0;
  nScreenLines = rip ? 23 : 24;
  Sent();
}

void GalleryTest::Restart() {
  TearDown();
  SetUp();
  sent.clear();
  keys.shots.clear();
  line.TakeSent();
}

void GalleryTest::WriteCatalogue(const std::vector<HandRecord>& records) {
  dir.Write("Murantix.dat", HandCatalogue(records));
}

std::vector<HandRecord> GalleryTest::Numbered(int count) {
  std::vector<HandRecord> records;
  for (int i = 1; i <= count; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "f%02d.ans", i);
    records.push_back(NamedRecord(name));
  }
  return records;
}

std::string GalleryTest::Cells(const door::LocalScreen& s, int row, int col, int length) {
  std::string out;
  // Stops at the last column, so the result can be shorter than length.
  for (int c = col; c < col + length && c <= door::LocalScreen::kColumns; ++c) out += static_cast<char>(s.At(row, c).ch);
  return out;
}

const std::string& GalleryTest::AllSent() {
  sent += Sent();
  return sent;
}

}  // namespace door_test
