// A door test for the program's own modules: runs in a fresh temporary
// directory (the start directory), with the configuration, the log and the
// catalogue list reset before and after.
#pragma once

#include <string>

#include "app/murantix.h"
#include "support/door_fixture.h"

namespace door_test {

class AppTest : public DoorTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Runs f, which must end the program through ExitOnError; expects exit
  // code 1 and, once the terminal layer shows it, the message on the line.
  template <typename F>
  void ExpectFatal(const char* message, F&& f) {
    if (!sessionStarted) StartSession(0);
    sessionStarted = true;
    keyboard.Type(" ");  // the key ExitOnError waits for
    EXPECT_EQ(ExitCode(f), 1);
    const std::string shown = Sent();
    if (!shown.empty()) {
      EXPECT_NE(shown.find(message), std::string::npos) << Printable(shown);
    }
  }

  // Points the home directory (and the catalogue) at dir.
  void SetHome(const std::string& dir);

  bool sessionStarted = false;
  TempDir dir;
  std::string startDir;
};

}  // namespace door_test
