#include <cstdio>
#include <string>

#include "door/session/supervisor_state.h"
#include "door/terminal/key_queue.h"
#include "support/door_fixture.h"

namespace {

using door_test::DoorTest;

constexpr uint8_t kGrey = 0x70;
// This is kGrey with the top bit set, so a mark differs from the rest of its row in that bit
// alone.
constexpr uint8_t kMark = 0xF0;

class StatusLine : public DoorTest {
 protected:
  // A caller as a door information file would give one; od_init has shown
  // line 0 for the local session, so it is drawn again for this caller.
  void StartSampleCaller() {
    StartSession(38400);
    std::snprintf(od_control.caller_name, sizeof od_control.caller_name, "Jane Doe");
    std::snprintf(od_control.caller_location, sizeof od_control.caller_location, "Springfield, IL");
    od_control.bbs_node = 3;
    od_control.caller_security = 100;
    od_control.time_left = 60;
    door::ShowStatusLine(0);
  }
  // The attributes of row from column first to column last, as one value
  // when they are all alike, else -1.
  int RowAttribute(int row, int first, int last) const {
    // The first cell is the reference. A result of -1 equals neither kGrey nor kMark, so a stretch
    // of mixed attributes fails either comparison.
    const int attr = screen.At(row, first).attr;
    for (int col = first; col <= last; ++col) {
      if (screen.At(row, col).attr != attr) return -1;
    }
    return attr;
  }
  void PressAndPass(uint16_t key) {
    // The key waits on the scripted keyboard until a pass reads it, so both steps are needed.
    keyboard.Push(key);
    od_kernel();
  }
};

TEST_F(StatusLine, CallerLineCellByCell) {
  StartSampleCaller();
  EXPECT_EQ(ScreenRow(24), "Jane Doe of Springfield, IL at 38400 BPS                              [Node:3]  ");
  EXPECT_EQ(ScreenRow(25), "Security: 100    Time: 60 mins         [ANSI]                        [F9]=Help  ");
  EXPECT_EQ(RowAttribute(24, 1, 80), kGrey);
  EXPECT_EQ(RowAttribute(25, 1, 80), kGrey);
  EXPECT_EQ(screen.Window().bottom, 23);
}

TEST_F(StatusLine, IndicatorsAndMarks) {
  StartSampleCaller();
  od_control.sysop_next = 1;
  od_control.caller_ansi = 0;
  od_control.caller_avatar = 1;
  od_control.wants_chat = 1;
  od_control.remote_keyboard = 0;
  // The label has no room for a node of 1000 and shows a question mark in its place.
  od_control.bbs_node = 1000;
  od_control.time_left = 1440;
  door::ShowStatusLine(0);
  EXPECT_EQ(ScreenRow(24), "Jane Doe of Springfield, IL at 38400 BPS                 [Keyboard]   [Node:?]  ");
  EXPECT_EQ(ScreenRow(25), "Security: 100    Time: 1440 mins  [SN]        [AVT]     [Want-Chat]  [F9]=Help  ");
  // [Keyboard] fills offsets 57 to 66, which are columns 58 to 67. It stands for a caller's
  // keyboard that is off, so it shows when remote_keyboard is 0.
  EXPECT_EQ(RowAttribute(24, 58, 67), kMark);
  EXPECT_EQ(RowAttribute(24, 68, 80), kGrey);
  EXPECT_EQ(RowAttribute(25, 57, 67), kMark);
  EXPECT_EQ(RowAttribute(25, 1, 56), kGrey);
}

TEST_F(StatusLine, LongCallerLineStopsBeforeTheNodeLabel) {
  // The largest 32-bit speed with a long name and place: 35 + 4 + 25 + 4 = 68 cells are used
  // before the speed, and the node label starts at offset 70, so just the digits 42 of 4294967295
  // appear.
  StartSession(4294967295u);
  std::snprintf(od_control.caller_name, sizeof od_control.caller_name, "%s", std::string(35, 'N').c_str());
  std::snprintf(od_control.caller_location, sizeof od_control.caller_location, "%s", std::string(25, 'L').c_str());
  door::ShowStatusLine(0);
  EXPECT_EQ(ScreenRow(24).substr(0, 39), std::string(35, 'N') + " of ");
  EXPECT_EQ(ScreenRow(24).substr(39, 31), std::string(25, 'L') + " at 42");
  EXPECT_EQ(ScreenRow(24).substr(70), "[Node:1]  ");
}

TEST_F(StatusLine, RefreshEveryThreeSecondsRewritesTheChangingParts) {
  StartSampleCaller();
  od_control.time_left = 9;
  od_control.sysop_next = 1;
  od_control.caller_security = 5;  // not a changing part
  // Two seconds fall short of the three-second deadline, so the old 60 mins still stands. The next
  // second brings the refresh.
  clock.Advance(2000);
  od_kernel();
  EXPECT_EQ(ScreenRow(25).substr(23, 10), "60 mins   ");
  clock.Advance(1000);
  od_kernel();
  EXPECT_EQ(ScreenRow(25).substr(0, 40), "Security: 100    Time: 9 mins     [SN] [");
  EXPECT_EQ(door::supervisor().next_status_refresh, clock.Seconds() + 3);

  // Marks that go off are blanked; what the keyboard mark covered comes back.
  od_control.remote_keyboard = 0;
  clock.Advance(3000);
  od_kernel();
  EXPECT_EQ(ScreenRow(24).substr(57, 10), "[Keyboard]");
  od_control.remote_keyboard = 1;
  od_control.sysop_next = 0;
  clock.Advance(3000);
  od_kernel();
  EXPECT_EQ(ScreenRow(24), "Jane Doe of Springfield, IL at 38400 BPS                              [Node:3]  ");
  EXPECT_EQ(ScreenRow(25).substr(34, 5), "     ");
}

TEST_F(StatusLine, MinuteTickRefreshesAtOnce) {
  StartSampleCaller();
  // Puts the periodic refresh 100 seconds away, so a redraw after 60 seconds has to come from the
  // minute tick.
  door::supervisor().next_status_refresh = clock.Seconds() + 100;
  clock.Advance(60000);
  od_kernel();
  EXPECT_EQ(od_control.time_left, 59);
  EXPECT_EQ(ScreenRow(25).substr(23, 10), "59 mins   ");
}

TEST_F(StatusLine, LastCellIsWrittenWithoutScrolling) {
  StartSampleCaller();
  screen.SetCursor(23, 80);
  // A marker in the top left cell: if writing column 80 of row 25 scrolled the screen, it would be
  // moved or lost.
  screen.Set(1, 1, door::Cell{'T', 0x07});
  door::ShowStatusLine(0);
  door::RefreshStatusLine(0);
  EXPECT_EQ(screen.At(1, 1).ch, 'T');
  EXPECT_EQ(screen.At(25, 80), (door::Cell{' ', kGrey}));
  EXPECT_EQ(screen.ScreenRow(), 23);
  EXPECT_EQ(screen.ScreenColumn(), 80);
}

TEST_F(StatusLine, FunctionKeysChooseTheLine) {
  StartSampleCaller();
  PressAndPass(door::kKeyF9);
  EXPECT_EQ(door::supervisor().status_line, 7);
  EXPECT_EQ(ScreenRow(24), "  Alt: [C]hat [H]angup [L]ockout [J]Dos [K]eyboard-Off [D]rop to BBS            ");
  EXPECT_EQ(ScreenRow(25), std::string(80, ' '));
  EXPECT_EQ(RowAttribute(24, 1, 80), kGrey);
  EXPECT_EQ(RowAttribute(25, 1, 80), kGrey);

  PressAndPass(door::kKeyF10);
  EXPECT_EQ(door::supervisor().status_line, 8);
  EXPECT_EQ(screen.Window().bottom, 25);
  EXPECT_EQ(RowAttribute(24, 1, 80), 0x07);

  // F1 after line 8, with the cursor on the last row: the text moves up.
  screen.SetCursor(25, 1);
  screen.WriteString("bottom");
  PressAndPass(door::kKeyF1);
  EXPECT_EQ(door::supervisor().status_line, 0);
  EXPECT_EQ(screen.Window().bottom, 23);
  // The window shrinks from 25 rows to 23, so text on row 25 has to move up two rows to stay
  // visible.
  EXPECT_EQ(ScreenRow(23).substr(0, 6), "bottom");
  EXPECT_EQ(ScreenRow(24).substr(0, 8), "Jane Doe");
  EXPECT_TRUE(door::key_queue().Empty());
}

TEST_F(StatusLine, FunctionKeysNeedTheFacility) {
  StartSampleCaller();
  od_control.status_line_enabled = 0;
  PressAndPass(door::kKeyF10);
  EXPECT_EQ(door::supervisor().status_line, 0);
  EXPECT_EQ(screen.Window().bottom, 23);
}

TEST_F(StatusLine, SwitchedOnAgainShowsLineZero) {
  StartSampleCaller();
  od_set_statusline(8);
  od_control.status_line_enabled = 0;
  od_kernel();
  od_control.status_line_enabled = 1;
  od_kernel();
  EXPECT_EQ(door::supervisor().status_line, 0);
  EXPECT_EQ(ScreenRow(24).substr(0, 8), "Jane Doe");
  EXPECT_EQ(screen.Window().bottom, 23);
}

TEST_F(StatusLine, SessionStartShowsLineZero) {
  od_control.local_login = 1;
  od_init();
  EXPECT_EQ(door::supervisor().status_line, 0);
  EXPECT_EQ(ScreenRow(24), "Sysop of Unknown Location at 0 BPS                                    [Node:1]  ");
  EXPECT_EQ(ScreenRow(25), "Security: 0      Time: 60 mins         [ANSI]                        [F9]=Help  ");
  // The program then takes the whole screen; the first pass keeps it so.
  od_set_statusline(8);
  od_kernel();
  EXPECT_EQ(door::supervisor().status_line, 8);
}

}  // namespace
