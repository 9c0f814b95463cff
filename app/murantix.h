// The program's globals and operations shared between its modules.
#pragma once

#include <cstdint>

// --- Entry and start-up ---
extern int16_t nScreenLines;    // last row for prompts: 24 ANSI, 23 RIP
extern char szCurrentDir[80];   // working directory at start
extern const char szVersion[];  // " Murantix version 1.02 "

void Setup();
[[noreturn]] void ExitOnError(const char* message);

// Second half of Setup: configuration file, art directory, activity log.
void ReadConfiguration();
void OpenLog();

// --- Menus ---
[[noreturn]] void ProcessMenu();
void SysopMenu();

// --- Commands the menus call; each returns to its menu ---
void ShowDescriptions();  // list and tag the catalogue
void ViewAnsi();          // view the tagged art
void Upload();
void DownLoad();
void AddRecord();         // import art files into the catalogue
void ForgetImportForTest();  // the import's directory, source and file back as at program load
void DeleteRecord();

// --- Hooks the door kit calls ---
void BeforeSysopBreakin();
void AfterSysopBreakin();
void LocalUser();
// The screen image the break-in hooks kept is forgotten, as at program load.
void ForgetSavedScreenForTest();

// Closes every stream the program holds open (log, catalogue).
void CloseAllStreams();

// --- Configuration values, output helpers, activity log, catalogue file, list and listing ---
#include "app/mx_config.h"
#include "app/mx_describe.h"
#include "app/mx_lineout.h"
#include "app/mx_list.h"
#include "app/mx_listing.h"
#include "app/mx_log.h"
#include "app/mx_screen.h"
