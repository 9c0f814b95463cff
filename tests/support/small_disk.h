// A small file system for tests that need a disk to run full: a tmpfs of a
// given size mounted on a fresh directory in a private mount namespace of a
// child process and made its TMPDIR, so every temporary directory the child
// (and whatever it starts) makes lies on it, and nothing of it is seen outside.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <string>

namespace door_test {

enum class SmallDiskRun { kPassed, kFailed, kUnavailable };

// Forks; the child gets the small disk as its TMPDIR (as root directly, otherwise in a user
// namespace of its own) and runs body, whose gtest failures it prints. The
// result is kFailed when the body had a failure, kUnavailable (with the reason
// in *why) when no such file system could be made here.
SmallDiskRun RunOnSmallDisk(size_t bytes, const std::function<void()>& body, std::string* why);

// Takes the free space of the file system holding a directory, and gives it
// back: a file of zeros written until the system refuses more.
class DiskFiller {
 public:
  explicit DiskFiller(std::string path) : path_(std::move(path)) {}
  ~DiskFiller();
  DiskFiller(const DiskFiller&) = delete;
  DiskFiller& operator=(const DiskFiller&) = delete;
  // Fills the disk; false when it did not end in "no space".
  bool Fill();
  // Frees about this many bytes again (whole pages).
  void Free(size_t bytes);
  // Removes the file: all its space is free again.
  void Remove();

 private:
  std::string path_;
  int fd_ = -1;
  off_t size_ = 0;
};

}  // namespace door_test
