// A file-system driver for fault runs: every call goes to the real file
// system and is counted, and the call numbered `at` fails with ENOSPC (a
// full disk) or EIO (a failing disk), or ends the process there with SIGKILL
// (a power cut), before it reaches the disk. Only that one call fails.
//
// Linked into the test builds murantix_faulty and murantix-catalogue-faulty,
// which take the fault from the environment:
//   MURANTIX_FAULT=nospace:N | eio:N | kill:N   the call that fails
//   MURANTIX_FAULT=count                        no fault; the calls are counted
//   MURANTIX_FAULT_TRACE=PATH                   a line is appended there when
//                                               the fault fires ("N kind call
//                                               path"), and for count the
//                                               number of calls at exit
#pragma once

#include <sys/types.h>

#include <map>
#include <string>

#include "door/drivers/file_system.h"

namespace door_test {

enum class FaultKind { kNone, kNoSpace, kIoError, kKill };

const char* FaultKindName(FaultKind kind);  // "nospace", "eio", "kill", "count"

class FaultyFiles final : public door::FileSystem {
 public:
  // at 0: no call fails, they are only counted.
  FaultyFiles(FaultKind kind, long at) : kind_(kind), at_(at) {}

  long Calls() const { return calls_; }
  bool Fired() const { return fired_; }
  // The call that failed, as "N kind call path"; empty before.
  const std::string& FiredCall() const { return fired_call_; }
  // A descriptor the line of the failed call is appended to (-1: none).
  void TraceTo(int fd) { trace_fd_ = fd; }

  int Open(const char* path, int flags, mode_t mode) override;
  int OpenTemporary(char* pattern, int flags) override;
  ssize_t Read(int fd, void* bytes, size_t count) override;
  ssize_t ReadAt(int fd, void* bytes, size_t count, off_t offset) override;
  ssize_t Write(int fd, const void* bytes, size_t count) override;
  ssize_t WriteAt(int fd, const void* bytes, size_t count, off_t offset) override;
  int Sync(int fd) override;
  int Truncate(int fd, off_t length) override;
  int Close(int fd) override;
  int Link(const char* from, const char* to) override;
  int LinkOpenFile(int fd, const char* to) override;
  int Rename(const char* from, const char* to) override;
  int RenameNoReplaceAt(int from_dir, const char* from, int to_dir, const char* to) override;
  int Unlink(const char* path) override;
  int UnlinkAt(int dir_fd, const char* name, int flags) override;
  int MakeDirectory(const char* path, mode_t mode) override;
  int RemoveDirectory(const char* path) override;

 private:
  // Counts a call; true when it is the one to fail (errno is then set). A
  // kill ends the process here.
  bool Fails(const char* call, const std::string& path);
  std::string PathOf(int fd) const;
  std::string InDirectory(int dir_fd, const char* name) const;
  void Opened(int fd, const std::string& path);

  FaultKind kind_;
  long at_;
  long calls_ = 0;
  bool fired_ = false;
  std::string fired_call_;
  int trace_fd_ = -1;
  std::map<int, std::string> paths_;  // what each open descriptor is, for the trace
};

// For the fault builds' entry points: installs a FaultyFiles as the
// file-system driver when MURANTIX_FAULT is set. A value that is not one of
// the forms above is reported on standard error and ends the program with
// code 2.
void InstallFaultFromEnvironment();

}  // namespace door_test
