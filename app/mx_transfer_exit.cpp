// Clears away a transfer directory that is still there when the program
// ends, so a caller who hangs up mid-transfer leaves nothing in the gallery.
#include "app/mx_transfer_exit.h"

#include "app/mx_comm.h"
#include "door/drivers/drivers.h"

door::Process* pTransferCleanUpProcess = nullptr;

namespace {

void RemoveAtExit() { RemoveLeftTransferDirectory(); }

}  // namespace

void RegisterTransferCleanUp() {
  door::Process* process = door::drivers().process;
  if (process == nullptr || process == pTransferCleanUpProcess) return;
  pTransferCleanUpProcess = process;
  process->AtExit(RemoveAtExit);
}

void RemoveLeftTransferDirectory() {
  if (szTransferDir[0] == '\0') return;
  RemoveTransferDirectory();
}
