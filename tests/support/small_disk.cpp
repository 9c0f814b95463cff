/*
 * Runs a test body in a forked child whose temporary directory is a tmpfs of a given size. The
 * child mounts it in its own mount namespace, so the parent never sees the mount and it goes away
 * with the child. A pipe carries the reason when mounting fails, the exit status carries the
 * verdict. DiskFiller uses up the space and gives part of it back.
 */
#include "support/small_disk.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace door_test {

namespace {

// Kept apart from 0 and 1, with which the child reports the body's result.
constexpr int kUnavailableCode = 77;

// Opens without O_CREAT, for files that exist in /proc. The text goes in one write, as the kernel
// takes an id map only once.
bool WriteText(const char* path, const std::string& text) {
  const int fd = open(path, O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  close(fd);
  return ok;
}

// In the child: a mount namespace of its own, as root or as the root of a new
// user namespace. An empty string on success, otherwise what failed.
std::string EnterMountNamespace() {
  if (unshare(CLONE_NEWNS) == 0) return "";
  // Saved before the second unshare overwrites it. The ids are read here too, since inside a new
  // user namespace they are unmapped.
  const int first = errno;
  const uid_t uid = getuid();
  const gid_t gid = getgid();
  if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) {
    return std::string("unshare: ") + std::strerror(first) + ", with a user namespace: " + std::strerror(errno);
  }
  // Without privileges, gid_map can be written only after setgroups is denied. "0 1000 1" maps
  // root inside to user 1000 outside, for one id.
  if (!WriteText("/proc/self/setgroups", "deny") || !WriteText("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
      !WriteText("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1")) {
    return "cannot map the user namespace";
  }
  return "";
}

// Mounts the small file system on an empty directory of its own, never over
// /tmp itself, which may hold the build the test runs from, and makes it the
// child's TMPDIR.
std::string MountSmallDisk(size_t bytes, const std::string& mount_point) {
  std::string failed = EnterMountNamespace();
  if (!failed.empty()) return failed;
  // Must come before the tmpfs mount: under a shared root the new mount would spread back to the
  // parent's namespace.
  if (mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
    return std::string("making the mounts private: ") + std::strerror(errno);
  }
  const std::string options = "size=" + std::to_string(bytes) + ",mode=1777";
  if (mount("tmpfs", mount_point.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0) {
    return std::string("mount -t tmpfs: ") + std::strerror(errno);
  }
  setenv("TMPDIR", mount_point.c_str(), 1);
  return "";
}

SmallDiskRun RunInChild(size_t bytes, const std::string& mount_point, const std::function<void()>& body,
                        std::string* why) {
  int report[2];
  if (pipe(report) != 0) return SmallDiskRun::kFailed;
  // Otherwise text still buffered would be copied by fork and printed twice.
  std::fflush(stdout);
  const pid_t child = fork();
  if (child < 0) return SmallDiskRun::kFailed;
  if (child == 0) {
    close(report[0]);
    const std::string failed = MountSmallDisk(bytes, mount_point);
    if (!failed.empty()) {
      if (write(report[1], failed.data(), failed.size()) < 0) {
        // The code alone still says it.
      }
      _exit(kUnavailableCode);
    }
    close(report[1]);
    body();
    std::fflush(stdout);
    _exit(::testing::Test::HasFailure() ? 1 : 0);
  }
  // The parent's read ends only when each copy of the write end is closed, so both sides close
  // theirs before the body can hold things up.
  close(report[1]);
  char text[256];
  const ssize_t got = read(report[0], text, sizeof text);
  close(report[0]);
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == kUnavailableCode) {
    if (why != nullptr) *why = got > 0 ? std::string(text, static_cast<size_t>(got)) : "no small file system";
    return SmallDiskRun::kUnavailable;
  }
  // A child ended by a signal counts as failed.
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? SmallDiskRun::kPassed : SmallDiskRun::kFailed;
}

}  // namespace

SmallDiskRun RunOnSmallDisk(size_t bytes, const std::function<void()>& body, std::string* why) {
  char mount_point[] = "/tmp/murantix-disk-XXXXXX";
  if (mkdtemp(mount_point) == nullptr) return SmallDiskRun::kFailed;
  const SmallDiskRun result = RunInChild(bytes, mount_point, body, why);
  // The directory is empty here, because the mount existed only in the child's namespace.
  rmdir(mount_point);
  return result;
}

DiskFiller::~DiskFiller() { Remove(); }

bool DiskFiller::Fill() {
  // Opened once; a Fill after Free goes on from size_.
  if (fd_ < 0) fd_ = open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd_ < 0) return false;
  static const char kZeros[65536] = {};
  for (;;) {
    const ssize_t put = pwrite(fd_, kZeros, sizeof kZeros, size_);
    if (put > 0) {
      size_ += put;
      continue;
    }
    if (put < 0 && errno == EINTR) continue;
    // Only a full disk counts as success; a short write before it just advances size_.
    return put < 0 && errno == ENOSPC;
  }
}

void DiskFiller::Free(size_t bytes) {
  if (fd_ < 0) return;
  const off_t page = sysconf(_SC_PAGESIZE);
  // Rounds up to whole pages: with 4096-byte pages, 5000 bytes make 2 pages, and a size_ of 40960
  // drops to 32768. Asking for more than the file holds empties it.
  const off_t pages = static_cast<off_t>((bytes + static_cast<size_t>(page) - 1) / static_cast<size_t>(page));
  size_ = std::max<off_t>(0, (size_ / page - pages) * page);
  if (ftruncate(fd_, size_) != 0) {
    // The space stays taken; the test sees that.
  }
}

// May be called again, also by the destructor: fd_ is -1 after the first time.
void DiskFiller::Remove() {
  if (fd_ < 0) return;
  close(fd_);
  fd_ = -1;
  unlink(path_.c_str());
  size_ = 0;
}

}  // namespace door_test
