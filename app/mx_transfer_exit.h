// The exit-time removal of a transfer directory that an ended session (a
// lost carrier, the time limit) left behind in the middle of a transfer.
#pragma once

namespace door {
class Process;
}

// The process driver the removal is registered with; null before the first.
extern door::Process* pTransferCleanUpProcess;

// Registers the removal with the process driver, once for each process
// driver in force; called whenever a transfer directory is made.
void RegisterTransferCleanUp();
// Removes the transfer directory szTransferDir names, when it is still
// there, with its whole tree (see RemoveTransferDirectory).
void RemoveLeftTransferDirectory();
