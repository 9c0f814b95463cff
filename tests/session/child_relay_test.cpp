#include "door/session/child_relay.h"

#include <sys/socket.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <thread>

#include "door/session/child_wait.h"
#include "support/door_fixture.h"

namespace {

using door_test::DoorTest;
using door_test::Printable;
using door_test::TempDir;

constexpr char kIac = '\xff';

// What the caller's telnet client puts on the wire for data: 255 doubled,
// CR followed by NUL.
std::string TelnetEncoded(const std::string& data, bool cr_nul) {
  std::string wire;
  for (char c : data) {
    wire += c;
    if (c == kIac) wire += kIac;
    if (cr_nul && c == '\r') wire += '\0';
  }
  return wire;
}

bool SendAll(int fd, const std::string& data) {
  size_t sent = 0;
  while (sent < data.size()) {
    const ssize_t n = send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    sent += static_cast<size_t>(n);
  }
  return true;
}

std::string ReadToEnd(int fd) {
  std::string got;
  char buffer[65536];
  for (;;) {
    const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return got;
    got.append(buffer, static_cast<size_t>(n));
  }
}

// The caller's end of a telnet connection: sends its bytes and reads what
// the door sends, both at once, each in its own thread.
class Caller {
 public:
  Caller() {
    int pair[2];
    EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
    door_fd_ = pair[0];
    remote_fd_ = pair[1];
  }
  ~Caller() {
    Join();
    if (door_fd_ >= 0) close(door_fd_);
    if (remote_fd_ >= 0) close(remote_fd_);
  }
  Caller(const Caller&) = delete;
  Caller& operator=(const Caller&) = delete;

  int door_fd() const { return door_fd_; }
  int remote_fd() const { return remote_fd_; }
  // Hands the door's end to a line that closes it itself.
  int TakeDoorFd() {
    const int fd = door_fd_;
    door_fd_ = -1;
    return fd;
  }
  // Sends data, then ends the caller's sending (the door reads end of file).
  void Send(std::string data) {
    writer_ = std::thread([this, data = std::move(data)] {
      SendAll(remote_fd_, data);
      shutdown(remote_fd_, SHUT_WR);
    });
  }
  void Read() {
    reader_ = std::thread([this] { received_ = ReadToEnd(remote_fd_); });
  }
  // Ends the door's sending so the reader sees end of file, and collects.
  std::string Finish(int door_fd) {
    shutdown(door_fd, SHUT_WR);
    Join();
    return received_;
  }
  // The caller hangs up.
  void HangUp() {
    Join();
    close(remote_fd_);
    remote_fd_ = -1;
  }

 private:
  void Join() {
    if (writer_.joinable()) writer_.join();
    if (reader_.joinable()) reader_.join();
  }
  int door_fd_ = -1;
  int remote_fd_ = -1;
  std::thread writer_, reader_;
  std::string received_;
};

door::ChildEnd RunShell(int caller_fd, const std::string& script) {
  door::SystemSpawner spawner;
  char sh[] = "/bin/sh", c[] = "-c";
  std::string text = script;
  char* argv[] = {sh, c, text.data(), nullptr};
  return door::RunRelayed(spawner, caller_fd, "/bin/sh", argv, nullptr, door::ChildStdio{});
}

std::string EveryByteTwice() {
  std::string bytes;
  for (int round = 0; round < 2; ++round) {
    for (int b = 0; b < 256; ++b) bytes += static_cast<char>(b);
  }
  return bytes;
}

// The whole way: od_spawn on an inherited telnet socket.
class RelayedSpawn : public DoorTest {
 protected:
  void SetUp() override {
    DoorTest::SetUp();
    saved_comspec_ = std::getenv("COMSPEC") != nullptr ? std::getenv("COMSPEC") : "";
    unsetenv("COMSPEC");
    door::LineOpenResult result;
    socket_line_ = door::MakeSocketLine(caller_.TakeDoorFd(), &result);
    ASSERT_NE(socket_line_, nullptr);
    door_fd_ = socket_line_->InputFd();
    door::drivers().line = socket_line_.get();
    StartSession(38400);
  }
  void TearDown() override {
    door::drivers().line = &line;
    socket_line_.reset();
    if (!saved_comspec_.empty()) setenv("COMSPEC", saved_comspec_.c_str(), 1);
    DoorTest::TearDown();
  }

