// The lines the kit has for the program's activity log, handed to the hook
// the program installs (od_control.activity_log_hook).
#pragma once

#include <sys/types.h>

namespace door {

// Formats the text (cut to 1 KiB) and hands it to the hook; nothing happens
// without one.
void LogThroughProgram(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Logs that the file at path, which the door was to read, is kind (a FIFO, a
// device, ...) and was passed over: once for each path, however often it
// is met again (a menu screen is shown after every command).
void LogNotPlainFile(const char* path, mode_t kind);

// Forgets which paths were logged (a new session in the same process).
void ForgetNotPlainFilesLogged();

}  // namespace door
