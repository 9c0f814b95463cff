// Import and deletion come with the catalogue maintenance; until then the menu keys do nothing.
#include "app/murantix.h"

void AddRecord() {}

void DeleteRecord() {}
