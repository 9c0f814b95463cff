// Session operations of the door kit: start, end, supervision, child programs.
#pragma once

#include <cstdint>

#include "door/drivers/clock.h"
#include "door/record/od_control.h"

// Starts the session once; every other door operation calls it first.
void od_init();

// Ends the session and the program with errorlevel as the exit code.
[[noreturn]] void od_exit(int errorlevel, bool hangup);

// One supervisor pass. Re-entrant calls return at once.
void od_kernel();

// Chooses status line 0..8 (8: none); other values count as 0.
void od_set_statusline(int line);

// The sysop chat (started from the chat key).
void od_chat();

// Runs a command line through the command interpreter with the session suspended.
// 1 when the interpreter ran, 0 when it could not be started.
int od_spawn(const char* command_line);

// The exit status of the command line the last od_spawn ran (0..255, 128 plus
// the signal number when a signal ended it), or -1 when it did not run.
int od_spawn_exit_status();

// Runs program with arguments (argv[0] is its name, nullptr ends it).
// The child's exit code, or -1 when it could not be run.
int od_spawnvpe(int mode, const char* program, char* const arguments[], char* const environment[]);

// Runs a program with its command tail; 0..255 its exit code, 256 and above a failure.
int do_exec(const char* program, const char* arguments, int methods, unsigned needed,
            char* const environment[]);

// The local date and time, and a monotonic count of milliseconds, on the
// kit's clock (a test's clock in tests). Only once the session has started.
door::LocalTime od_local_time();
int64_t od_clock_millis();
