// Stopping a running child with the real spawner: the child leads a session
// and process group of its own (unless it shares the door's terminal), and
// Stop ends it and everything it started, SIGKILL following SIGTERM for what
// ignores it.
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "door/drivers/spawner.h"
#include "support/door_fixture.h"
#include "support/process_list.h"

namespace {

using door_test::TempDir;

constexpr int kGraceMs = 300;
constexpr int kStartMs = 5000;

// Runs script through /bin/sh as a running child.
std::unique_ptr<door::RunningChild> StartScript(door::SystemSpawner& spawner, const std::string& script,
                                                bool shares_terminal = false) {
  char sh[] = "/bin/sh", c[] = "-c";
  std::string text = script;
  char* argv[] = {sh, c, text.data(), nullptr};
  door::ChildStdio stdio{door::kChildNull, door::kChildNull, door::kChildNull};
  stdio.shares_terminal = shares_terminal;
  return spawner.Start("/bin/sh", argv, nullptr, stdio);
}

// The pid a script wrote into path, once it is there (waited for with the
// child's end descriptor as the clock, at most kStartMs).
pid_t PidWritten(const TempDir& dir, const std::string& name) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kStartMs);
  while (std::chrono::steady_clock::now() < deadline) {
    const std::string text = dir.Read(name);
    if (!text.empty() && text.back() == '\n') return static_cast<pid_t>(std::stol(text));
    poll(nullptr, 0, 10);
  }
  return -1;
}

// A member sent SIGKILL is listed until the kernel is done with it: each gets up to a second.
bool GroupGone(pid_t pgid) { return door_test::ProcessesOfGroupLeftAfter(pgid, 1000).empty(); }

TEST(SpawnerStop, ChildLeadsItsOwnSessionUnlessItSharesTheTerminal) {
  TempDir dir;
  door::SystemSpawner spawner;
  for (bool shares : {false, true}) {
    SCOPED_TRACE(shares);
    const std::string name = shares ? "shared" : "own";
    auto child = StartScript(spawner, "echo $$ > '" + dir / name + "'; exec sleep 5", shares);
    const pid_t pid = PidWritten(dir, name);
    ASSERT_GT(pid, 0);
    EXPECT_EQ(getsid(pid) == pid, !shares);
    EXPECT_EQ(getpgid(pid) == pid, !shares);
    EXPECT_EQ(getpgid(pid) == getpgrp(), shares);
    const door::ChildEnd end = child->Stop(kGraceMs);
    EXPECT_EQ(end.kind, door::ChildEnd::Kind::kSignaled);
    EXPECT_EQ(end.value, SIGTERM);
  }
}

TEST(SpawnerStop, WhatIgnoresTermIsKilledAfterTheGrace) {
  TempDir dir;
  door::SystemSpawner spawner;
  // The child ignores SIGTERM, and so does the sleep it starts in the
  // background and never waits for.
  auto child = StartScript(spawner, "trap '' TERM; sleep 30 & echo $! > '" + dir / "grandchild" +
                                        "'; echo $$ > '" + dir / "child" + "'; while :; do sleep 1; done");
  const pid_t pid = PidWritten(dir, "child");
  ASSERT_GT(pid, 0);
  ASSERT_GT(PidWritten(dir, "grandchild"), 0);
  const auto started = std::chrono::steady_clock::now();
  const door::ChildEnd end = child->Stop(kGraceMs);
  const auto took = std::chrono::steady_clock::now() - started;
  EXPECT_EQ(end.kind, door::ChildEnd::Kind::kSignaled);
  EXPECT_EQ(end.value, SIGKILL);
  EXPECT_GE(took, std::chrono::milliseconds(kGraceMs));
  EXPECT_LT(took, std::chrono::milliseconds(kGraceMs + 2000));
  EXPECT_TRUE(GroupGone(pid)) << "a process of the group is left";
  door::ChildEnd again;
  EXPECT_TRUE(child->Ended(&again));
  EXPECT_EQ(again.kind, door::ChildEnd::Kind::kSignaled);
}

TEST(SpawnerStop, AChildThatEndsOnTermTakesItsGroupAlong) {
  TempDir dir;
  door::SystemSpawner spawner;
  // The background sleep ignores SIGTERM; its parent does not.
  auto child = StartScript(spawner, "(trap '' TERM; exec sleep 30) & echo $$ > '" + dir / "child" +
                                        "'; while :; do sleep 1; done");
  const pid_t pid = PidWritten(dir, "child");
  ASSERT_GT(pid, 0);
  const auto started = std::chrono::steady_clock::now();
  const door::ChildEnd end = child->Stop(kStartMs);
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(kStartMs))
      << "the grace ran out although the child had ended";
  EXPECT_EQ(end.kind, door::ChildEnd::Kind::kSignaled);
  EXPECT_EQ(end.value, SIGTERM);
  EXPECT_TRUE(GroupGone(pid)) << "a process of the group is left";
}

}  // namespace

namespace {

void* QuitHandler() {
  struct sigaction now {};
  sigaction(SIGQUIT, nullptr, &now);
  return reinterpret_cast<void*>(now.sa_handler);
}

// Children started side by side (the catalogue tool's renders) keep the
// quit key ignored until the last has ended, and then it is as before.
TEST(SpawnerStop, OverlappingChildrenPutTheQuitKeyBackOnceTheLastEnds) {
  door::SystemSpawner spawner;
  void* const before = QuitHandler();
  ASSERT_NE(before, reinterpret_cast<void*>(SIG_IGN));
  auto first = StartScript(spawner, "exit 0");
  auto second = StartScript(spawner, "exit 0");
  EXPECT_EQ(QuitHandler(), reinterpret_cast<void*>(SIG_IGN));
  first->Stop(kGraceMs);
  first.reset();
  EXPECT_EQ(QuitHandler(), reinterpret_cast<void*>(SIG_IGN)) << "the second child still runs";
  second->Stop(kGraceMs);
  second.reset();
  EXPECT_EQ(QuitHandler(), before);
}

}  // namespace
