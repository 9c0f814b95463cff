/*
 * Drives od_init from an empty or partly filled od_control and checks the session it sets up. The
 * read routine is replaced by one that finds nothing or one that calls g_fill_from_file, so the
 * tests choose between a local login, a remote caller and a failed start. Failed starts end the
 * program, so they run inside ExitCode, with CaptureStdout around it to collect the message. Tests
 * that loop over cases reset the door before each one, because od_init does nothing while a
 * session is running.
 */
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "door/session/session_state.h"
#include "door/session/supervisor_state.h"
#include "support/door_fixture.h"
#include "door/testing/reset_door.h"

namespace {

using door_test::DoorTest;

int g_reads = 0;
int g_hook_calls = 0;
// What a successful FileRead puts into od_control; null leaves the fields as they were.
void (*g_fill_from_file)() = nullptr;

// The false result sends od_init on to the local login hook, and without a local login to the
// critical error.
bool NoFileRead() {
  ++g_reads;
  return false;
}

bool FileRead() {
  ++g_reads;
  if (g_fill_from_file != nullptr) g_fill_from_file();
  return true;
}

// Setting local_login from inside the hook is how a program accepts a local session once no file
// was found.
void SetLocalLogin() {
  ++g_hook_calls;
  od_control.local_login = 1;
}

void RemoteCallerFromFile() {
  od_control.caller_bps = 38400;
  std::snprintf(od_control.caller_name, sizeof od_control.caller_name, "%s", "Ann Caller");
  od_control.time_left = 45;
  od_control.caller_rip = 1;
}

class SessionStart : public DoorTest {
 protected:
  void SetUp() override {
    DoorTest::SetUp();
    // These globals are shared by all tests in the process, so counts and the fill function would
    // otherwise carry over.
    g_reads = 0;
    g_hook_calls = 0;
    g_fill_from_file = nullptr;
    door::door_info_file_routines().read = NoFileRead;
  }

