// The recipes of docs/bbs-setup.md, run as written: each test takes its
// command line (or menu entry, or script) out of the page's marked block,
// fills in the BBS's placeholders, writes the drop file that BBS writes and
// starts the gallery's start script on the line that BBS gives. The caller
// answers the terminal question and quits; the log then names the caller of
// that drop file, so the door read the file the recipe points at.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <pwd.h>
#include <grp.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "door/testing/utf8_text.h"
#include "support/program_runner.h"
#include "support/door_fixture.h"
#include "tools/install_support.h"

namespace {

using door_test::TempDir;
using install_test::AnswerAndQuit;
using install_test::LogHeader;
using program_test::ChildSetup;
using program_test::ProgramRun;
using program_test::Transport;
using Substitutions = std::vector<std::pair<std::string, std::string>>;

constexpr int kAcceptMs = 10000;

// The fenced block after "<!-- recipe: name -->" in docs/bbs-setup.md.
std::string Recipe(const std::string& name) {
  std::ifstream in(std::string(MURANTIX_SOURCE_DIR) + "/docs/bbs-setup.md");
  const std::string marker = "<!-- recipe: " + name + " -->";
  std::string line, block;
  bool seen = false, inside = false;
  while (std::getline(in, line)) {
    if (!seen) {
      seen = line == marker;
    } else if (!inside) {
      inside = line.rfind("```", 0) == 0;
    } else if (line.rfind("```", 0) == 0) {
      return block;
    } else {
      block += line + "\n";
    }
  }
  ADD_FAILURE() << "no recipe " << name << " in docs/bbs-setup.md";
  return "";
}

std::string Substitute(std::string text, const Substitutions& substitutions) {
  for (const auto& [from, to] : substitutions) {
    for (size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size()) text.replace(at, from.size(), to);
  }
  return text;
}

// A command line split at blanks, as a BBS splits it.
std::vector<std::string> Words(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> words;
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

// The door module entry of an ENiGMA menu: cmd, the args list, io.
struct DoorModule {
  std::vector<std::string> command;
  std::string io;
};

std::string ValueAfter(const std::string& line, const std::string& key) {
  const size_t at = line.find(key);
  return at == std::string::npos ? "" : Words(line.substr(at + key.size())).at(0);
}

DoorModule ParseDoorModule(const std::string& hjson) {
  DoorModule module;
  std::istringstream in(hjson);
  bool in_args = false;
  for (std::string line; std::getline(in, line);) {
    if (in_args) {
      if (line.find(']') != std::string::npos) {
        in_args = false;
        continue;
      }
      const size_t open = line.find('"'), close = line.rfind('"');
      if (open != std::string::npos && close > open) module.command.push_back(line.substr(open + 1, close - open - 1));
    } else if (line.find("cmd:") != std::string::npos) {
      module.command.insert(module.command.begin(), ValueAfter(line, "cmd:"));
    } else if (line.find("args: [") != std::string::npos) {
      in_args = true;
    } else if (line.find("io:") != std::string::npos) {
      module.io = ValueAfter(line, "io:");
    }
  }
  return module;
}

// DOOR32.SYS as a BBS writes it for a telnet caller on socket handle fd.
std::string Door32(int fd) {
  return "2\r\n" + std::to_string(fd) + "\r\n38400\r\nExampleBBS 1.0\r\n7\r\nAda Wexler\r\nPixel\r\n50\r\n45\r\n1\r\n1\r\n";
}

std::string Dorinfo(const std::string& first, const std::string& last) {
  return "Gallery BBS\r\nJo\r\nSysop\r\nCOM1\r\n38400 BAUD,N,8,1\r\n0\r\n" + first + "\r\n" + last +
         "\r\nSpringfield\r\n1\r\n10\r\n60\r\n-1\r\n";
}

// Lines with DOS line ends.
std::string DosLines(const std::string& text) { return Substitute(text, {{"\n", "\r\n"}}); }

class BbsRecipesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gallery = work / "gallery";
    ASSERT_TRUE(install_test::MakeGallery(std::string(MURANTIX_SOURCE_DIR) + "/scripts/murantix-setup", gallery,
                                          {"--copy-tools", "--program", MURANTIX_BINARY}));
  }

  // The recipe's command with the gallery and the BBS's own directories here.
  std::vector<std::string> Command(const std::string& recipe, Substitutions placeholders) const {
    placeholders.insert(placeholders.begin(), {"/srv/murantix", gallery});
    return Words(Substitute(Recipe(recipe), placeholders));
  }
  std::string Node(const std::string& name) const {
    mkdir((bbs / name).c_str(), 0755);
    return bbs / name;
  }
  std::string Log() const { return work.Read("gallery/murantix.log"); }

