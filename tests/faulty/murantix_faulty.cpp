// The door with the fault double linked in, for the fault loop: the same
// program as build/murantix, its file-system calls failing where
// MURANTIX_FAULT says (see support/fault_files.h).
#include "support/fault_files.h"

int MurantixMain(int argc, char** argv);

int main(int argc, char** argv) {
  door_test::InstallFaultFromEnvironment();
  return MurantixMain(argc, argv);
}
