// The demo's telnet front door (tools/demo-telnet) with two callers at once,
// each a telnet client on loopback: one downloads tagged art with its own rz,
// the other uploads a zip with its own sz, both over real ZMODEM through the
// telnet line (255 doubled, commands taken out) and the door on --socket.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/program_runner.h"
#include "support/door_fixture.h"
#include "tools/install_support.h"

namespace {

namespace fs = std::filesystem;
using door_test::Printable;
using door_test::TempDir;
using install_test::RunCommand;
using program_test::ChildSetup;
using program_test::PlainText;
using program_test::ProgramRun;

const std::string kSource = MURANTIX_SOURCE_DIR;
constexpr int kStepMs = 15000;
constexpr int kTransferMs = 30000;
constexpr unsigned char kIac = 255;
const char kMenuPrompt[] = "Your choice (T V D U I S Q):";

long NowMs() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1000L + t.tv_nsec / 1000000L;
}

// Telnet data from the server: IAC IAC is 255, every other command (and an
// option negotiation with its option byte) is taken out.
class TelnetDecoder {
 public:
  void Feed(const char* data, size_t n, std::string* out) {
    for (size_t i = 0; i < n; ++i) {
      const auto b = static_cast<unsigned char>(data[i]);
      if (state_ == kData) {
        if (b == kIac) {
          state_ = kCommand;
        } else {
          *out += static_cast<char>(b);
        }
      } else if (state_ == kCommand) {
        if (b == kIac) {
          *out += static_cast<char>(b);
          state_ = kData;
        } else {
          state_ = b >= 251 ? kOption : kData;
        }
      } else {
        state_ = kData;
      }
    }
  }

 private:
  enum { kData, kCommand, kOption } state_ = kData;
};

std::string TelnetEncoded(const char* data, size_t n) {
  std::string out;
  for (size_t i = 0; i < n; ++i) {
    out += data[i];
    if (static_cast<unsigned char>(data[i]) == kIac) out += data[i];
  }
  return out;
}

// Writes all of data to fd, waiting in poll up to the deadline.
bool WriteAll(int fd, const std::string& data, long deadline) {
  size_t at = 0;
  while (at < data.size()) {
    pollfd p{fd, POLLOUT, 0};
    const long left = deadline - NowMs();
    if (left <= 0 || poll(&p, 1, static_cast<int>(left)) <= 0) return false;
    const ssize_t n = write(fd, data.data() + at, data.size() - at);
    if (n <= 0) return false;
    at += static_cast<size_t>(n);
  }
  return true;
}

