// A door test for the program's own modules: runs in a fresh temporary
// directory (the start directory), with the configuration, the log and the
// catalogue list reset before and after.
#pragma once

#include <string>

#include "app/murantix.h"
#include "support/door_fixture.h"

namespace door_test {

// Sets an entry's description to the formatted text, cut to its 40
// characters; the edited flag is left to the caller.
void SetEntryDescriptionForTest(DescriptionEntry* entry, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Sets an entry's file name.
void SetEntryNameForTest(DescriptionEntry* entry, const char* name);

class AppTest : public DoorTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Runs f, which must end the program through ExitOnError; expects exit
  // code 1 and the message sent to the caller.
  template <typename F>
  void ExpectFatal(const char* message, F&& f) {
    // A remote caller, so the message can be read off the line.
    if (!door::SessionStarted() || od_control.caller_bps == 0) StartSession(38400);
    keyboard.Type(" ");  // the key ExitOnError waits for
    EXPECT_EQ(ExitCode(f), 1);
    const std::string shown = Sent();
    EXPECT_NE(shown.find(std::string("\n\r") + message), std::string::npos) << Printable(shown);
  }

  // Points the home directory (and the catalogue) at dir.
  void SetHome(const std::string& dir);

  TempDir dir;
  std::string startDir;
};

}  // namespace door_test
