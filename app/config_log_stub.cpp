// Placeholders until the configuration file and the log are read and written.
#include "app/murantix.h"

void ReadConfiguration() {}
void OpenLog() {}
void CloseAllStreams() {}
