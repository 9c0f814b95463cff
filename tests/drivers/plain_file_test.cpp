// OpenPlainFile, the one way the door opens files it reads from the gallery:
// whatever the path names, the open returns at once, and only a regular file
// comes back, in blocking mode and close-on-exec.
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include "door/drivers/file_system.h"
#include "support/door_fixture.h"
#include "support/fault_files.h"

namespace {

using door_test::TempDir;

// A socket bound to a name in the directory, as a sysop's mistake leaves one.
class BoundSocket {
 public:
  explicit BoundSocket(const std::string& path) : fd_(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
    bound_ = fd_ >= 0 && bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  }
  ~BoundSocket() {
    if (fd_ >= 0) close(fd_);
  }
  bool bound() const { return bound_; }

 private:
  int fd_;
  bool bound_ = false;
};

TEST(OpenPlainFile, OnlyARegularFileOpensAndNothingWaits) {
  TempDir dir;
  dir.Write("art.ans", "ART");
  ASSERT_EQ(mkfifo((dir / "pipe.ans").c_str(), 0600), 0);
  ASSERT_EQ(mkdir((dir / "dir.ans").c_str(), 0755), 0);
  ASSERT_EQ(symlink("art.ans", (dir / "link.ans").c_str()), 0);
  ASSERT_EQ(symlink("pipe.ans", (dir / "pipelink.ans").c_str()), 0);
  ASSERT_EQ(symlink("/dev/null", (dir / "device.ans").c_str()), 0);
  BoundSocket socket_file(dir / "socket.ans");
  ASSERT_TRUE(socket_file.bound());

  struct Case {
    const char* name;
    int extra_flags;
    bool opens;
    mode_t kind;  // told when it opened as no regular file
    int error;
  } cases[] = {
      {"art.ans", 0, true, 0, 0},
      {"link.ans", 0, true, 0, 0},
      {"link.ans", O_NOFOLLOW, false, 0, ELOOP},
      {"pipe.ans", 0, false, S_IFIFO, EINVAL},
      {"pipelink.ans", 0, false, S_IFIFO, EINVAL},
      {"device.ans", 0, false, S_IFCHR, EINVAL},
      {"dir.ans", 0, false, S_IFDIR, EISDIR},
      {"socket.ans", 0, false, 0, ENXIO},  // a socket never opens as a file
      {"missing.ans", 0, false, 0, ENOENT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + (c.extra_flags != 0 ? " without following links" : ""));
    door_test::FaultyFiles counted(door_test::FaultKind::kNone, 0);
    mode_t kind = 0777;
    errno = 0;
    const auto started = std::chrono::steady_clock::now();
    const int fd = door::OpenPlainFile(counted, (dir / c.name).c_str(), c.extra_flags, &kind);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));
    EXPECT_EQ(kind, c.kind);
    if (!c.opens) {
      EXPECT_EQ(fd, -1);
      EXPECT_EQ(errno, c.error);
      // What opened was closed again through the same driver.
      EXPECT_EQ(counted.Calls(), c.kind != 0 ? 2 : 1);
      continue;
    }
    ASSERT_GE(fd, 0);
    EXPECT_EQ(counted.Calls(), 1);
    EXPECT_EQ(fcntl(fd, F_GETFL) & O_NONBLOCK, 0);
    EXPECT_NE(fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
    char bytes[4] = {};
    EXPECT_EQ(read(fd, bytes, sizeof bytes), 3);
    EXPECT_STREQ(bytes, "ART");
    close(fd);
  }
  EXPECT_STREQ(door::WhyNotOpened(S_IFIFO, EINVAL), "a FIFO");
  EXPECT_STREQ(door::WhyNotOpened(0, ENOENT), std::strerror(ENOENT));
}

}  // namespace