  // Runs f with standard output going into a pipe; returns what it wrote.
  template <typename F>
  std::string CaptureStdout(F&& f) {
    // Text still buffered by stdio would otherwise land in the pipe and be taken for output of f.
    std::fflush(stdout);
    int pipe_fds[2];
    EXPECT_EQ(pipe(pipe_fds), 0);
    int saved = dup(STDOUT_FILENO);
    dup2(pipe_fds[1], STDOUT_FILENO);
    // Standard output is now the write end in this process, so putting the old one back below
    // closes it and the reader can reach the end. Nothing reads until f returns, so f must write
    // less than the pipe holds. It must also return normally, or standard output stays redirected;
    // callers therefore catch the exit inside f.
    close(pipe_fds[1]);
    f();
    // Must come before the old descriptor is put back, or buffered text would go there and not
    // into the pipe.
    std::fflush(stdout);
    dup2(saved, STDOUT_FILENO);
    close(saved);
    // Keeps the loop from waiting if some other process still holds a copy of the write end.
    fcntl(pipe_fds[0], F_SETFL, O_NONBLOCK);
    std::string out;
    char buffer[256];
    for (ssize_t n; (n = read(pipe_fds[0], buffer, sizeof buffer)) > 0;) out.append(buffer, static_cast<size_t>(n));
    close(pipe_fds[0]);
    return out;
  }
};

TEST_F(SessionStart, NoFileAndLocalLoginHookGivesLocalSession) {
  od_control.on_local_login = SetLocalLogin;
  // Set to 0 to show that a local session turns ANSI on regardless; 1 is expected below.
  od_control.caller_ansi = 0;
  od_init();

  EXPECT_EQ(g_reads, 1);
  EXPECT_EQ(g_hook_calls, 1);
  EXPECT_TRUE(door::SessionStarted());
  EXPECT_EQ(od_control.drop_file_kind, kDropLocal);
  EXPECT_EQ(od_control.caller_bps, 0u);
  EXPECT_STREQ(od_control.caller_name, "Sysop");
  EXPECT_STREQ(od_control.sysop_name, "Sysop");
  EXPECT_STREQ(od_control.caller_location, "Unknown Location");
  EXPECT_EQ(od_control.time_left, 60);
  EXPECT_EQ(od_control.caller_security, 0);
  EXPECT_EQ(od_control.caller_ansi, 1);
  EXPECT_EQ(od_control.caller_avatar, 0);
  EXPECT_EQ(od_control.caller_rip, 0);
  EXPECT_EQ(od_control.current_attribute, -1);
  EXPECT_EQ(od_control.inactivity_timeout, 200);
  EXPECT_EQ(od_control.inactivity_warning, 10);
  EXPECT_EQ(od_control.remote_keyboard, 1);
  EXPECT_EQ(od_control.status_line_enabled, 1);
  EXPECT_EQ(od_control.page_pausing, 1);
  EXPECT_EQ(od_control.user_flags, 6);
  EXPECT_EQ(od_control.bbs_node, 1);
  const unsigned char box[6] = {218, 196, 191, 179, 192, 217};
  EXPECT_EQ(std::memcmp(od_control.box_chars, box, 6), 0);
}

TEST_F(SessionStart, LocalLoginSetBeforeStartLooksForNoFile) {
  od_control.local_login = 1;
  od_control.on_local_login = SetLocalLogin;
  od_init();
  EXPECT_EQ(g_reads, 0);
  // The hook is there to settle a missing file; with the login already local it has no part to
  // play.
  EXPECT_EQ(g_hook_calls, 0);
  EXPECT_EQ(od_control.drop_file_kind, kDropLocal);
  EXPECT_EQ(od_control.time_left, 60);
}

// The caller's name falls back on the sysop's name, which itself falls back on "Sysop". So "Jo
// Sysop" with no caller gives "Jo Sysop", while "Ann" stays even when no sysop is named. The
// location follows the BBS name alone.
TEST_F(SessionStart, LocalNamesAndLocation) {
  struct Case {
    const char* bbs_name;
    const char* sysop_name;
    const char* caller_name;
    const char* want_location;
    const char* want_caller;
  } cases[] = {
      {"", "", "", "Unknown Location", "Sysop"},
      {"Gallery BBS", "Jo Sysop", "", "Gallery BBS", "Jo Sysop"},
      {"", "", "Ann", "Unknown Location", "Ann"},
      // caller_location holds 25 characters.
      {"A Very Long Bulletin Board Name Indeed", "", "", "A Very Long Bulletin Boar", "Sysop"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bbs_name);
    door::ResetDoorForTest();
    door::door_info_file_routines().read = NoFileRead;
    std::snprintf(od_control.bbs_name, sizeof od_control.bbs_name, "%s", c.bbs_name);
    std::snprintf(od_control.sysop_name, sizeof od_control.sysop_name, "%s", c.sysop_name);
    std::snprintf(od_control.caller_name, sizeof od_control.caller_name, "%s", c.caller_name);
    od_control.local_login = 1;
    od_init();
    EXPECT_STREQ(od_control.caller_location, c.want_location);
    EXPECT_STREQ(od_control.caller_name, c.want_caller);
  }
}

// Leading digits count and the rest is ignored, so "12x" gives 12. Text without digits gives 1,
// the same as no variable, and a number too large for the 16-bit field ends at 65535.
TEST_F(SessionStart, NodeNumberFromTask) {
  struct Case {
    const char* task;  // nullptr: unset
    uint16_t node;
  } cases[] = {{nullptr, 1}, {"7", 7}, {"12x", 12}, {"abc", 1}, {"", 1}, {"99999999999999999999", 65535}};
  const char* saved = std::getenv("TASK");
  // Copied at once, because changing the environment can invalidate what getenv returned.
  // Afterwards the pointer serves only to tell whether the variable was set.
  std::string saved_value = saved != nullptr ? saved : "";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.task != nullptr ? c.task : "(unset)");
    door::ResetDoorForTest();
    if (c.task != nullptr) {
      setenv("TASK", c.task, 1);
    } else {
      unsetenv("TASK");
    }
    od_control.local_login = 1;
    od_init();
    EXPECT_EQ(od_control.bbs_node, c.node);
  }
  if (saved != nullptr) {
    setenv("TASK", saved_value.c_str(), 1);
  } else {
    unsetenv("TASK");
  }
}

TEST_F(SessionStart, NoFileAndNoLocalLoginIsCriticalErrorWithLevelZero) {
  // ExitCode itself yields -1 when nothing exits, so only a real exit with level 0 can satisfy the
  // check.
  int code = -1;
  std::string out = CaptureStdout([&] { code = ExitCode([] { od_init(); }); });
  EXPECT_EQ(code, 0);
  EXPECT_EQ(out, "Critical Error [Door Kit]: Unable to read door information (drop) file.\n");
  EXPECT_EQ(od_control.drop_file_kind, kDropLocal);
  EXPECT_FALSE(door::SessionStarted());
  // A start that fails leaves no clean-up behind, as there is no session to end.
  EXPECT_EQ(process.at_exit_registrations, 0);
}

