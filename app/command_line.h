// The program's command line: options for the line and the console, and the
// place of the door information file.
#pragma once

#include <cstddef>

enum CommandLineResult {
  kCommandLineRun,      // start the door
  kCommandLineHelp,     // --help: print the usage and end with 0
  kCommandLineVersion,  // --version: print the version and end with 0
  kCommandLineError,    // malformed option: szMessage says what, end with 1
};

// Reads every argument into od_control. Options may stand anywhere; the first
// other argument (cut to 59 characters) becomes drop_file_path, the rest are
// ignored. "--" ends the options. On an error szMessage holds the text to show.
int ParseCommandLine(int argc, char** argv, char* szMessage, size_t nMessageSize);

// The program entry (main calls it).
int MurantixMain(int argc, char** argv);

// Texts for --help and --version.
void PrintUsage();
void PrintVersion();