  Caller caller_;
  std::unique_ptr<door::Line> socket_line_;
  int door_fd_ = -1;
  std::string saved_comspec_;
  TempDir dir_;
};

TEST_F(RelayedSpawn, ChildOutputReachesTheCallerWith255Doubled) {
  ASSERT_TRUE(socket_line_->Telnet());
  dir_.Write("bytes", EveryByteTwice());
  caller_.Read();
  EXPECT_EQ(od_spawn(("cat '" + dir_ / "bytes" + "'; exit 4").c_str()), 1);
  EXPECT_EQ(od_spawn_exit_status(), 4);
  const std::string got = caller_.Finish(door_fd_);
  EXPECT_EQ(got, TelnetEncoded(EveryByteTwice(), false)) << Printable(got);
}

// A protocol program at the caller's end, behind a shim that plays the
// caller's telnet client: the door's doubled 255s are undone towards the
// program; the program's 255s are doubled and its CR sent as CR NUL (a
// client not in binary mode) towards the door.
class TelnetClientProgram {
 public:
  TelnetClientProgram(int remote, const std::string& directory, const std::string& command) : remote_(remote) {
    int shim[2];
    EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, shim), 0);
    pid_ = fork();
    if (pid_ == 0) {
      dup2(shim[1], 0);
      dup2(shim[1], 1);
      if (chdir(directory.c_str()) != 0) _exit(126);
      execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    close(shim[1]);
    program_ = shim[0];
    down_ = std::thread([this] { Down(); });
    up_ = std::thread([this] { Up(); });
  }
  TelnetClientProgram(const TelnetClientProgram&) = delete;
  TelnetClientProgram& operator=(const TelnetClientProgram&) = delete;
  // Waits for the program (the door has ended its sending); its exit status.
  int Finish() {
    down_.join();
    int status = 0;
    if (pid_ > 0) waitpid(pid_, &status, 0);
    up_.join();
    close(program_);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

 private:
  void Down() {
    char buffer[8192];
    bool after_iac = false;
    for (;;) {
      const ssize_t n = recv(remote_, buffer, sizeof buffer, 0);
      if (n <= 0) break;
      std::string data;
      for (ssize_t i = 0; i < n; ++i) {
        const char c = buffer[i];
        if (after_iac) {
          after_iac = false;
          if (c == kIac) data += kIac;  // the door sends no telnet commands
        } else if (c == kIac) {
          after_iac = true;
        } else {
          data += c;
        }
      }
      if (!SendAll(program_, data)) break;
    }
    shutdown(program_, SHUT_WR);
  }
  void Up() {
    char buffer[8192];
    for (;;) {
      const ssize_t n = recv(program_, buffer, sizeof buffer, 0);
      if (n <= 0) break;
      if (!SendAll(remote_, TelnetEncoded(std::string(buffer, static_cast<size_t>(n)), true))) break;
    }
  }

  int remote_;
  int program_ = -1;
  pid_t pid_ = -1;
  std::thread down_, up_;
};

bool HaveLrzsz() { return access("/usr/bin/sz", X_OK) == 0 && access("/usr/bin/rz", X_OK) == 0; }

// A real ZMODEM download: sz in the door, rz at the caller.
TEST_F(RelayedSpawn, ZmodemDownloadOfA255FileArrivesIntact) {
  if (!HaveLrzsz()) GTEST_SKIP() << "lrzsz missing";
  const std::string content(200000, kIac);
  dir_.Write("all255.bin", content);
  TempDir received;
  TelnetClientProgram rz(caller_.remote_fd(), received.path(), "exec rz -q -y");
  EXPECT_EQ(od_spawn(("exec sz -q -b '" + dir_ / "all255.bin" + "'").c_str()), 1);
  EXPECT_EQ(od_spawn_exit_status(), 0);
  shutdown(door_fd_, SHUT_WR);
  EXPECT_EQ(rz.Finish(), 0);
  const std::string got = received.Read("all255.bin");
  EXPECT_EQ(got.size(), content.size());
  EXPECT_TRUE(got == content);
}

// And an upload: rz in the door, sz at the caller, with 255s and CR NUL
// pairs in the file.
TEST_F(RelayedSpawn, ZmodemUploadArrivesIntact) {
  if (!HaveLrzsz()) GTEST_SKIP() << "lrzsz missing";
  std::string content;
  for (int i = 0; i < 20000; ++i) content += std::string("\xff\r\0\r\n\xff\xff") + static_cast<char>(i & 0xff);
  TempDir sender;
  sender.Write("up.bin", content);
  TelnetClientProgram sz(caller_.remote_fd(), sender.path(), "exec sz -q -b up.bin");
  EXPECT_EQ(od_spawn(("cd '" + dir_.path() + "' && exec rz -q -y").c_str()), 1);
  EXPECT_EQ(od_spawn_exit_status(), 0);
  shutdown(door_fd_, SHUT_WR);
  EXPECT_EQ(sz.Finish(), 0);
  const std::string got = dir_.Read("up.bin");
  EXPECT_EQ(got.size(), content.size());
  EXPECT_TRUE(got == content);
}

// Through RunRelayed with the real spawner.
TEST(ChildRelay, CallerTelnetCommandsNeverReachTheChild) {
  TempDir dir;
  Caller caller;
  const std::string wire = std::string("A") + kIac + kIac + "B" + kIac + "\xfb\x01" + "C" + kIac + "\xfa\x18" +
                           std::string(1, '\0') + "xterm" + kIac + "\xf0" + "D\r" + std::string(1, '\0') +
                           "E\r\n";
  caller.Send(wire);
  caller.Read();
  const door::ChildEnd end = RunShell(caller.door_fd(), "cat > '" + dir / "out" + "'");
  EXPECT_EQ(end.kind, door::ChildEnd::Kind::kExited);
  EXPECT_EQ(end.value, 0);
  EXPECT_EQ(caller.Finish(caller.door_fd()), "");
  const std::string got = dir.Read("out");
  EXPECT_EQ(got, std::string("A") + kIac + "BCD\rE\r\n") << Printable(got);
}

TEST(ChildRelay, MegabytesBothWaysAtOnce) {
  std::mt19937 random(7);
  std::string data(6 * 1024 * 1024, '\0');
  for (char& c : data) c = static_cast<char>(random() & 0xff);
  Caller caller;
  caller.Send(TelnetEncoded(data, true));
  caller.Read();
  const door::ChildEnd end = RunShell(caller.door_fd(), "exec cat");
  EXPECT_EQ(end.kind, door::ChildEnd::Kind::kExited);
  const std::string got = caller.Finish(caller.door_fd());
  EXPECT_EQ(got.size(), TelnetEncoded(data, false).size());
  EXPECT_TRUE(got == TelnetEncoded(data, false));
}

TEST(ChildRelay, HowTheChildEndedComesBack) {
  struct Case {
    const char* script;
    door::ChildEnd::Kind kind;
    int value;
  };
  const Case cases[] = {
      {"exit 0", door::ChildEnd::Kind::kExited, 0},
      {"echo bye; exit 7", door::ChildEnd::Kind::kExited, 7},
      {"kill -9 $$", door::ChildEnd::Kind::kSignaled, 9},
  };
  for (const Case& c : cases) {
    Caller caller;
    caller.Read();
    const door::ChildEnd end = RunShell(caller.door_fd(), c.script);
    EXPECT_EQ(end.kind, c.kind) << c.script;
    EXPECT_EQ(end.value, c.value) << c.script;
    caller.Finish(caller.door_fd());
  }
  Caller caller;
  door::SystemSpawner spawner;
  char name[] = "missing";
  char* argv[] = {name, nullptr};
  const door::ChildEnd end =
      door::RunRelayed(spawner, caller.door_fd(), "/nonexistent/missing", argv, nullptr, door::ChildStdio{});
  EXPECT_EQ(end.kind, door::ChildEnd::Kind::kNotStarted);
  EXPECT_EQ(end.value, ENOENT);
}

// A caller who hangs up mid-way leaves the child end of file to read and
// nowhere to write, so a reading child and a writing child both end.
TEST(ChildRelay, CallerHangingUpDoesNotHangTheDoor) {
  for (const char* script : {"exec cat", "exec yes", "read x; sleep 0.2; echo late"}) {
    Caller caller;
    const int fd = caller.door_fd();
    std::thread hang_up([&] {
      char first[64];
      SendAll(caller.remote_fd(), "hello\r\n");
      if (recv(caller.remote_fd(), first, sizeof first, 0) < 0) return;
      caller.HangUp();
    });
    const auto started = std::chrono::steady_clock::now();
    const door::ChildEnd end = RunShell(fd, std::string("echo started; ") + script);
    hang_up.join();
    EXPECT_NE(end.kind, door::ChildEnd::Kind::kNotStarted) << script;
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5)) << script;
  }
}

}  // namespace

