// A gallery for whole-program fault runs: configuration with the shipped
// archivers and a stand-in protocol program, screen files with a mark each
// to wait for, three catalogued art files, and a zip that the stand-in
// protocol "receives" for an upload. The caller is the sysop.
#pragma once

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/program_runner.h"
#include "support/catalogue_files.h"
#include "support/door_fixture.h"

namespace fault_test {

constexpr char kMenuMark[] = "GALLERY MAIN MENU";
constexpr char kSysopMark[] = "SYSOP MENU SCREEN";
constexpr char kPromptBar[] = "    Space to tag files   U=up   D=down   Enter=Continue    Q=quit    ";
constexpr char kLogHeader[] = "\r\n----------------------------------------\r\nAda Wexler 38400 \r\n";

inline std::string ArtText(const std::string& name) { return "PICTURE CALLED " + name; }

class FaultGallery {
 public:
  explicit FaultGallery(const std::string& bps = "38400") {
    const std::string tools = program_test::ToolsDirectory(dir_.path());
    mkdir((dir_ / "art").c_str(), 0755);
    mkdir((dir_ / "send").c_str(), 0755);
    // The stand-in protocol: receiving copies the prepared zip, sending does nothing.
    dir_.Write("proto", "#!/bin/sh\n[ \"$3\" = rz ] && [ -n \"$4\" ] && cp " + (dir_ / "send/upload.zip") + " \"$4\"\nexit 0\n");
    chmod((dir_ / "proto").c_str(), 0755);
    dir_.Write("Murantix.cfg",
               "SysopAccessLevel 50\r\n"
               "MaximumDownloadSize 5000\r\n"
               "AnsiFileDirectory art\r\n"
               "MurantixHomeDirectory " + dir_.path() + "\r\n"
               "[ARCHIVES]\r\n"
               "pkzip " + tools + "\r\n"
               "[PROTOCOLS]\r\n"
               "ZMODEM " + (dir_ / "proto") + "\r\n");
    dir_.Write("DOOR.SYS", program_test::DoorSys(bps, "50"));
    dir_.Write("Murantix.ANS", std::string("\x1b[2;20H") + kMenuMark);
    dir_.Write("ansiinfo.ANS", "\x1b[3;5HArt information");
    dir_.Write("mxansisy.ANS", std::string("\x1b[2;20H") + kSysopMark);
    std::vector<door_test::HandRecord> records;
    for (const char* name : {"ART01.ANS", "ART02.ANS", "ART03.ANS"}) {
      records.push_back(door_test::NamedRecord(name));
      dir_.Write(std::string("art/") + name, "\x1b[0;35m\x1b[5;10H" + ArtText(name));
    }
    dir_.Write("Murantix.dat", door_test::HandCatalogue(records));
    dir_.Write("send/CAT.ANS", "\x1b[0;36m" + ArtText("CAT.ANS") + "\r\n");
    program_test::RunTool({"zip", "-q", "upload.zip", "CAT.ANS"}, dir_ / "send", -1, 15000);
  }

  const door_test::TempDir& dir() const { return dir_; }
  std::string Log() const { return dir_.Read("murantix.log"); }
  bool HasLog() const {
    struct stat st {};
    return stat((dir_ / "murantix.log").c_str(), &st) == 0;
  }

  // The door on a socket pair as its standard input and output.
  bool Start(program_test::ProgramRun& run, std::vector<std::string> extra = {}) {
    std::vector<std::string> args = {"--stdio", dir_ / "DOOR.SYS"};
    args.insert(args.end(), extra.begin(), extra.end());
    return program_test::StartOnStdio(run, program_test::Transport::kSocketPair, dir_.path(), args);
  }

  // The door on an inherited telnet socket (--socket=3); the test's end of
  // the pair is left in *caller_fd. Standard output and error into pipes.
  bool StartOnSocket(program_test::ProgramRun& run, int* caller_fd) {
    int sv[2], out[2], err[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, sv) != 0 || pipe(out) != 0 || pipe(err) != 0) return false;
    run.SetStream(program_test::ProgramRun::kCaller, sv[0]);
    run.SetKeysFd(sv[0]);
    run.SetStream(program_test::ProgramRun::kStdout, out[0]);
    run.SetStream(program_test::ProgramRun::kStderr, err[0]);
    run.Start(program_test::ChildSetup{
        dir_.path(), {"--socket=3", dir_ / "DOOR.SYS"}, {{3, sv[1]}, {1, out[1]}, {2, err[1]}}, -1});
    close(sv[1]);
    close(out[1]);
    close(err[1]);
    *caller_fd = sv[0];
    return run.started();
  }

  // Transfer directories left in the art directory.
  std::vector<std::string> TransferDirectories() const {
    std::vector<std::string> left;
    for (const std::string& name : program_test::DirectoryEntries(dir_ / "art")) {
      if (name.rfind("TMP", 0) == 0) left.push_back(name);
    }
    return left;
  }

 private:
  door_test::TempDir dir_;
};

}  // namespace fault_test
