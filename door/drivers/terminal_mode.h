// What the terminal-mode guard shares with the rest of the console drivers.
#pragma once

namespace door {

// Records the file status flags fd had before the keyboard made it
// non-blocking, so a fatal signal puts them back too; -1 forgets them.
void RememberDescriptorFlags(int fd, int flags);

// Counts the times the process was continued after a stop; the mirror
// redraws when it changes, since the shell drew over the picture meanwhile.
unsigned TerminalResumeCount();

}  // namespace door
