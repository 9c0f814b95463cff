// Upload and download come with the file transfers; until then the menu keys do nothing.
#include "app/murantix.h"

void Upload() {}