  // The door with the caller's telnet socket inherited as fd, its standard
  // output and error in pipes.
  static bool StartWithSocket(ProgramRun& run, const std::vector<std::string>& command, const std::string& dir, int fd) {
    int sv[2], out[2], err[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, sv) != 0 || pipe(out) != 0 || pipe(err) != 0) return false;
    run.SetProgram(command.at(0));
    run.SetStream(ProgramRun::kCaller, sv[0]);
    run.SetKeysFd(sv[0]);
    run.SetStream(ProgramRun::kStdout, out[0]);
    run.SetStream(ProgramRun::kStderr, err[0]);
    run.Start(ChildSetup{dir, {command.begin() + 1, command.end()}, {{1, out[1]}, {2, err[1]}, {fd, sv[1]}}, -1});
    close(sv[1]);
    close(out[1]);
    close(err[1]);
    return run.started();
  }
  static bool StartOnStdio(ProgramRun& run, const std::vector<std::string>& command, const std::string& dir,
                           Transport transport) {
    run.SetProgram(command.at(0));
    return program_test::StartOnStdio(run, transport, dir, {command.begin() + 1, command.end()});
  }

  TempDir work, bbs;
  std::string gallery;
};

TEST_F(BbsRecipesTest, SynchronetStandardIo) {
  const std::string node = Node("node1");
  bbs.Write("node1/DOOR.SYS", program_test::DoorSys());
  const auto command = Command("synchronet-stdio", {{"%N", node + "/"}});
  ProgramRun run;
  ASSERT_TRUE(StartOnStdio(run, command, bbs.path(), Transport::kPipes));
  ASSERT_TRUE(AnswerAndQuit(run));
  EXPECT_NE(Log().find(LogHeader("Ada Wexler", "38400")), std::string::npos) << Log();
  EXPECT_EQ(program_test::DirectoryEntries(node), std::vector<std::string>{"DOOR.SYS"});
}

// The second program for callers on UTF-8 terminals: the demo menu's block
// and line characters reach the caller as UTF-8, and nothing else does.
TEST_F(BbsRecipesTest, SynchronetStandardIoForUtf8Terminals) {
  const std::string node = Node("node1");
  bbs.Write("node1/DOOR.SYS", program_test::DoorSys());
  const auto command = Command("synchronet-stdio-utf8", {{"%N", node + "/"}});
  ASSERT_EQ(command.back(), "--utf8");
  ProgramRun run;
  ASSERT_TRUE(StartOnStdio(run, command, bbs.path(), Transport::kPipes));
  ASSERT_TRUE(AnswerAndQuit(run));
  EXPECT_EQ(door::FirstNonUtf8(run.output()), std::string::npos) << door_test::Printable(run.output());
  for (const char* glyph : {"█", "═", "║"}) EXPECT_NE(run.output().find(glyph), std::string::npos) << glyph;
  EXPECT_NE(Log().find(LogHeader("Ada Wexler", "38400")), std::string::npos) << Log();
}

TEST_F(BbsRecipesTest, SynchronetSocket) {
  constexpr int kHandle = 6;
  const std::string node = Node("node1");
  bbs.Write("node1/DOOR32.SYS", Door32(kHandle));
  const auto command = Command("synchronet-socket", {{"%N", node + "/"}, {"%H", std::to_string(kHandle)}});
  ProgramRun run;
  ASSERT_TRUE(StartWithSocket(run, command, bbs.path(), kHandle));
  // The caller's telnet client negotiates first; none of it is a key.
  ASSERT_TRUE(run.Send("\xff\xfd\x01\xff\xfb\x1f"));
  ASSERT_TRUE(AnswerAndQuit(run));
  EXPECT_EQ(run.output(ProgramRun::kStdout), "");
  EXPECT_NE(Log().find(LogHeader("Ada Wexler", "38400")), std::string::npos) << Log();
}

// Mystic on Linux puts the caller on the door's standard input and output
// itself; --stdio wins over the socket handle its door32.sys names.
TEST_F(BbsRecipesTest, MysticDoor32OnStandardIo) {
  const std::string node = Node("temp1");
  bbs.Write("temp1/door32.sys", Door32(7));
  const auto command = Command("mystic", {{"%P", node + "/"}});
  ASSERT_EQ(command.back(), "--stdio");
  ProgramRun run;
  ASSERT_TRUE(StartOnStdio(run, command, bbs.path(), Transport::kPty));
  ASSERT_TRUE(AnswerAndQuit(run));
  EXPECT_NE(Log().find(LogHeader("Ada Wexler", "38400")), std::string::npos) << Log();
}

