// The sysop's screen files in the home directory, named without extension;
// the display picks the variant that suits the caller's terminal.
#pragma once

#include <cstddef>

inline constexpr size_t kScreenPathSize = 160;  // home directory (123) + screen name

// "%s%s": the home directory followed by the screen name.
void BuildScreenPath(char* path, size_t size, const char* name);
// Shows a screen file; a missing one shows nothing and is not an error.
void ShowScreenFile(const char* name);

// Clears the screen and shows "ansiinfo", the background of the listing,
// viewing, import and transfers.
void ShowInfoBackground();