// A child that reads nothing while the caller sends and hangs up:
// after a short grace it is stopped, and the call counts as ended. A child
// that ends by itself once the caller has gone does not end the call.
TEST(ChildRelay, ChildOutlivingTheCallerIsStopped) {
  struct Case {
    const char* script;
    bool stopped;
  } cases[] = {{"exec sleep 30", true}, {"exec cat > /dev/null", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    Caller caller;
    std::thread hang_up([&] {
      // Less than the socket buffers hold, so the send cannot wait for a
      // reader.
      SendAll(caller.remote_fd(), std::string(32768, 'x'));
      caller.HangUp();
    });
    door::SystemSpawner spawner;
    char sh[] = "/bin/sh", dash_c[] = "-c";
    std::string text = c.script;
    char* argv[] = {sh, dash_c, text.data(), nullptr};
    bool call_ended = false;
    const auto started = std::chrono::steady_clock::now();
    const door::ChildEnd end =
        door::RunRelayed(spawner, caller.door_fd(), "/bin/sh", argv, nullptr, door::ChildStdio{}, &call_ended);
    const auto took = std::chrono::steady_clock::now() - started;
    hang_up.join();
    EXPECT_EQ(call_ended, c.stopped);
    EXPECT_LT(took, std::chrono::seconds(4));
    if (c.stopped) {
      EXPECT_EQ(end.kind, door::ChildEnd::Kind::kSignaled);
      EXPECT_EQ(end.value, SIGTERM);
      EXPECT_GE(took, std::chrono::milliseconds(door::kLeftLineGraceMillis));
    } else {
      EXPECT_EQ(end.kind, door::ChildEnd::Kind::kExited);
    }
  }
}