// io: stdio runs the door on a pty.
TEST_F(BbsRecipesTest, EnigmaStandardIoOnAPty) {
  const std::string node = Node("drop");
  bbs.Write("drop/DOOR.SYS", program_test::DoorSys());
  const DoorModule module =
      ParseDoorModule(Substitute(Recipe("enigma-stdio"), {{"/srv/murantix", gallery}, {"{dropFilePath}", node + "/DOOR.SYS"}}));
  ASSERT_EQ(module.io, "stdio");
  ASSERT_EQ(module.command.size(), 3u);
  ProgramRun run;
  ASSERT_TRUE(StartOnStdio(run, module.command, bbs.path(), Transport::kPty));
  ASSERT_TRUE(AnswerAndQuit(run));
  EXPECT_NE(Log().find(LogHeader("Ada Wexler", "38400")), std::string::npos) << Log();
}

// io: socket: the BBS listens on a loopback port and the door connects.
TEST_F(BbsRecipesTest, EnigmaSocketTheDoorConnectsTo) {
  const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(listener, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(listen(listener, 1), 0);
  ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
  const std::string port = std::to_string(ntohs(address.sin_port));

  const std::string node = Node("drop");
  bbs.Write("drop/DOOR.SYS", program_test::DoorSys());
  const DoorModule module = ParseDoorModule(Substitute(
      Recipe("enigma-socket"), {{"/srv/murantix", gallery}, {"{dropFilePath}", node + "/DOOR.SYS"}, {"{srvPort}", port}}));
  ASSERT_EQ(module.io, "socket");
  ASSERT_EQ(module.command.size(), 3u);

  int out[2], err[2];
  ASSERT_TRUE(pipe(out) == 0 && pipe(err) == 0);
  ProgramRun run;
  run.SetProgram(module.command[0]);
  run.SetStream(ProgramRun::kStdout, out[0]);
  run.SetStream(ProgramRun::kStderr, err[0]);
  run.Start(ChildSetup{bbs.path(), {module.command.begin() + 1, module.command.end()}, {{1, out[1]}, {2, err[1]}}, -1});
  close(out[1]);
  close(err[1]);
  pollfd waiting{listener, POLLIN, 0};
  ASSERT_EQ(poll(&waiting, 1, kAcceptMs), 1) << "the door did not connect";
  const int caller = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
  close(listener);
  ASSERT_GE(caller, 0);
  run.SetStream(ProgramRun::kCaller, caller);
  run.SetKeysFd(caller);
  ASSERT_TRUE(AnswerAndQuit(run));
  EXPECT_NE(Log().find(LogHeader("Ada Wexler", "38400")), std::string::npos) << Log();
}

// Talisman runs the wrapper script with the node number; the script finds
// temp/N/door.sys, and --stdio wins over the door32.sys beside it.
TEST_F(BbsRecipesTest, TalismanWrapperWithTheNodeNumber) {
  const std::string temp = Node("temp");
  Node("temp/2");
  bbs.Write("temp/2/door.sys", program_test::DoorSys());
  bbs.Write("temp/2/door32.sys", Door32(9));
  const std::string script =
      Substitute(Recipe("talisman"), {{"/srv/murantix", gallery}, {"/home/bbs/talisman/temp", temp}});
  work.Write("talisman-door", script);
  chmod((work / "talisman-door").c_str(), 0755);
  ProgramRun run;
  ASSERT_TRUE(StartOnStdio(run, {work / "talisman-door", "2"}, bbs.path(), Transport::kSocketPair));
  ASSERT_TRUE(AnswerAndQuit(run));
  EXPECT_NE(Log().find(LogHeader("Ada Wexler", "38400")), std::string::npos) << Log();
}

// A pty stands in for the modem line: its slave is the device the door
// opens, its master the caller's modem.
TEST_F(BbsRecipesTest, SerialLineFromABbsNode) {
  int master = -1, slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  const std::string device = ptsname(master);
  const std::string node = Node("node1");
  bbs.Write("node1/DORINFO1.DEF", Dorinfo("Ann", "Caller"));
  const auto command = Command("serial-bbs", {{"/dev/ttyS0", device}, {"/srv/bbs/node1", node}});
  int out[2], err[2];
  ASSERT_TRUE(pipe(out) == 0 && pipe(err) == 0);
  ProgramRun run;
  run.SetProgram(command.at(0));
  run.SetStream(ProgramRun::kCaller, master);
  run.SetKeysFd(master);
  run.SetStream(ProgramRun::kStdout, out[0]);
  run.SetStream(ProgramRun::kStderr, err[0]);
  run.Start(ChildSetup{bbs.path(), {command.begin() + 1, command.end()}, {{1, out[1]}, {2, err[1]}}, -1});
  close(out[1]);
  close(err[1]);
  EXPECT_TRUE(AnswerAndQuit(run));
  close(slave);
  EXPECT_NE(Log().find(LogHeader("Ann Caller", "38400")), std::string::npos) << Log();
}

// The getty recipe: the sysop's drop file and start script as the page gives
// them, the script run on a terminal as agetty runs its login program.
TEST_F(BbsRecipesTest, DoorAloneOnALineUnderGetty) {
  if (geteuid() != 0) GTEST_SKIP() << "the script leaves root with setpriv";
  const passwd* user = getpwuid(geteuid());
  const group* users = getgrgid(getegid());
  ASSERT_TRUE(user != nullptr && users != nullptr);
  Node("serial-line");
  bbs.Write("serial-line/DORINFO1.DEF", DosLines(Recipe("getty-dorinfo")));
  const std::string script = Substitute(Recipe("getty-script"), {{"/srv/murantix", gallery},
                                                                 {"/srv/bbs", bbs.path()},
                                                                 {"--reuid=bbs", std::string("--reuid=") + user->pw_name},
                                                                 {"--regid=bbs", std::string("--regid=") + users->gr_name}});
  work.Write("serial-call", script);
  chmod((work / "serial-call").c_str(), 0755);

  winsize size{25, 80, 0, 0};
  int master = -1, slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, &size), 0);
  ProgramRun run;
  run.SetProgram(work / "serial-call");
  run.SetStream(ProgramRun::kCaller, master);
  run.SetKeysFd(master);
  run.Start(ChildSetup{"/", {"--", ""}, {}, slave});
  EXPECT_TRUE(AnswerAndQuit(run));
  close(slave);
  EXPECT_NE(Log().find(LogHeader("Serial Caller", "38400")), std::string::npos) << Log();
}

