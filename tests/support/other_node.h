// Runs a piece of door work in a forked process, as another node on the same
// catalogue would: its own fresh list, the same configuration.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include "app/murantix.h"
#include "support/door_fixture.h"
#include "app/testing/mx_reset.h"

namespace door_test {

// Runs work in a child and returns its exit status (0 when work returned
// true; 1 when it returned false; 10 + code when it ended the program).
template <typename F>
int RunAsOtherNode(F&& work) {
  const pid_t child = fork();
  if (child == 0) {
    int status = 0;
    try {
      ResetListForTest();
      status = work() ? 0 : 1;
    } catch (const ExitCalled& e) {
      status = 10 + e.code;
    } catch (...) {
      status = 99;
    }
    _exit(status);
  }
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) != child) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace door_test
