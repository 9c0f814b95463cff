// murantix-catalogue: the sysop's tool for the gallery's catalogue.
#include "cattool/cat_commands.h"

int main(int argc, char** argv) { return cattool::CatalogueToolMain(argc, argv); }
