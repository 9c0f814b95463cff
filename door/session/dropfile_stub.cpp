// Placeholder until the door information files are read.
#include "door/session/dropfile.h"

namespace door {

bool ReadDoorInfoFile() { return false; }
void WriteDoorInfoFiles() {}

}  // namespace door
