// The end of a call that the caller did not choose: the door of a fault
// gallery started on one of the lines a BBS gives it, with the sysop's
// console, and what must hold once it has ended (error level 1, the drop
// file written back, the log whole, no transfer directory, the console's
// modes back).
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

#include "support/fault_gallery.h"
#include "support/program_runner.h"
#include "support/process_list.h"

namespace call_end_test {

using door_test::ChildGroupOf;
using door_test::LiveProcessesOfGroup;
using door_test::ProcessesOfGroupLeftAfter;

// The line the door is started on.
enum class Wire {
  kPipes,    // --stdio on two pipes
  kStdioSocket,  // --stdio on a socket pair
  kSocket,   // --socket=3: an inherited telnet socket
  kConnect,  // --connect=127.0.0.1:PORT: a raw TCP stream the test listens for
};
const char* WireName(Wire wire);

// Starts the gallery's door on the wire with the console attached, after
// making DOOR.SYS look old (so that its rewrite shows). False with a failure
// when it could not be started.
bool StartDoor(program_test::ProgramRun& run, const fault_test::FaultGallery& gallery, Wire wire,
               program_test::SysopConsole& console);

// DOOR.SYS was rewritten after the start, whole and for the same caller.
::testing::AssertionResult DropFileWrittenBack(const fault_test::FaultGallery& gallery);

// The log starts with the session header and ends with tail.
::testing::AssertionResult LogEndsWith(const fault_test::FaultGallery& gallery, const std::string& tail);

// Error level 1, as for a lost carrier, not an end by signal.
::testing::AssertionResult EndedAsOnCarrierLoss(const program_test::ProgramRun& run);

// Waits (at most ms, reading the door's output meanwhile) until the file exists.
bool WaitForFile(program_test::ProgramRun& run, const std::string& path, int ms);

// Milliseconds since a moment.
double MillisSince(std::chrono::steady_clock::time_point start);

}  // namespace call_end_test
