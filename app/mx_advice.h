// Start-up problems told on standard error, one line each, naming the path
// and the next step. The caller's screen and the exit code stay as they are.
#pragma once

// Writes "murantix: " and the formatted text as one line to standard error.
void AdviseOnStderr(const char* format, ...) __attribute__((format(printf, 1, 2)));
