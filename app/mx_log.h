// The activity log murantix.log: opened at the end of start-up, appended to
// by every session, kept in the DOS text convention (CR LF line ends).
#pragma once

#include <cstddef>
#include <cstdio>

inline constexpr size_t kLogLineSize = 1024;  // longest text one LogPrintf call writes
inline constexpr size_t kLogPathSize = 160;

extern FILE* LOGFILE;  // open for appending from OpenLog() to the end, or null

// Path of the log: "murantix.log" in the home directory, beside the
// catalogue (in the art directory when no home directory is configured).
void BuildLogPath(char* path, size_t size);

// Formats into a bounded buffer and appends it to the log with every "\n"
// written as CR LF. Each call is written out at once, so lines of several
// nodes sharing one log do not interleave. Without an open log nothing
// happens; a failed write changes nothing else.
void LogPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The door kit's texts for the log (od_control.activity_log_hook), written
// as LogPrintf writes. After the orderly exits have closed the log, a text
// is still appended to the log this session opened; before it was opened,
// nothing is written.
void LogDoorKitText(const char* text);

// The log opened by an earlier test is not reopened for the kit's texts.
void ForgetLogPathForTest();