// One caller with a telnet client on the demo's port. Failures are collected
// as text, since each caller runs in a thread of its own.
class TelnetCaller {
 public:
  explicit TelnetCaller(int port) {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) Fail("cannot connect");
  }
  ~TelnetCaller() {
    if (fd_ >= 0) close(fd_);
  }
  TelnetCaller(const TelnetCaller&) = delete;
  TelnetCaller& operator=(const TelnetCaller&) = delete;

  const std::string& failure() const { return failure_; }
  size_t Mark() const { return data_.size(); }

  // Waits for text in the plain text of what came from offset on.
  bool WaitFor(const std::string& text, size_t from, int ms = kStepMs) {
    const long deadline = NowMs() + ms;
    while (PlainText(data_.substr(from)).find(text) == std::string::npos &&
           data_.substr(from).find(text) == std::string::npos) {
      if (!ReadSome(deadline)) {
        Fail("no \"" + text + "\"; seen:\n" + Printable(PlainText(data_.substr(from))));
        return false;
      }
    }
    return true;
  }
  bool Send(const std::string& keys) {
    if (!failure_.empty()) return false;
    if (!WriteAll(fd_, TelnetEncoded(keys.data(), keys.size()), NowMs() + kStepMs)) return Fail("cannot send");
    return true;
  }
  bool After(const std::string& text, size_t from, const std::string& keys) {
    return failure_.empty() && WaitFor(text, from) && Send(keys);
  }

  // Quits from the menu and waits for the door to end the connection.
  bool Quit() {
    if (!Send("q")) return false;
    const long deadline = NowMs() + kStepMs;
    while (ReadSome(deadline)) {
    }
    if (NowMs() >= deadline) return Fail("the door did not hang up after Q");
    return true;
  }

  // Runs argv in dir with its standard input and output on the line, as a
  // terminal program runs its ZMODEM, relaying through telnet both ways.
  bool Transfer(const std::vector<std::string>& argv, const std::string& dir) {
    if (!failure_.empty()) return false;
    int sv[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) return Fail("no socket pair");
    const pid_t pid = fork();
    if (pid == 0) {
      dup2(sv[1], 0);
      dup2(sv[1], 1);
      const int null = open("/dev/null", O_WRONLY);
      dup2(null, 2);
      if (chdir(dir.c_str()) != 0) _exit(127);
      std::vector<char*> args;
      for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
      args.push_back(nullptr);
      execvp(args[0], args.data());
      _exit(127);
    }
    close(sv[1]);
    const bool relayed = Relay(sv[0], NowMs() + kTransferMs);
    close(sv[0]);
    if (!relayed) kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!relayed) return Fail(argv[0] + " outlived its deadline");
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return Fail(argv[0] + " failed");
    return true;
  }

  // Keys the door throws away while it comes back from a transfer go again
  // until the menu shows: the instructions screen, then a key.
  bool BackAtTheMenu(size_t from) {
    for (int attempt = 0; attempt < 5; ++attempt) {
      const std::string saved = failure_;
      if (WaitFor(kMenuPrompt, from, 3000)) return true;
      failure_ = saved;
      if (!Send("ix")) return false;
    }
    return Fail("not back at the menu");
  }

 private:
  bool Fail(const std::string& what) {
    if (failure_.empty()) failure_ = what;
    return false;
  }
  bool ReadSome(long deadline) {
    pollfd p{fd_, POLLIN, 0};
    const long left = deadline - NowMs();
    if (left <= 0 || poll(&p, 1, static_cast<int>(left)) <= 0) return false;
    char buffer[4096];
    const ssize_t n = read(fd_, buffer, sizeof buffer);
    if (n <= 0) return false;
    decoder_.Feed(buffer, static_cast<size_t>(n), &data_);
    return true;
  }
  // Until the program closes its end; false at the deadline or a line error.
  bool Relay(int program, long deadline) {
    std::string to_line, to_program;
    bool program_open = true;
    while (program_open || !to_line.empty()) {
      pollfd p[2] = {{fd_, static_cast<short>(POLLIN | (to_line.empty() ? 0 : POLLOUT)), 0},
                     {program, static_cast<short>((program_open ? POLLIN : 0) | (to_program.empty() ? 0 : POLLOUT)), 0}};
      const long left = deadline - NowMs();
      if (left <= 0 || poll(p, 2, static_cast<int>(left)) < 0) return false;
      char buffer[8192];
      if (p[0].revents & POLLIN) {
        const ssize_t n = read(fd_, buffer, sizeof buffer);
        if (n <= 0) return false;
        decoder_.Feed(buffer, static_cast<size_t>(n), &to_program);
      }
      if (p[1].revents & (POLLIN | POLLHUP)) {
        const ssize_t n = read(program, buffer, sizeof buffer);
        if (n <= 0) {
          program_open = false;
        } else {
          to_line += TelnetEncoded(buffer, static_cast<size_t>(n));
        }
      }
      if (!to_line.empty() && (p[0].revents & POLLOUT)) {
        const ssize_t n = write(fd_, to_line.data(), to_line.size());
        if (n < 0) return false;
        to_line.erase(0, static_cast<size_t>(n));
      }
      if (!to_program.empty() && program_open && (p[1].revents & POLLOUT)) {
        const ssize_t n = write(program, to_program.data(), to_program.size());
        if (n > 0) to_program.erase(0, static_cast<size_t>(n));
      }
    }
    return true;
  }

  int fd_ = -1;
  TelnetDecoder decoder_;
  std::string data_;  // everything the door sent, telnet taken out
  std::string failure_;
};

// Tags the first two pieces of the listing, downloads them packed by pkzip
// over ZMODEM into dir and quits.
std::string Download(int port, const std::string& dir) {
  TelnetCaller caller(port);
  caller.After("Rip  Ansi  Quit", 0, "a");
  caller.After(kMenuPrompt, 0, "t");
  size_t mark = caller.Mark();
  caller.After("Space to tag files", mark, " d q");
  caller.After(kMenuPrompt, mark, "d");
  caller.After("1 pkzip", mark, "1");
  caller.After("Download archived ansi files (y/n)", mark, "y");
  caller.After("1 ZMODEM", mark, "1");
  caller.WaitFor("**\x18" "B00", mark);
  mark = caller.Mark();
  caller.Transfer({"rz", "-b", "-q"}, dir);
  caller.BackAtTheMenu(mark);
  caller.Quit();
  return caller.failure();
}

