// Door information files: choosing, reading and writing back.
#pragma once

namespace door {

// Chooses and reads the door information file and EXITINFO.BBS into
// od_control. False when none can be read (the caller falls back to a local
// session); values already taken from a cut-off file stay in od_control.
bool ReadDoorInfoFile();

// Writes the door information files back at the end of the session.
void WriteDoorInfoFiles();

}  // namespace door
