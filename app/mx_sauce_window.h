// The viewer's information window: what a piece's SAUCE record says of it.
#pragma once

// Pops up a window over the art with the SAUCE record of the file, or "No
// SAUCE record", waits for a key and puts the art back.
void ShowSauceWindow(const char* szFileName);