// Two nodes at once on one gallery, their DORINFOn.DEF in one shared
// directory, the node number in TASK: each reads its own file, both list the
// catalogue at the same time, and the one log holds both sessions.
TEST_F(BbsRecipesTest, TwoNodesShareTheGalleryWithTheirOwnDropFiles) {
  const std::string dropfiles = Node("dropfiles");
  bbs.Write("dropfiles/DORINFO1.DEF", Dorinfo("Ann", "Caller"));
  bbs.Write("dropfiles/DORINFO2.DEF", Dorinfo("Bea", "Second"));
  const std::string catalogue = work.Read("gallery/Murantix.dat");
  const std::string script = Substitute(Recipe("nodes-task"), {{"/srv/murantix", gallery}, {"/srv/bbs", bbs.path()}});
  ASSERT_NE(script.find("TASK=2"), std::string::npos) << script;

  ProgramRun node1, node2;
  ASSERT_TRUE(StartOnStdio(node1, {"/bin/sh", "-c", Substitute(script, {{"TASK=2", "TASK=1"}})}, bbs.path(),
                           Transport::kPipes));
  ASSERT_TRUE(StartOnStdio(node2, {"/bin/sh", "-c", script}, bbs.path(), Transport::kPipes));
  for (ProgramRun* run : {&node1, &node2}) {
    ASSERT_TRUE(program_test::AfterBytes(*run, 0, "Ansi", "a", 10000));
    ASSERT_TRUE(program_test::AfterBytes(*run, 0, "Your choice", "t", 10000));
  }
  for (ProgramRun* run : {&node1, &node2}) {
    ASSERT_TRUE(program_test::AfterBytes(*run, 0, "Space to tag files", "q", 10000));
  }
  for (ProgramRun* run : {&node1, &node2}) {
    const size_t mark = run->output().size();
    ASSERT_TRUE(program_test::AfterBytes(*run, mark, "Your choice", "q", 10000));
    ASSERT_TRUE(run->WaitForExit(10000));
    EXPECT_EQ(run->ExitCode(), 0);
  }
  EXPECT_NE(Log().find(LogHeader("Ann Caller", "38400")), std::string::npos) << Log();
  EXPECT_NE(Log().find(LogHeader("Bea Second", "38400")), std::string::npos) << Log();
  EXPECT_EQ(work.Read("gallery/Murantix.dat"), catalogue);
  struct stat st {};
  EXPECT_EQ(stat((gallery + "/Murantix.lck").c_str(), &st), 0) << "no lock file beside the catalogue";
}

}  // namespace