TEST_F(SessionStart, DefaultsFilledWhereTheProgramLeftThemEmpty) {
  // One entry in the middle of the table is filled, to show that defaults are chosen entry by
  // entry and not for the table as a whole.
  std::snprintf(od_control.colour_names[4], sizeof od_control.colour_names[4], "%s", "ROT");
  od_control.local_login = 1;
  od_init();
  EXPECT_STREQ(od_control.colour_names[0], "BLACK");
  EXPECT_STREQ(od_control.colour_names[4], "ROT");
  EXPECT_STREQ(od_control.colour_names[8], "BROWN");
  EXPECT_STREQ(od_control.colour_names[11], "FLASHING");
  EXPECT_EQ(od_control.colour_quote, '`');
  EXPECT_EQ(od_control.attribute_prefix, '@');
  EXPECT_STREQ(od_control.od_no_time, "\n\rSorry, you have used up of your time for this session.\n\r\n\r");
  EXPECT_STREQ(od_control.od_inactivity_warning,
               "\n\rWARNING: Inactivity timeout in 5 seconds, press a key now to remain online.\n\r\n\r");
  EXPECT_STREQ(od_control.od_hanging_up, "Terminating Call");
  EXPECT_EQ(od_control.key_chat, 0x2E00);
  EXPECT_EQ(od_control.key_dosshell, 0x2400);
  EXPECT_EQ(od_control.key_drop2bbs, 0x2000);
  EXPECT_EQ(od_control.key_status[2], 0x4400);
}

TEST_F(SessionStart, TakesOverTheLocalScreenWithStatusRowsBelow) {
  screen.WriteString("old text");
  od_control.local_login = 1;
  od_init();
  door::Rect w = screen.Window();
  EXPECT_EQ(w.top, 1);
  // Rows 24 and 25 are kept out of the window for the status lines, so session output cannot
  // scroll them away.
  EXPECT_EQ(w.bottom, 23);
  EXPECT_EQ(w.left, 1);
  EXPECT_EQ(w.right, 80);
  EXPECT_EQ(ScreenRow(1), std::string(80, ' '));
  EXPECT_EQ(door::supervisor().status_line, door::kStatusCaller);
}

TEST_F(SessionStart, SecondInitDoesNothing) {
  od_control.local_login = 1;
  od_init();
  // Neither value is one that a start would leave: it sets 60 minutes and attribute -1. A second
  // start that did any work would show here.
  od_control.time_left = 5;
  od_control.current_attribute = 0x1F;
  od_init();
  EXPECT_EQ(od_control.time_left, 5);
  EXPECT_EQ(od_control.current_attribute, 0x1F);
}

TEST_F(SessionStart, ExitTimeCleanUpRegisteredOnceAcrossSessions) {
  od_control.local_login = 1;
  od_init();
  EXPECT_EQ(process.at_exit_registrations, 1);
  EXPECT_NE(process.at_exit, nullptr);
  EXPECT_EQ(ExitCode([] { od_exit(0, false); }), 0);
  // An exit-time function cannot be taken back once registered, so a new session in the same
  // process has to reuse the first registration.
  od_init();
  EXPECT_EQ(process.at_exit_registrations, 1);
}

TEST_F(SessionStart, FileReadSessionKeepsTheFileValues) {
  door::door_info_file_routines().read = FileRead;
  g_fill_from_file = RemoteCallerFromFile;
  od_control.on_local_login = SetLocalLogin;
  od_init();
  // The hook is set but stays unused, since the read succeeded.
  EXPECT_EQ(g_hook_calls, 0);
  EXPECT_EQ(od_control.caller_bps, 38400u);
  EXPECT_STREQ(od_control.caller_name, "Ann Caller");
  EXPECT_EQ(od_control.time_left, 45);
  // The starting values are also noted apart from od_control, whose fields can change while the
  // session runs.
  EXPECT_EQ(door::session_state().time_left_at_start, 45);
  EXPECT_EQ(door::session_state().bps_at_start, 38400u);
}

// Without injected drivers the session opens its own line; a line that
// cannot be opened ends the start with its message and error level 0.
TEST_F(SessionStart, LineThatCannotBeOpenedIsCriticalError) {
  struct Case {
    OdLineKind kind;
    int handle;
    const char* device;
    const char* message;
  } cases[] = {
      {OdLineKind::kSocket, 99, "", "Critical Error [Door Kit]: No UART at specified port address.\n"},
      {OdLineKind::kTty, -1, "/nonexistent/ttyS9", "Critical Error [Door Kit]: Serial port address unknown.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    door::ResetDoorForTest();
    // With injected drivers the start would use the fixture's line and never try to open one.
    door::drivers().injected = false;
    door::door_info_file_routines().read = FileRead;
    // A caller at 38400 bps makes the session remote, so the start gets as far as opening the
    // line.
    g_fill_from_file = RemoteCallerFromFile;
    od_control.line_kind = c.kind;
    // The socket case counts on descriptor 99 not being open in the test process; the tty case
    // fails on its device path instead.
    od_control.line_handle = c.handle;
    std::snprintf(od_control.line_device, sizeof od_control.line_device, "%s", c.device);
    int code = -1;
    std::string out = CaptureStdout([&] { code = ExitCode([] { od_init(); }); });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(out, c.message);
    EXPECT_FALSE(door::SessionStarted());
  }
}

}  // namespace