// Uploads NEWART.ZIP from dir over ZMODEM and adds the piece in it.
std::string Upload(int port, const std::string& dir) {
  TelnetCaller caller(port);
  caller.After("Rip  Ansi  Quit", 0, "a");
  caller.After(kMenuPrompt, 0, "u");
  size_t mark = caller.Mark();
  caller.After("Enter name of file to upload: ", mark, "NEWART.ZIP\r");
  caller.After("1 ZMODEM", mark, "1");
  caller.WaitFor("**\x18" "B01", mark);
  mark = caller.Mark();
  caller.Transfer({"sz", "-b", "-q", "NEWART.ZIP"}, dir);
  caller.After("1 pkzip", mark, "1");
  caller.After("Add this file?", mark, "y");
  caller.After("Enter minimum baud rate for viewing.", mark, "\r");
  caller.After("Empty description aborts the entry", mark, "A lighthouse sent in by telnet\r");
  caller.BackAtTheMenu(mark);
  caller.Quit();
  return caller.failure();
}

int PortIn(const std::string& text) {
  const size_t at = text.find("127.0.0.1:");
  return at == std::string::npos ? 0 : std::atoi(text.c_str() + at + 10);
}

TEST(DemoTelnet, TwoCallersAtOnceDownloadAndUploadOverZmodem) {
  for (const char* tool : {"sz", "rz", "zip", "unzip", "python3"}) {
    ASSERT_TRUE(install_test::HaveProgram(tool)) << tool << " is missing (tools/run-tests installs it)";
  }
  TempDir gallery, receive, send;
  ASSERT_TRUE(install_test::MakeGallery(kSource + "/scripts/murantix-setup", gallery.path(),
                                        {"--copy-tools", "--program", MURANTIX_BINARY}));
  const std::string lighthouse = "\x1b[0;1;33m  /\\\r\n \x1b[36m|##|\r\n \x1b[37m|__|\x1b[0m\r\n";
  send.Write("LIGHTHS.ANS", lighthouse);
  ASSERT_EQ(RunCommand({"zip", "-q", "NEWART.ZIP", "LIGHTHS.ANS"}, send.path()).code, 0);

  int out[2];
  ASSERT_EQ(pipe(out), 0);
  ProgramRun server;
  server.SetProgram(kSource + "/tools/demo-telnet");
  server.SetStream(ProgramRun::kStdout, out[0]);
  server.Start(ChildSetup{"/", {gallery.path(), "0"}, {{1, out[1]}}, -1});
  close(out[1]);
  ASSERT_TRUE(server.WaitUntil([&] { return PortIn(server.output(ProgramRun::kStdout)) > 0; }, kStepMs))
      << server.output(ProgramRun::kStdout);
  const int port = PortIn(server.output(ProgramRun::kStdout));

  std::string download_failure, upload_failure;
  std::thread downloader([&] { download_failure = Download(port, receive.path()); });
  std::thread uploader([&] { upload_failure = Upload(port, send.path()); });
  downloader.join();
  uploader.join();
  EXPECT_EQ(download_failure, "");
  EXPECT_EQ(upload_failure, "");
  // Both doors end with 0 and the server says so.
  EXPECT_TRUE(server.WaitUntil(
      [&] {
        const std::string& said = server.output(ProgramRun::kStdout);
        return said.find("node 1: door ended with exit code 0") != std::string::npos &&
               said.find("node 2: door ended with exit code 0") != std::string::npos;
      },
      kStepMs))
      << server.output(ProgramRun::kStdout) << gallery.Read("nodes/1/door.out") << gallery.Read("nodes/2/door.out");
  server.KillGroup();

  // The download: the first two pieces of the catalogue, byte for byte.
  ASSERT_TRUE(fs::exists(receive / "ansi_dl.zip"));
  ASSERT_EQ(RunCommand({"unzip", "-q", "ansi_dl.zip", "-d", "out"}, receive.path()).code, 0);
  size_t unpacked = 0;
  for (const fs::directory_entry& e : fs::directory_iterator(receive / "out")) {
    ++unpacked;
    EXPECT_EQ(receive.Read("out/" + e.path().filename().string()),
              gallery.Read("art/" + e.path().filename().string()))
        << e.path();
  }
  EXPECT_EQ(unpacked, 2u);
  // The upload: the piece in the art directory and in the catalogue.
  EXPECT_EQ(gallery.Read("art/LIGHTHS.ANS"), lighthouse);
  EXPECT_NE(gallery.Read("Murantix.dat").find("A lighthouse sent in by telnet"), std::string::npos);
  for (const char* node : {"nodes/1/DOOR.SYS", "nodes/2/DOOR.SYS"}) EXPECT_TRUE(fs::exists(gallery / node)) << node;
}

}  // namespace
