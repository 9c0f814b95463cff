// murantix-catalogue with the fault double linked in, for the fault loop
// (see support/fault_files.h).
#include "cattool/cat_commands.h"
#include "support/fault_files.h"

int main(int argc, char** argv) {
  door_test::InstallFaultFromEnvironment();
  return cattool::CatalogueToolMain(argc, argv);
}
