// A door session for the terminal tests: the DoorTest drivers, the terminal
// layer's start values and an empty key buffer.
#pragma once

#include <string>

#include "door/terminal/colour_names.h"
#include "door/terminal/key_queue.h"
#include "support/door_fixture.h"

namespace door_test {

class TerminalTest : public DoorTest {
 protected:
  void SetUp() override {
    DoorTest::SetUp();
    door::key_queue().Clear();
    door::flow_requests() = door::FlowRequests{};
  }
  void TearDown() override {
    door::key_queue().Clear();
    DoorTest::TearDown();
  }
  // A session for the given caller with the start values od_init sets.
  void Start(uint32_t bps, bool ansi, bool avatar = false, bool rip = false) {
    StartSession(bps, ansi, avatar, rip);
    door::FillTerminalDefaults();
    // As the program does right after od_init: the door gets all 25 rows.
    od_set_statusline(8);
  }
  // The text of a row from column first to column last.
  std::string Cells(int row, int first, int last) const { return ScreenRow(row).substr(first - 1, last - first + 1); }
  void QueueKeys(const std::string& keys, bool local = false) {
    for (unsigned char k : keys) door::QueueKey(k, local);
  }
};

}  // namespace door_test
