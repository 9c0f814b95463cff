// Import comes with the catalogue maintenance; until then the menu key does nothing.
#include "app/murantix.h"

void AddRecord() {}
